// The deletion of the cloud account: its status while the deletion waits,
// and the dialog that asks for it.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  type AccountDeletion,
  ApiError,
  fetchAccountDeletion,
  requestAccountDeletion,
} from '../shell/api';
import { currentLanguage } from '../shell/i18n';
import { Dialog } from '../shell/layers/Dialog';
import './account.css';

function mediumDate(text: string | null): string {
  if (!text) return '';
  try {
    return new Intl.DateTimeFormat(currentLanguage(), { dateStyle: 'medium' }).format(
      new Date(text),
    );
  } catch {
    return '';
  }
}

export function AccountDeletionStatus({
  accountId,
  onDeleted,
}: {
  accountId: string | null;
  onDeleted: () => void;
}) {
  const { t } = useTranslation();
  const [record, setRecord] = useState<AccountDeletion>({ status: 'none' });
  const [loading, setLoading] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);
  const [reloads, setReloads] = useState(0);
  const [dialogFor, setDialogFor] = useState<string | null>(null);
  const [seenAccount, setSeenAccount] = useState<string | null>(accountId);

  // A change of account closes the dialog and forgets the last account's
  // record before the new one loads.
  if (accountId !== seenAccount) {
    setSeenAccount(accountId);
    setDialogFor(null);
    setRecord({ status: 'none' });
  }

  useEffect(() => {
    const controller = new AbortController();
    setLoading(true);
    setLoadFailed(false);
    fetchAccountDeletion(controller.signal).then(
      (answer) => {
        if (controller.signal.aborted) return;
        setRecord(answer);
        setLoading(false);
      },
      () => {
        if (controller.signal.aborted) return;
        setLoadFailed(true);
        setLoading(false);
      },
    );
    return () => controller.abort();
  }, [accountId, reloads]);

  return (
    <section
      className="account-deletion"
      aria-label={t('dazaze.account_delete')}
      data-testid="account-deletion"
    >
      {accountId && (
        <button
          type="button"
          className="account-danger-button"
          onClick={() => setDialogFor(accountId)}
        >
          {t('dazaze.account_delete')}
        </button>
      )}
      {record.status !== 'none' && (
        <>
          <p className="account-line" data-testid="account-deletion-status">
            {record.status === 'completed'
              ? t('dazaze.account_delete_complete')
              : t('dazaze.account_delete_pending', {
                  date: mediumDate(record.complete_by),
                  id: record.request_id,
                })}
          </p>
          {record.refresh_failed && (
            <p className="account-line">{t('dazaze.account_delete_refresh')}</p>
          )}
        </>
      )}
      {loadFailed && <p className="account-line">{t('dazaze.account_delete_status_error')}</p>}
      {(record.status === 'pending' || loadFailed) && (
        <button
          type="button"
          className="account-secondary-button"
          disabled={loading}
          onClick={() => setReloads((n) => n + 1)}
        >
          {t('dazaze.account_delete_check')}
        </button>
      )}
      {dialogFor !== null && dialogFor === accountId && (
        <AccountDeletionDialog
          key={dialogFor}
          accountId={dialogFor}
          onClose={() => setDialogFor(null)}
          onComplete={(answer) => {
            setRecord(answer);
            setDialogFor(null);
            onDeleted();
          }}
        />
      )}
    </section>
  );
}

export function AccountDeletionDialog({
  accountId,
  onClose,
  onComplete,
}: {
  accountId: string;
  onClose: () => void;
  onComplete: (record: AccountDeletion) => void;
}) {
  const { t } = useTranslation();
  const cancelButton = useRef<HTMLButtonElement>(null);
  const running = useRef(false);
  const open = useRef(true);
  const [busy, setBusy] = useState(false);
  const [failure, setFailure] = useState<'reauth' | 'request' | null>(null);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
    };
  }, []);

  const confirm = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setFailure(null);
    try {
      const answer = await requestAccountDeletion(accountId);
      if (open.current) onComplete(answer);
    } catch (error) {
      if (open.current)
        setFailure(
          error instanceof ApiError && error.code === 'apple_reauthentication_required'
            ? 'reauth'
            : 'request',
        );
    } finally {
      running.current = false;
      if (open.current) setBusy(false);
    }
  };

  return (
    <Dialog
      className="account-dialog"
      labelledBy="account-delete-title"
      describedBy="account-delete-details"
      initialFocus={cancelButton}
      // While the request runs the dialog stays: its outcome is told here.
      onClose={() => {
        if (!running.current) onClose();
      }}
    >
      <h2 id="account-delete-title">{t('dazaze.account_delete')}</h2>
      <p id="account-delete-details">{t('dazaze.account_delete_details')}</p>
      <p>{t('dazaze.account_delete_timing')}</p>
      {failure && (
        <p className="account-error" role="alert">
          {failure === 'reauth'
            ? t('dazaze.account_delete_apple_reauth')
            : t('dazaze.account_delete_failed')}
        </p>
      )}
      <div className="account-dialog-buttons">
        <button
          ref={cancelButton}
          type="button"
          className="account-secondary-button"
          disabled={busy}
          onClick={onClose}
        >
          {t('access.cancel')}
        </button>
        <button
          type="button"
          className="account-danger-button"
          disabled={busy}
          onClick={() => void confirm()}
        >
          {busy ? t('dazaze.account_delete_busy') : t('dazaze.account_delete_confirm')}
        </button>
      </div>
    </Dialog>
  );
}

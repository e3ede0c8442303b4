// The account tab of the settings page. On the desktop the local server runs
// the cloud sign-in: the page asks it to start one, the user finishes it in
// the authorization window, and the page watches the server's status until it
// reports a signed-in user. No sign-in secret passes through the page (the
// native flow's one-time code lives only in the wrapper's memory while it is
// handed on), so nothing here is stored or logged. On the hosted page the
// page signed in before it started, and the tab only shows who and for which
// organisation.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  type ApiAnswer,
  CloudSignInCancelled,
  cloudChangedEvent,
  cloudSignIn,
  cloudSignOut,
  fetchCloudStatus,
  isCloudMode,
  notifyCloudChanged,
  waitForCloudSignIn,
} from '../shell/api';
import { LegalLinks, isMacOS } from '../shell/bridge';
import { PageHeading } from '../shell/icons';
import { usePoll } from '../shell/usePoll';
import './account.css';
import { Badge } from './AccountBadge';
import { CloudAccountCard } from './CloudAccountCard';
import { AccountDeletionStatus } from './AccountDeletion';

// The Google "G", an image file beside the page's script (never inlined into
// it), resolved relative to it.
export const googleLogoUrl = new URL('./google-g.png?no-inline', import.meta.url).href;

export interface CloudStatus {
  signed_in: boolean;
  account: string;
  user_id: string;
  [key: string]: unknown;
}

const signedOut: CloudStatus = { signed_in: false, account: '', user_id: '' };

function readStatus(answer: ApiAnswer): CloudStatus {
  return {
    ...answer,
    signed_in: answer.signed_in === true,
    account: typeof answer.account === 'string' ? answer.account : '',
    user_id: typeof answer.user_id === 'string' ? answer.user_id : '',
  };
}

export function AccountTab() {
  const { t } = useTranslation();
  return (
    <div className="account-tab settings-tab-stack">
      <PageHeading title={t('dazaze.account_title')} subtitle={t('dazaze.account_subtitle')} />
      {isCloudMode() ? <CloudAccountCard /> : <AccountPage />}
    </div>
  );
}

// ---- desktop ----

export const statusPollMs = 5000;

function AppleLogo() {
  return (
    <svg width="31" height="44" viewBox="0 0 31 44" aria-hidden="true" focusable="false">
      <path
        fill="#fff"
        d="M20.3 14.6c-1.2 0-2.7.8-3.6 1.9-.8.9-1.5 2.4-1.3 3.8 1.4.1 2.8-.7 3.6-1.8.9-1 1.4-2.4 1.3-3.9Zm.1 6.1c-1.9-.1-3.6 1.1-4.5 1.1-.9 0-2.3-1-3.8-1-2 0-3.8 1.1-4.8 2.9-2.1 3.6-.5 8.8 1.5 11.7 1 1.4 2.1 3 3.7 2.9 1.5-.1 2-.9 3.8-.9s2.3.9 3.8.9c1.6 0 2.6-1.4 3.6-2.9 1.1-1.6 1.6-3.2 1.6-3.3 0 0-3.1-1.2-3.1-4.7 0-2.9 2.4-4.3 2.5-4.4-1.4-2-3.5-2.3-4.3-2.3Z"
      />
    </svg>
  );
}

export function AccountPage() {
  const { t } = useTranslation();
  const [status, setStatus] = useState<CloudStatus | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const [retry, setRetry] = useState(false);
  const [signingOut, setSigningOut] = useState(false);
  const open = useRef(true);
  const cancelWait = useRef<(() => void) | null>(null);

  const stopWait = useCallback(() => {
    cancelWait.current?.();
    cancelWait.current = null;
  }, []);

  useEffect(() => {
    open.current = true;
    return () => {
      open.current = false;
      stopWait();
    };
  }, [stopWait]);

  // The status is read at once, every 5 s while the page is visible, and on
  // focus, on a cloud change and when the page shows again. A read that was
  // asked before such a change (a sign-out here, a sign-in finished
  // elsewhere) is dropped, so an older answer never overwrites a newer state.
  usePoll(
    async (current) => {
      try {
        const answer = readStatus(await fetchCloudStatus());
        if (!open.current || !current()) return;
        setStatus(answer);
        setRetry(false);
        if (answer.signed_in) {
          setBusy(false);
          stopWait();
        }
      } catch {
        if (open.current && current()) setRetry(true);
      }
    },
    statusPollMs,
    true,
    { whileVisible: true, wakeOn: ['focus', cloudChangedEvent] },
  );

  const signIn = async (provider?: 'apple' | 'google') => {
    setError('');
    setBusy(true);
    try {
      await cloudSignIn(provider);
    } catch (failure) {
      if (!open.current) return;
      setBusy(false);
      if (failure instanceof CloudSignInCancelled) return;
      const message = failure instanceof Error ? failure.message : '';
      setError(message || 'Could not start sign-in. Please try again.');
      return;
    }
    if (!open.current) return;
    stopWait();
    cancelWait.current = waitForCloudSignIn((answer) => {
      cancelWait.current = null;
      if (!open.current) return;
      setBusy(false);
      if (!answer) return;
      const next = readStatus(answer);
      setStatus(next);
      if (next.signed_in) notifyCloudChanged();
    });
  };

  const signOut = async () => {
    if (signingOut) return;
    setError('');
    setSigningOut(true);
    try {
      await cloudSignOut();
    } catch {
      if (open.current) setError('Could not sign out. Please try again.');
      return;
    } finally {
      if (open.current) setSigningOut(false);
    }
    if (!open.current) return;
    setStatus(signedOut);
    notifyCloudChanged();
  };

  // The cloud change wakes the status poll, which reads the status once.
  const onDeleted = () => notifyCloudChanged();

  const mac = isMacOS();
  return (
    <>
      <section className="account-card settings-tab-card" data-testid="cloud-signin-card">
        <h3 className="account-card-title">{t('dazaze.account_name')}</h3>
        {retry && (
          <p className="account-line" role="status">
            {t('dazaze.account_retry')}
          </p>
        )}
        {error && (
          <p className="account-error" role="alert">
            {error}
          </p>
        )}
        {status === null ? (
          <p className="account-line">{t('settingsx.account.checking_signin')}</p>
        ) : status.signed_in ? (
          <div className="account-who">
            <Badge name={status.account} />
            <span className="account-name">{status.account}</span>
            <button
              type="button"
              className="account-secondary-button"
              disabled={signingOut}
              onClick={() => void signOut()}
            >
              {t('sidebar.sign_out')}
            </button>
          </div>
        ) : (
          <>
            <p className="account-line">
              {mac ? t('dazaze.account_continue') : t('dazaze.account_continue_without_apple')}
            </p>
            <div className="account-providers" role="group" aria-busy={busy}>
              {mac && (
                <button
                  type="button"
                  data-testid="account-page-sign-in"
                  className="account-provider-button account-provider-apple"
                  disabled={busy}
                  onClick={() => void signIn('apple')}
                >
                  <AppleLogo />
                  <span>{t('dazaze.account_apple')}</span>
                </button>
              )}
              <button
                type="button"
                data-testid="account-page-sign-in-google"
                className="account-provider-button account-provider-google"
                disabled={busy}
                onClick={() => void signIn('google')}
              >
                <img src={googleLogoUrl} alt="" width={20} height={20} />
                <span>{t('dazaze.account_google')}</span>
              </button>
              <button
                type="button"
                data-testid="account-page-sign-in-email"
                className="account-provider-button account-provider-email"
                disabled={busy}
                onClick={() => void signIn()}
              >
                <span>{t('dazaze.account_email')}</span>
              </button>
            </div>
            {busy && (
              <p className="account-line" role="status">
                {t('dazaze.account_signing_in')}
              </p>
            )}
          </>
        )}
      </section>
      <AccountDeletionStatus
        accountId={status?.signed_in ? status.user_id : null}
        onDeleted={onDeleted}
      />
      <LegalLinks />
    </>
  );
}

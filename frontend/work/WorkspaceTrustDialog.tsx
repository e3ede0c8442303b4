import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { setWorkspaceTrusted, type CommandTrust } from '../shell/api';
import { Dialog } from '../shell/layers/Dialog';
import { ExactText } from '../shell/text/ExactText';

// Asks whether a workspace may run its own listed commands without asking.
export function WorkspaceTrustDialog({
  request,
  onClose,
}: {
  request: CommandTrust;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const workspace = typeof request.workspace === 'string' ? request.workspace : '';
  const commands = Array.isArray(request.requested_commands) ? request.requested_commands : [];
  const trust = async () => {
    setSaving(true);
    setError(null);
    try {
      const answer = await setWorkspaceTrusted(workspace, true);
      if (answer.ok === true) {
        onClose();
        return;
      }
      setError(
        typeof answer.error === 'string' && answer.error
          ? answer.error
          : t('workspace_trust.save_failed'),
      );
    } catch {
      setError(t('workspace_trust.save_failed'));
    }
    setSaving(false);
  };
  return (
    <Dialog
      className="dazaze-modal"
      labelledBy="trust-title"
      onClose={saving ? undefined : onClose}
    >
      <div className="dazaze-modal-mark" aria-hidden="true">
        ✦
      </div>
      <h2 id="trust-title">{t('workspace_trust.title')}</h2>
      <p>{t('workspace_trust.sub')}</p>
      <div className="dazaze-trust-commands" data-testid="trust-commands">
        {commands.map((command, index) => (
          <ExactText key={index} text={String(command)} />
        ))}
      </div>
      <code>{workspace}</code>
      {error && (
        <p className="dazaze-modal-error" role="alert">
          {error}
        </p>
      )}
      <div className="dazaze-modal-actions">
        <button type="button" className="btn btn-quiet" disabled={saving} onClick={onClose}>
          {t('workspace_trust.keep_asking')}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={saving}
          onClick={() => void trust()}
        >
          {saving ? t('workspace_trust.saving') : t('workspace_trust.trust')}
        </button>
      </div>
    </Dialog>
  );
}

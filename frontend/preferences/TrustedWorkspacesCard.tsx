// The folders trusted to manage their own command permissions, with a way
// to take that trust back.
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchTrustedWorkspaces, setWorkspaceTrusted } from '../shell/api';
import { settingsCardClass, settingsHintClass, settingsTitleClass } from './settingsNav';

export interface TrustedWorkspace {
  workspace: string;
  requested_commands: unknown[];
  exists: boolean;
}

function entriesOf(list: unknown): TrustedWorkspace[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((entry) => typeof entry === 'object' && entry !== null)
    .map((entry) => {
      const record = entry as Record<string, unknown>;
      return {
        workspace: typeof record.workspace === 'string' ? record.workspace : '',
        requested_commands: Array.isArray(record.requested_commands)
          ? record.requested_commands
          : [],
        exists: record.exists !== false,
      };
    })
    .filter((entry) => entry.workspace !== '');
}

export function TrustedWorkspacesCard() {
  const { t } = useTranslation();
  const [entries, setEntries] = useState<TrustedWorkspace[] | null>(null);
  // The last read failed: the list keeps what was last read (if anything)
  // and says so, rather than reading as no trusted folders.
  const [unread, setUnread] = useState(false);

  const load = useCallback(async () => {
    try {
      setEntries(entriesOf(await fetchTrustedWorkspaces()));
      setUnread(false);
    } catch {
      setUnread(true);
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  const write = useWrite();
  const revoke = async (path: string) => {
    if (!window.confirm(t('settings.trust_revoke_confirm', { path }))) return;
    // Whatever the answer, the list shown afterwards is the server's own;
    // a refusal is said as well.
    await write.run(() => setWorkspaceTrusted(path, false), t('outcome.write_failed'));
    await load();
  };

  return (
    <div className={`${settingsCardClass} settings-card`} data-testid="trusted-workspaces-card">
      <div className={settingsTitleClass}>{t('settings.trusted_workspaces')}</div>
      <p className={settingsHintClass}>{t('settings.trusted_workspaces_help')}</p>
      <WriteError write={write} testId="trusted-workspaces-error" />
      {unread && (
        <p className="text-ui text-muted" role="alert" data-testid="trusted-workspaces-unread">
          {entries === null ? t('outcome.load_failed') : t('outcome.refresh_failed')}
        </p>
      )}
      {entries === null ? (
        !unread && <p className="text-ui text-muted">{t('settings.trust_loading')}</p>
      ) : entries.length === 0 ? (
        <p className="text-ui text-muted">{t('settings.trust_empty')}</p>
      ) : (
        <ul className="settings-trust-list">
          {entries.map((entry) => (
            <li key={entry.workspace} className="settings-trust-row">
              <div className="settings-trust-text">
                <div className="settings-trust-path text-ui text-ink" dir="ltr">
                  {entry.workspace}
                </div>
                <div className="text-meta text-muted">
                  {entry.requested_commands.length > 0
                    ? t('settings.trust_allowances', { count: entry.requested_commands.length })
                    : t('settings.trust_no_allowances')}
                  {!entry.exists && t('settings.trust_folder_unavailable')}
                </div>
              </div>
              <button
                type="button"
                className="settings-danger-button text-ui"
                onClick={() => void revoke(entry.workspace)}
              >
                {t('settings.trust_revoke')}
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

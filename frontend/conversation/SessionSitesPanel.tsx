// The web sites a sandboxed session's commands may reach: those the sandbox
// settings allow, and those added for this session only.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { addSessionSite, removeSessionSite, type ApiAnswer } from '../shell/api';
import { stripHttpsPort, type SessionSandbox } from './accessModel';

export function SessionSitesPanel({
  sessionId,
  sandbox,
  onSandbox,
  onOpenSettings,
}: {
  sessionId: string;
  sandbox: SessionSandbox | null | undefined;
  onSandbox?: (sandbox: SessionSandbox) => void;
  onOpenSettings?: () => void;
}) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const [host, setHost] = useState('');
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (adding) input.current?.focus();
  }, [adding]);

  if (sandbox?.state !== 'sandboxed') return null;

  const change = async (request: () => Promise<ApiAnswer>): Promise<boolean> => {
    setBusy(true);
    setError(null);
    try {
      const answer = await request();
      if (answer.sandbox && typeof answer.sandbox === 'object')
        onSandbox?.(answer.sandbox as SessionSandbox);
      if (!answer.ok) {
        setError(
          typeof answer.error === 'string' && answer.error
            ? answer.error
            : t('access.sites.failed'),
        );
        return false;
      }
      return true;
    } catch {
      setError(t('access.sites.failed'));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const closeForm = () => {
    setAdding(false);
    setHost('');
    setError(null);
  };
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = host.trim();
    if (!trimmed || busy) return;
    if (await change(() => addSessionSite(sessionId, trimmed))) {
      setHost('');
      setAdding(false);
    }
  };

  const settingsLink = onOpenSettings ? (
    <button
      type="button"
      className="access-link"
      data-testid="session-sites-settings"
      onClick={onOpenSettings}
    >
      {t('access.sites.open_settings')}
    </button>
  ) : null;

  const settingsSites = sandbox.sites ?? [];
  const sessionSites = sandbox.session_sites ?? [];
  return (
    <div className="access-block" data-testid="session-sites">
      <div className="access-label">{t('access.sites.title')}</div>
      {sandbox.network !== 'allowlist' ? (
        <>
          <div className="access-row-title">{t('access.sites.any_site')}</div>
          <div className="access-muted">{t('access.sites.any_site_note')}</div>
          {settingsLink}
        </>
      ) : (
        <>
          {settingsSites.length === 0 && sessionSites.length === 0 && (
            <div className="access-muted">{t('access.sites.none')}</div>
          )}
          {settingsSites.map((site) => (
            <div
              key={`settings:${site}`}
              className="access-site"
              data-testid="session-site"
              data-source="settings"
              title={t('access.sites.settings_hint')}
            >
              <span className="access-mono">{stripHttpsPort(site)}</span>
            </div>
          ))}
          {sessionSites.map((site) => (
            <div
              key={`session:${site}`}
              className="access-site"
              data-testid="session-site"
              data-source="session"
            >
              <span className="access-mono">{stripHttpsPort(site)}</span>
              <span className="access-pill">{t('access.sites.session_only')}</span>
              <button
                type="button"
                className="access-x"
                data-testid="session-site-remove"
                title={t('access.sites.remove')}
                aria-label={t('access.sites.remove_named', { host: stripHttpsPort(site) })}
                disabled={busy}
                onClick={() => void change(() => removeSessionSite(sessionId, site))}
              >
                ×
              </button>
            </div>
          ))}
          {adding ? (
            <form className="access-site-form" onSubmit={(event) => void submit(event)}>
              <input
                ref={input}
                className="access-mono"
                data-testid="session-site-input"
                value={host}
                spellCheck={false}
                placeholder={t('access.sites.placeholder')}
                onChange={(event) => {
                  setHost(event.target.value);
                  setError(null);
                }}
                onKeyDown={(event) => {
                  if (event.key === 'Escape') {
                    event.preventDefault();
                    closeForm();
                  }
                }}
              />
              <button
                type="submit"
                className="access-accent"
                data-testid="session-site-allow"
                disabled={busy || !host.trim()}
              >
                {t('access.sites.allow')}
              </button>
              <div className="access-muted">{t('access.sites.add_note')}</div>
            </form>
          ) : (
            <button
              type="button"
              className="access-link"
              data-testid="session-site-add"
              onClick={() => setAdding(true)}
            >
              {`+ ${t('access.sites.add')}`}
            </button>
          )}
          {error && (
            <div className="access-error" data-testid="session-sites-error" role="alert">
              {error}
            </div>
          )}
          {settingsLink}
        </>
      )}
    </div>
  );
}

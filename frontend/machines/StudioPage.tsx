import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { studioRequest, type ApiAnswer } from '../shell/api';
import { closeCreationStudio, openCreationStudio, openExternal } from '../shell/bridge';
import { Icon, type IconName } from '../shell/icons';
import { useIntervalPoll } from './servicePage';
import { harnessInstallUrl } from './serviceSites';
import './studio.css';
import './translation.css';

export interface StudioStatus {
  installed: boolean;
  running: boolean;
  ready: boolean;
  error?: string;
}

export const studioErrorCodes = [
  'studio_stopped',
  'studio_authentication',
  'studio_timeout',
  'studio_install',
  'studio_start_failed',
  'studio_not_ready',
  'studio_unavailable',
  'studio_capability',
] as const;

const POLL_MS = 2000;
const UNAVAILABLE = 'studio_unavailable';

export function studioStatusFrom(answer: ApiAnswer): StudioStatus {
  const status: StudioStatus = {
    installed: answer.installed === true,
    running: answer.running === true,
    ready: answer.ready === true,
  };
  if (typeof answer.error === 'string' && answer.error) status.error = answer.error;
  return status;
}

// The text key of an error code: codes without a text of their own (host
// failures, network messages) read as the studio being unreachable.
export function studioErrorKey(code: string): string {
  const known = (studioErrorCodes as readonly string[]).includes(code) ? code : UNAVAILABLE;
  return `studio.errors.${known}`;
}

function failureCode(reason: unknown): string {
  return reason instanceof Error && reason.message ? reason.message : UNAVAILABLE;
}

const features: ReadonlyArray<{ id: string; icon: IconName }> = [
  { id: 'tools', icon: 'wrench' },
  { id: 'pages', icon: 'file' },
  { id: 'plugins', icon: 'plug' },
];

type Action = 'start' | 'stop' | 'open';

// Starts, opens and stops the local server's creation studio, and follows
// its state while the page is shown. Leaving the page neither stops the
// studio nor closes its window.
export function StudioPage() {
  const { t } = useTranslation();
  const [status, setStatus] = useState<StudioStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  // The poll's own failure is kept apart from an action's: a later poll that
  // reaches the studio clears it, while an action's failure stays until the
  // next action.
  const [pollError, setPollError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  // Counts the actions begun: a status read asked before an action began
  // (or while it ran) answers with the state before it, and must not
  // overwrite the status the action answered.
  const actions = useRef(0);
  const mounted = useIntervalPoll(async () => {
    const asked = actions.current;
    const current = () => mounted.current && asked === actions.current;
    try {
      const answer = await studioRequest();
      if (!current()) return;
      setStatus(studioStatusFrom(answer));
      setPollError(null);
    } catch {
      if (current()) setPollError(UNAVAILABLE);
    }
  }, POLL_MS);

  const run = async (action: Action) => {
    actions.current += 1;
    setBusy(true);
    setError(null);
    try {
      if (action === 'open') {
        const answer = await studioRequest('/open', {});
        await openCreationStudio(typeof answer.url === 'string' ? answer.url : '');
      } else {
        // The window goes first, so it never shows a studio whose server is gone.
        if (action === 'stop') await closeCreationStudio();
        const answer = await studioRequest(`/${action}`, {});
        if (mounted.current) setStatus(studioStatusFrom(answer));
      }
    } catch (reason) {
      if (mounted.current) setError(failureCode(reason));
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  const shownError = error ?? pollError ?? status?.error ?? null;
  let line = t('studio.loading');
  if (status) {
    if (status.ready) line = t('studio.ready');
    else if (status.running) line = t('studio.starting');
    else line = t('studio.stopped');
  }

  return (
    <section className="dazaze-studio">
      <header className="dazaze-studio-header">
        <div className="dazaze-studio-mark">
          <Icon name="sparkle" size={30} />
        </div>
        <h1>{t('studio.title')}</h1>
        <p>{t('studio.subtitle')}</p>
      </header>
      <div className="dazaze-studio-features">
        {features.map((feature) => (
          <article key={feature.id}>
            <Icon name={feature.icon} size={25} />
            <h2>{t(`studio.${feature.id}`)}</h2>
            <p>{t(`studio.${feature.id}_detail`)}</p>
          </article>
        ))}
      </div>
      <div className="dazaze-studio-launch">
        <h2>{t('studio.workspace')}</h2>
        <p>{t('studio.workspace_detail')}</p>
        <p role="status" className="dazaze-studio-status">
          {line}
        </p>
        <div className="dazaze-studio-actions">
          {status?.installed === true && (
            <>
              {!status.running && (
                <button
                  type="button"
                  className="btn btn-primary"
                  disabled={busy}
                  onClick={() => void run('start')}
                >
                  {t('studio.start')}
                </button>
              )}
              {status.ready && (
                <button
                  type="button"
                  className="btn btn-primary"
                  disabled={busy}
                  onClick={() => void run('open')}
                >
                  {t('studio.open')}
                </button>
              )}
              {status.running && (
                <button
                  type="button"
                  className="btn btn-quiet"
                  disabled={busy}
                  onClick={() => void run('stop')}
                >
                  {t('studio.stop')}
                </button>
              )}
            </>
          )}
          {status && !status.installed && (
            <button
              type="button"
              className="btn btn-primary"
              onClick={() => void openExternal(harnessInstallUrl)}
            >
              {t('studio.install')}
            </button>
          )}
        </div>
        {shownError && (
          <p role="alert" className="translation-error">
            {t(studioErrorKey(shownError))}
          </p>
        )}
      </div>
      <footer className="dazaze-studio-footer">{t('studio.attribution')}</footer>
    </section>
  );
}

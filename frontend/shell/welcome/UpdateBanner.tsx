import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  checkForUpdate,
  installUpdate,
  isDesktopShell,
  updateAvailableEvent,
  type UpdateInfo,
} from '../bridge';

export const firstUpdateCheckDelay = 2000;
export const updateCheckInterval = 1_800_000;

type Status = 'available' | 'opening' | 'error';

const versionForm = /^\d+\.\d+\.\d+$/;

function readAnnouncement(detail: unknown): UpdateInfo | null {
  if (!detail || typeof detail !== 'object') return null;
  const d = detail as Record<string, unknown>;
  if (typeof d.version !== 'string' || !versionForm.test(d.version)) return null;
  if (typeof d.notes !== 'string') return null;
  return { version: d.version, notes: d.notes, url: typeof d.url === 'string' ? d.url : '' };
}

// The card that offers a newer release: checked 2 s after start and every
// half hour, and shown at once when the version label announces one. "Later"
// hides a version until the next start; a newer one, or an announcement,
// shows again.
export function UpdateBanner() {
  const { t } = useTranslation();
  const [shown, setShown] = useState<UpdateInfo | null>(null);
  const [status, setStatus] = useState<Status>('available');
  const dismissed = useRef<string | null>(null);
  const lastShown = useRef<string | null>(null);
  const shownRef = useRef<UpdateInfo | null>(null);
  shownRef.current = shown;

  const show = useCallback((release: UpdateInfo) => {
    if (release.version === dismissed.current) return;
    setShown((current) => (current && current.version === release.version ? current : release));
    if (release.version !== lastShown.current) {
      lastShown.current = release.version;
      setStatus('available');
    }
  }, []);

  useEffect(() => {
    if (!isDesktopShell()) return;
    let alive = true;
    const onAnnounce = (event: Event) => {
      const release = readAnnouncement((event as CustomEvent).detail);
      if (!release) return;
      dismissed.current = null;
      show(release);
    };
    const check = () => {
      checkForUpdate().then(
        (release) => {
          if (alive && release) show(release);
        },
        () => {},
      );
    };
    window.addEventListener(updateAvailableEvent, onAnnounce);
    const first = setTimeout(check, firstUpdateCheckDelay);
    const every = setInterval(check, updateCheckInterval);
    return () => {
      alive = false;
      window.removeEventListener(updateAvailableEvent, onAnnounce);
      clearTimeout(first);
      clearInterval(every);
    };
  }, [show]);

  if (!shown || !isDesktopShell()) return null;

  const open = () => {
    const version = shown.version;
    setStatus('opening');
    installUpdate().then(
      () => {
        if (shownRef.current?.version === version) setStatus('available');
      },
      () => {
        if (shownRef.current?.version === version) setStatus('error');
      },
    );
  };
  const later = () => {
    dismissed.current = shown.version;
    lastShown.current = null;
    setShown(null);
  };

  return (
    <div className="dazaze-update-banner" role="status" data-testid="update-banner">
      <b>{t('update.banner_title')}</b>
      <p>{t('update.ready', { version: shown.version })}</p>
      {shown.notes !== '' && (
        <details className="dazaze-update-notes">
          <summary>{t('update.whats_new')}</summary>
          <div className="dazaze-update-notes-text">{shown.notes}</div>
        </details>
      )}
      {status === 'error' && <p className="dazaze-update-error">{t('update.install_failed')}</p>}
      <div className="dazaze-update-actions">
        <button
          type="button"
          className="btn btn-primary dazaze-update-open"
          disabled={status === 'opening'}
          onClick={open}
        >
          {status === 'opening' ? t('update.opening') : t('update.restart_to_update')}
        </button>
        <button
          type="button"
          className="btn btn-quiet"
          disabled={status === 'opening'}
          onClick={later}
        >
          {t('update.later')}
        </button>
      </div>
    </div>
  );
}

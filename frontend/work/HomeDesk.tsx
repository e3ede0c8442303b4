import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { AddFolderForm, useSessionRoots } from '../conversation';
import { WorkExamplesSection } from './WorkExamples';
import './desk.css';

// What an empty Work session opens on: a welcome, the examples gallery and a
// row for sharing folders with the session.
export function HomeDesk({
  sessionId,
  onOpenSessionSettings,
  onPrefill,
}: {
  sessionId: string;
  onOpenSessionSettings: () => void;
  onPrefill: (text: string) => void;
}) {
  const { t } = useTranslation();
  const { roots, busy, error, addRoot } = useSessionRoots(sessionId);
  const [adding, setAdding] = useState(false);
  const shared = roots.filter((root) => !root.primary).length;

  return (
    <section className="dazaze-desk" data-testid="home-desk">
      <div className="dazaze-desk-eyebrow">{t('dazaze.desk')}</div>
      <h1 className="dazaze-desk-title">{t('dazaze.greeting')}</h1>
      <p>{t('dazaze.lede')}</p>
      <p className="dazaze-desk-note">
        <Icon name="sparkle" size={14} /> {t('dazaze.hero_note')}
      </p>
      <WorkExamplesSection onPrefill={onPrefill} />
      <div className="work-desk-files">
        <Icon name="folder" size={18} />
        <div className="work-desk-files-text">
          <b>{t('dazaze.bring_files')}</b>
          <small>{t('dazaze.files_hint')}</small>
        </div>
        <button
          type="button"
          className="btn"
          aria-expanded={adding}
          onClick={() => setAdding((shown) => !shown)}
        >
          <Icon name="plus" size={13} /> {t('dazaze.choose_folder')}
        </button>
        <button
          type="button"
          className="ocean-icon-button"
          aria-label={t('dazaze.access')}
          title={t('dazaze.access')}
          onClick={onOpenSessionSettings}
        >
          <Icon name="shield" size={15} />
        </button>
      </div>
      {adding && (
        <AddFolderForm
          startOpen
          busy={busy}
          onAdd={async (path, writable) => {
            const added = await addRoot(path, writable);
            if (added !== false) {
              setAdding(false);
              onPrefill(t('dazaze.prompt_folder'));
            }
            return added;
          }}
          onDismiss={() => setAdding(false)}
        />
      )}
      {adding && error && (
        <p className="dazaze-modal-error" role="alert">
          {error}
        </p>
      )}
      {shared > 0 && (
        <p className="work-desk-ready">{t('dazaze.folders_ready', { count: shared })}</p>
      )}
    </section>
  );
}

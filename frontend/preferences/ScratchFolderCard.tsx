// The base folder under which every new conversation gets its own working
// folder. It always belongs to this computer's server.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { accepted, ApiError, fetchSettings, setScratchBase } from '../shell/api';
import { isDesktopShell, pickFolderNative } from '../shell/bridge';
import { useWrite } from '../shell/useWrite';
import {
  settingsButtonClass,
  settingsCardClass,
  settingsHintClass,
  settingsInputClass,
  settingsPrimaryButtonClass,
  settingsTitleClass,
} from './settingsNav';

export function ScratchFolderCard() {
  const { t } = useTranslation();
  const [loaded, setLoaded] = useState(false);
  const [text, setText] = useState('');
  const [saved, setSaved] = useState(false);
  // Busy from the click until the answer, so a double click saves once; a
  // refusal is told in the server's words, and the typed folder stays.
  const write = useWrite();
  const desktop = isDesktopShell();

  // A load fills the field only while it is empty, so a reload after a save
  // (or a slow first answer) never overwrites what the user typed.
  const load = useCallback(async () => {
    try {
      // A refused read is no record: the card must not offer an empty folder.
      const record = accepted(await fetchSettings());
      const base = typeof record.scratch_base === 'string' ? record.scratch_base : '';
      setText((current) => (current !== '' ? current : base));
      setLoaded(true);
    } catch {
      // Without the settings record there is nothing to edit: the card stays away.
    }
  }, []);
  useEffect(() => {
    void load();
  }, [load]);

  if (!loaded) return null;
  const trimmed = text.trim();

  const save = async () => {
    if (trimmed === '' || write.busy) return;
    setSaved(false);
    const answer = await write.run(async () => {
      // A refusal is told in the server's words (accepted); any other
      // answer that does not say it took the folder gets the card's own text.
      const reply = accepted(await setScratchBase(trimmed));
      if (reply.ok !== true) throw new ApiError('');
      return reply;
    }, t('settings.files_save_error'));
    if (answer === null) return;
    setSaved(true);
    await load();
  };
  const browse = async () => {
    const chosen = await pickFolderNative();
    if (chosen) setText(chosen);
  };

  return (
    <div className={`${settingsCardClass} settings-card`} data-testid="scratch-folder-card">
      <div className={settingsTitleClass}>{t('settings.files_title')}</div>
      <div className="settings-row settings-card-line">
        <input
          className={settingsInputClass}
          data-testid="scratch-folder-input"
          spellCheck={false}
          autoComplete="off"
          placeholder={t('settings.scratch_placeholder')}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              void save();
            }
          }}
        />
        {desktop && (
          <button
            type="button"
            className={settingsButtonClass}
            title={t('settings.files_pick_folder')}
            onClick={() => void browse()}
          >
            {t('settings.files_browse')}
          </button>
        )}
        <button
          type="button"
          className={settingsPrimaryButtonClass}
          data-testid="scratch-folder-save"
          disabled={trimmed === '' || write.busy}
          aria-busy={write.busy || undefined}
          onClick={() => void save()}
        >
          {t('settings.files_save')}
        </button>
      </div>
      <p className={settingsHintClass}>{t('settings.files_help')}</p>
      {saved && !write.error && (
        <p className="text-meta text-ok" role="status">
          {t('settings.files_saved')}
        </p>
      )}
      {write.error && (
        <p className="text-meta text-danger" role="alert" data-testid="scratch-folder-error">
          {write.error}
        </p>
      )}
    </div>
  );
}

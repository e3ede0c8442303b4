import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchRecentWorkspaces, selectWorkspace, type Workspace } from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { Icon } from '../shell/icons';
import { openedFolder } from './openedFolder';
import { Dialog } from '../shell/layers/Dialog';
import { baseName } from '../shell/text/paths';

// The project folder gate: a modal that asks which folder a folder-requiring
// agent works in. With `create` it starts a new project, and a path that does
// not exist yet is created.
export function FolderGate({
  create = false,
  onChoose,
  onCancel,
}: {
  create?: boolean;
  onChoose: (path: string, gitBranch: string | null) => void;
  onCancel?: () => void;
}) {
  const { t } = useTranslation();
  const [recent, setRecent] = useState<Workspace[]>([]);
  const [path, setPath] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const open = useRef(true);
  const opening = useRef(false);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    open.current = true;
    field.current?.focus();
    fetchRecentWorkspaces().then(
      (list) => {
        if (open.current) setRecent(list);
      },
      () => {},
    );
    return () => {
      open.current = false;
    };
  }, []);

  const openPath = async (raw: string, withCreate: boolean) => {
    const chosen = raw.trim();
    if (!chosen || opening.current) return;
    opening.current = true;
    setBusy(true);
    setError(null);
    try {
      const answer = await selectWorkspace(chosen, withCreate);
      if (!open.current) return;
      const opened = openedFolder(answer);
      if (opened.path !== null) onChoose(opened.path, opened.branch);
      else setError(opened.error || t('folder_gate.open_error'));
    } catch {
      if (open.current) setError(t('folder_gate.open_error'));
    } finally {
      opening.current = false;
      if (open.current) setBusy(false);
    }
  };

  const browse = async () => {
    try {
      const picked = await pickFolder();
      if (!picked || !open.current) return;
      setPath(picked);
      await openPath(picked, create);
    } catch {
      if (open.current) setError(t('folder_gate.open_error'));
    }
  };

  return (
    <Dialog
      className="dazaze-modal"
      labelledBy="folder-gate-title"
      testId="folder-gate"
      initialFocus={field}
      onClose={onCancel}
    >
      <div className="dazaze-modal-mark" aria-hidden="true">
        ✦
      </div>
      <h2 id="folder-gate-title">
        {create ? t('sidebar.new_project') : t('folder_gate.choose_folder')}
      </h2>
      <p>{create ? t('folder_gate.create_sub') : t('folder_gate.choose_sub')}</p>
      <form
        className="dazaze-folder-row"
        onSubmit={(event) => {
          event.preventDefault();
          void openPath(path, create);
        }}
      >
        <input
          dir="ltr"
          ref={field}
          value={path}
          disabled={busy}
          placeholder={t('folder_gate.path_placeholder')}
          aria-label={t('folder_gate.path_placeholder')}
          onChange={(event) => setPath(event.target.value)}
        />
        <button
          type="button"
          className="btn"
          title={t('folder_gate.pick_folder')}
          disabled={busy}
          onClick={() => void browse()}
        >
          {t('folder_gate.browse')}
        </button>
        <button type="submit" className="btn btn-primary" disabled={busy || path.trim() === ''}>
          {create ? t('folder_gate.create') : t('folder_gate.open')}
        </button>
      </form>
      {error && (
        <p className="dazaze-modal-error" role="alert">
          {error}
        </p>
      )}
      {recent.length > 0 && (
        <div className="dazaze-folder-recent">
          <div className="dazaze-folder-recent-label">{t('sidebar.recent')}</div>
          {recent.map((w) => (
            <button
              key={w.path}
              type="button"
              className="dazaze-folder-recent-entry"
              title={w.path}
              disabled={busy}
              onClick={() => void openPath(w.path, false)}
            >
              <span>
                <Icon name="folder" size={13} />{' '}
                {typeof w.name === 'string' && w.name ? w.name : baseName(w.path)}
              </span>
              <span className="dazaze-folder-recent-path" dir="ltr">
                {w.path}
              </span>
            </button>
          ))}
        </div>
      )}
      {onCancel && (
        <div className="dazaze-modal-actions">
          <button type="button" className="btn btn-quiet" onClick={onCancel}>
            {t('folder_gate.cancel')}
          </button>
        </div>
      )}
    </Dialog>
  );
}

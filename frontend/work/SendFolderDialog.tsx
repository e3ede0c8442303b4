import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchRecentWorkspaces, selectWorkspace, type Workspace } from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { openedFolder } from './openedFolder';
import { baseName } from '../conversation/agents';

// Asks where a message that needs a folder should run: a recent folder, a
// folder from the picker, or a temporary folder made when the message goes
// out. The message waits for the choice. On another machine the folder is
// typed as a path there, since this computer's picker cannot see it.
export function SendFolderDialog({
  fernwickName,
  machine = null,
  onPick,
  onTemp,
  onCancel,
}: {
  fernwickName: string;
  machine?: { id: string; name?: string } | null;
  onPick: (path: string, branch: string | null) => void;
  onTemp: () => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const [recent, setRecent] = useState<Workspace[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const [typed, setTyped] = useState('');
  const open = useRef(true);
  const machineId = machine?.id ?? null;
  const machineName = machine ? machine.name || machine.id : '';

  useEffect(() => {
    open.current = true;
    fetchRecentWorkspaces(machineId).then(
      (list) => {
        if (open.current) setRecent(list.filter((w) => w.exists === true).slice(0, 4));
      },
      () => {},
    );
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') onCancel();
    };
    window.addEventListener('keydown', onKey);
    return () => {
      open.current = false;
      window.removeEventListener('keydown', onKey);
    };
  }, [onCancel, machineId]);

  const openPath = async (path: string) => {
    setError(null);
    try {
      const answer = await selectWorkspace(path.trim(), false, machineId);
      if (!open.current) return;
      const opened = openedFolder(answer);
      if (opened.path !== null) onPick(opened.path, opened.branch);
      else setError(opened.error || t('folder_gate.open_error'));
    } catch {
      // A request that got no answer shows nothing.
    }
  };

  return (
    <div
      className="dazaze-modal-layer"
      onPointerDown={(event) => {
        if (event.target === event.currentTarget) onCancel();
      }}
    >
      <div
        className="dazaze-modal"
        role="dialog"
        aria-modal="true"
        aria-labelledby="send-folder-title"
        data-testid="send-folder-dialog"
      >
        <h2 id="send-folder-title">{t('folder_gate.where_work', { name: fernwickName })}</h2>
        <p>
          {machine
            ? t('onmachine.folder.send_sub', { machine: machineName })
            : t('folder_gate.send_sub')}
        </p>
        {recent.length > 0 && (
          <div className="dazaze-folder-recent">
            {recent.map((w) => (
              <button
                key={w.path}
                type="button"
                className="dazaze-folder-recent-entry"
                disabled={done}
                onClick={() => void openPath(w.path)}
              >
                <span>{baseName(w.path)}</span>
                <span className="dazaze-folder-recent-path">{w.path}</span>
              </button>
            ))}
          </div>
        )}
        {machine && (
          <form
            className="dazaze-folder-row"
            onSubmit={(event) => {
              event.preventDefault();
              if (typed.trim() && !done) void openPath(typed);
            }}
          >
            <input
              type="text"
              value={typed}
              spellCheck={false}
              placeholder={t('onmachine.folder.path_placeholder', { machine: machineName })}
              onChange={(event) => setTyped(event.target.value)}
            />
            <button type="submit" className="btn" disabled={!typed.trim() || done}>
              {t('folder_gate.open')}
            </button>
          </form>
        )}
        {error && (
          <p className="dazaze-modal-error" role="alert">
            {error}
          </p>
        )}
        <div className="dazaze-modal-actions">
          {!machine && (
            <button
              type="button"
              className="btn"
              disabled={done}
              onClick={async () => {
                const picked = await pickFolder();
                if (picked && open.current) await openPath(picked);
              }}
            >
              {t('folder_gate.choose_a_folder')}
            </button>
          )}
          <button
            type="button"
            className="btn btn-primary"
            disabled={done}
            onClick={() => {
              setDone(true);
              onTemp();
            }}
          >
            {machine
              ? t('onmachine.folder.use_temp', { machine: machineName })
              : t('folder_gate.use_temp')}
          </button>
        </div>
        <p className="dazaze-modal-note">
          {machine
            ? t('onmachine.folder.temp_note', { machine: machineName })
            : t('folder_gate.temp_note')}
        </p>
      </div>
    </div>
  );
}

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { selectWorkspace } from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { openedFolder } from './openedFolder';
import { RecentFolderList, useFolderDialog } from './RecentFolders';
import { Dialog } from '../shell/layers/Dialog';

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
  const [error, setError] = useState<string | null>(null);
  const [done, setDone] = useState(false);
  const [typed, setTyped] = useState('');
  const machineId = machine?.id ?? null;
  const machineName = machine ? machine.name || machine.id : '';
  const { recent, open } = useFolderDialog(machineId, onCancel);

  const openPath = async (path: string) => {
    setError(null);
    try {
      const answer = await selectWorkspace(path.trim(), false, machineId);
      if (!open.current) return;
      const opened = openedFolder(answer);
      if (opened.path !== null) onPick(opened.path, opened.branch);
      else setError(opened.error || t('folder_gate.open_error'));
    } catch {
      // A refusal without a body the page can read, or a request that got
      // no answer, is told as well: the folder was not opened.
      if (open.current) setError(t('folder_gate.open_error'));
    }
  };

  return (
    <Dialog
      className="dazaze-modal"
      labelledBy="send-folder-title"
      testId="send-folder-dialog"
      onClose={onCancel}
      closeOnBackdrop
    >
      <h2 id="send-folder-title">{t('folder_gate.where_work', { name: fernwickName })}</h2>
      <p>
        {machine
          ? t('onmachine.folder.send_sub', { machine: machineName })
          : t('folder_gate.send_sub')}
      </p>
      <RecentFolderList
        folders={recent}
        disabled={done}
        onChoose={(chosen) => void openPath(chosen)}
      />
      {machine && (
        <form
          className="dazaze-folder-row"
          onSubmit={(event) => {
            event.preventDefault();
            if (typed.trim() && !done) void openPath(typed);
          }}
        >
          <input
            dir="ltr"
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
    </Dialog>
  );
}

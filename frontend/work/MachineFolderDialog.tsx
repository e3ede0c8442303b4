import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { selectWorkspace } from '../shell/api';
import { openedFolder } from './openedFolder';
import { RecentFolderList, useFolderDialog } from './RecentFolders';
import './sessionSetup.css';
import { Dialog } from '../shell/layers/Dialog';

export interface FolderMachine {
  id: string;
  name?: string;
}

type Check =
  | { state: 'idle' }
  | { state: 'checking' }
  | { state: 'ok'; path: string; branch: string | null }
  | { state: 'bad'; path: string; error: string };

// Chooses a folder on another machine: the folder is typed (or taken from
// that machine's recent ones) and checked there before it can be used.
export function MachineFolderDialog({
  fernwickName,
  machine,
  onPick,
  onCancel,
}: {
  fernwickName: string;
  machine: FolderMachine;
  onPick: (path: string, branch: string | null) => void;
  onCancel: () => void;
}) {
  const { t } = useTranslation();
  const machineName = machine.name || machine.id;
  const { recent, open } = useFolderDialog(machine.id, onCancel);
  const [path, setPath] = useState('');
  const [check, setCheck] = useState<Check>({ state: 'idle' });
  // Each check has a number; a check that is overtaken by an edit or a
  // newer check is dropped when its answer arrives.
  const checkNumber = useRef(0);

  const runCheck = async (raw: string, pickWhenOk: boolean) => {
    const chosen = raw.trim();
    if (!chosen) return;
    const number = ++checkNumber.current;
    setCheck({ state: 'checking' });
    let answer;
    try {
      answer = await selectWorkspace(chosen, false, machine.id);
    } catch {
      // Without a readable answer the check cannot say whether the folder
      // exists, but it says that it could not be opened, so that the click
      // is not met with nothing; the user can try again.
      if (open.current && number === checkNumber.current)
        setCheck({ state: 'bad', path: chosen, error: t('folder_gate.open_error') });
      return;
    }
    if (!open.current || number !== checkNumber.current) return;
    const opened = openedFolder(answer);
    if (opened.path !== null) {
      setCheck({ state: 'ok', path: opened.path, branch: opened.branch });
      if (pickWhenOk) onPick(opened.path, opened.branch);
    } else
      setCheck({
        state: 'bad',
        path: chosen,
        error:
          opened.error || t('onmachine.folder.not_found', { path: chosen, machine: machineName }),
      });
  };

  const status =
    check.state === 'ok'
      ? check.branch
        ? t('onmachine.folder.found_branch', { machine: machineName, branch: check.branch })
        : t('onmachine.folder.found', { machine: machineName })
      : check.state === 'bad'
        ? check.error
        : '';

  return (
    <Dialog
      className="dazaze-modal work-machine-dialog"
      labelledBy="machine-folder-title"
      testId="machine-folder-dialog"
      onClose={onCancel}
      closeOnBackdrop
    >
      <h2 id="machine-folder-title">
        {t('onmachine.folder.draft_title', { name: fernwickName, machine: machineName })}
      </h2>
      <p>{t('onmachine.folder.draft_sub', { machine: machineName })}</p>
      <RecentFolderList
        folders={recent}
        onChoose={(chosen) => {
          setPath(chosen);
          void runCheck(chosen, true);
        }}
      />
      <form
        className="dazaze-folder-row"
        onSubmit={(event) => {
          event.preventDefault();
          if (check.state !== 'checking') void runCheck(path, false);
        }}
      >
        <input
          dir="ltr"
          type="text"
          value={path}
          spellCheck={false}
          className={
            check.state === 'ok' ? 'work-check-ok' : check.state === 'bad' ? 'work-check-bad' : ''
          }
          placeholder={t('onmachine.folder.path_placeholder', { machine: machineName })}
          onChange={(event) => {
            setPath(event.target.value);
            checkNumber.current++;
            setCheck({ state: 'idle' });
          }}
        />
        <button type="submit" className="btn" disabled={!path.trim() || check.state === 'checking'}>
          {check.state === 'checking'
            ? t('onmachine.folder.checking')
            : t('onmachine.folder.check')}
        </button>
      </form>
      <p
        className={`work-check-line ${check.state === 'ok' ? 'ok' : check.state === 'bad' ? 'bad' : ''}`}
        role="status"
      >
        {status}
      </p>
      <div className="dazaze-modal-actions">
        <button type="button" className="btn" onClick={onCancel}>
          {t('folder_gate.cancel')}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={check.state !== 'ok'}
          onClick={() => {
            if (check.state === 'ok') onPick(check.path, check.branch);
          }}
        >
          {t('onmachine.folder.use')}
        </button>
      </div>
    </Dialog>
  );
}

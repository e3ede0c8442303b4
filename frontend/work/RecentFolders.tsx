import { useEffect, useRef, useState } from 'react';
import { fetchRecentWorkspaces, type Workspace } from '../shell/api';
import { baseName } from '../shell/text/paths';
import { useEscapeLayer } from '../shell/layers/escapeLayers';

// What the folder dialogs share while they are open: the recent folders of
// the machine (null for this computer) that still exist, at most four, and
// Escape to cancel. `open` turns false when the dialog closes, so that an
// answer arriving later changes nothing.
export function useFolderDialog(machineId: string | null, onCancel: () => void) {
  const [recent, setRecent] = useState<Workspace[]>([]);
  const open = useRef(true);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;

  useEffect(() => {
    open.current = true;
    fetchRecentWorkspaces(machineId).then(
      (list) => {
        if (open.current) setRecent(list.filter((w) => w.exists === true).slice(0, 4));
      },
      () => {},
    );
    return () => {
      open.current = false;
    };
  }, [machineId]);
  useEscapeLayer(true, () => cancel.current());

  return { recent, open };
}

// The recent folders as buttons, each with its name and full path.
export function RecentFolderList({
  folders,
  disabled = false,
  onChoose,
}: {
  folders: Workspace[];
  disabled?: boolean;
  onChoose: (path: string) => void;
}) {
  if (folders.length === 0) return null;
  return (
    <div className="dazaze-folder-recent">
      {folders.map((w) => (
        <button
          key={w.path}
          type="button"
          className="dazaze-folder-recent-entry"
          disabled={disabled}
          onClick={() => onChoose(w.path)}
        >
          <span>{baseName(w.path)}</span>
          <span className="dazaze-folder-recent-path" dir="ltr">
            {w.path}
          </span>
        </button>
      ))}
    </div>
  );
}

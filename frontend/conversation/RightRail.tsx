import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchArtifacts, type ApiAnswer, type TodoEntry } from '../shell/api';

// The panel at the right of a session: the to-do list of the running task and
// the files the session produced. (Files, access, board and team tabs are not
// part of this panel yet.)
export function RightRail({
  active,
  sessionId,
  refreshKey,
  todo,
  running,
}: {
  active: boolean;
  sessionId: string;
  refreshKey: number;
  todo: readonly TodoEntry[];
  running: boolean;
}) {
  const { t } = useTranslation();
  const [artifacts, setArtifacts] = useState<ApiAnswer[]>([]);
  useEffect(() => {
    if (!active) return;
    let alive = true;
    fetchArtifacts(sessionId).then(
      (list) => alive && setArtifacts(list),
      () => alive && setArtifacts([]),
    );
    return () => {
      alive = false;
    };
  }, [active, sessionId, refreshKey]);
  if (!active) return null;
  return (
    <aside className="dazaze-rail" data-testid="right-rail">
      <h3>{t('rail.progress_title')}</h3>
      {todo.length === 0 ? (
        <p className="dazaze-rail-empty">{running ? t('rail.working') : t('rail.empty_state')}</p>
      ) : (
        <ul className="dazaze-rail-todo">
          {todo.map((entry, index) => (
            <li key={index} data-status={entry.status}>
              {entry.content}
            </li>
          ))}
        </ul>
      )}
      <h3>{t('topbar.artifacts')}</h3>
      {artifacts.length === 0 ? (
        <p className="dazaze-rail-empty">{t('rail.artifacts_empty')}</p>
      ) : (
        <ul className="dazaze-rail-files">
          {artifacts.map((artifact) => (
            <li key={String(artifact.path)}>{String(artifact.name ?? artifact.path)}</li>
          ))}
        </ul>
      )}
    </aside>
  );
}

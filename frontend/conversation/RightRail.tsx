import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchArtifacts, type ApiAnswer, type TodoEntry } from '../shell/api';
import { ArtifactViewer, type ArtifactEntry } from './ArtifactViewer';
import { artifactKind } from './artifactPreview';
import { useArtifactContent } from './useArtifactContent';

// A record for a path the list does not describe (a link in a message, or an
// entry of an open folder).
function entryFromPath(path: string, origin?: string): ArtifactEntry {
  const parts = path.replace(/\/+$/, '').split('/');
  return {
    path,
    name: parts[parts.length - 1],
    kind: artifactKind(path),
    size: 0,
    modified_at: 0,
    origin,
  };
}

function findEntry(list: readonly ApiAnswer[], path: string): ArtifactEntry | null {
  const found = list.find(
    (a) => a.path === path || String(a.path).endsWith(`/${path}`) || a.name === path,
  );
  return found ? (found as unknown as ArtifactEntry) : null;
}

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
  const [openEntry, setOpenEntry] = useState<ArtifactEntry | null>(null);
  const { content, reload } = useArtifactContent(sessionId, openEntry?.path ?? null);
  const listed = useRef(artifacts);
  listed.current = artifacts;
  useEffect(() => setOpenEntry(null), [sessionId]);
  // A result link in a message opens its file here.
  useEffect(() => {
    const onOpen = (event: Event) => {
      const path = (event as CustomEvent<{ path?: unknown }>).detail?.path;
      if (typeof path !== 'string' || path === '') return;
      setOpenEntry(findEntry(listed.current, path) ?? entryFromPath(path));
    };
    window.addEventListener('zel-open-artifact', onOpen);
    return () => window.removeEventListener('zel-open-artifact', onOpen);
  }, []);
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
  if (openEntry)
    return (
      <aside className="dazaze-rail artifact-mode" data-testid="right-rail">
        <ArtifactViewer
          sessionId={sessionId}
          artifact={openEntry}
          content={content}
          onReload={reload}
          onBack={() => setOpenEntry(null)}
          onOpenEntry={(path) => setOpenEntry(entryFromPath(path, openEntry.origin))}
        />
      </aside>
    );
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
            <li key={String(artifact.path)}>
              <button
                type="button"
                onClick={() => setOpenEntry(artifact as unknown as ArtifactEntry)}
              >
                {String(artifact.name ?? artifact.path)}
              </button>
            </li>
          ))}
        </ul>
      )}
    </aside>
  );
}

// A test page that shows one result file of a session in the artifact viewer,
// read from the server as the right rail reads it. The address names it:
// ?session=<id>&path=<path>. Folder rows open their entry in the same view.
import { StrictMode, useCallback, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../shell/theme/styles.css';
import { readArtifact } from '../../../shell/api';
import { initI18n } from '../../../shell/i18n';
import { loadMarkdownEngine } from '../../../shell/markdown';
import { initTheme } from '../../../shell/theme';
import {
  ArtifactViewer,
  type ArtifactContent,
  type ArtifactEntry,
} from '../../../conversation/ArtifactViewer';

initTheme();
const params = new URLSearchParams(window.location.search);
const sessionId = params.get('session') || 'e2e-session';

function entryFor(path: string): ArtifactEntry {
  const parts = path.replace(/\/+$/, '').split('/');
  return { path, name: parts[parts.length - 1], size: 0, modified_at: 0 };
}

function OneFile() {
  const [entry, setEntry] = useState(() => entryFor(params.get('path') || ''));
  const [content, setContent] = useState<ArtifactContent | null>(null);
  const read = useCallback(
    async () =>
      setContent(
        (await readArtifact(sessionId, entry.path).catch((e) => ({
          error: String(e),
        }))) as ArtifactContent,
      ),
    [entry.path],
  );
  useEffect(() => {
    setContent(null);
    void read();
  }, [read]);
  return (
    <div style={{ width: 720, height: 860, display: 'flex' }}>
      <ArtifactViewer
        sessionId={sessionId}
        artifact={entry}
        content={content}
        onReload={read}
        onBack={() => setEntry(entryFor(''))}
        onOpenEntry={(path) => setEntry(entryFor(path))}
      />
    </div>
  );
}

void Promise.all([initI18n(), loadMarkdownEngine()]).then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <OneFile />
    </StrictMode>,
  );
});

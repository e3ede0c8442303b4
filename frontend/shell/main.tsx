// The page's start-up: the saved theme, text size and platform before the
// first paint, guards that keep a dropped file from replacing the page, the
// translations, the hosted sign-in when the page is served over https, and
// then the application root.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './theme/styles.css';
import { platform } from './bridge';
import { initI18n } from './i18n';
import { initTextSize, initTheme } from './theme';
import { initHostedAuth, isHostedDashboard } from './hosted';
import { App } from './App';
import { ViewFault } from './fault/ViewFault';
import { preloadSetMarks } from './icons/SetMark';
import { loadMarkdownEngine } from './markdown';

// The start-up benchmark prints the time until here: the main script and
// everything it imports have loaded and run.
try {
  performance.mark('tavrel:boot:script');
} catch {
  // Marks are a measurement aid only.
}
// The Markdown renderer, which the first view of a conversation waits for,
// is asked for now rather than once the root has drawn its start screen, so
// that it has loaded while the translations and the server's first answers
// are awaited.
void loadMarkdownEngine().catch(() => undefined);
initTheme();
initTextSize();
document.documentElement.setAttribute('data-platform', platform());

// A file dropped outside a drop target would otherwise be opened by the
// webview in place of the page; drop targets (the composer) handle theirs
// first.
window.addEventListener('dragover', (event) => event.preventDefault());
window.addEventListener('drop', (event) => event.preventDefault());

const root = createRoot(document.getElementById('root')!);
const render = () =>
  root.render(
    <StrictMode>
      <ViewFault place="root">
        <App />
      </ViewFault>
    </StrictMode>,
  );

const settle = (run: () => Promise<unknown>) => run().then(render, render);

void initI18n()
  .catch(() => undefined)
  .then(() => (isHostedDashboard() ? settle(() => initHostedAuth()) : render()));

// What the first view does without is asked for once it is drawn (the page
// marks "tavrel:booted"), or after a while when no server came, so that it is
// in before it is needed: the drawings of the brand marks.
function afterFirstView(run: () => void) {
  let done = false;
  const once = () => {
    if (done) return;
    done = true;
    observer?.disconnect();
    clearTimeout(timer);
    run();
  };
  const timer = setTimeout(once, 10000);
  let observer: PerformanceObserver | null = null;
  try {
    observer = new PerformanceObserver((list) => {
      if (list.getEntriesByName('tavrel:booted').length) once();
    });
    observer.observe({ type: 'mark', buffered: true });
  } catch {
    // Without marks the timer alone asks for them.
  }
}
afterFirstView(() => void preloadSetMarks());

// A test page that mounts one session view the way the application root
// will, for the browser tests and benchmarks of the conversation views. The
// address names the session: ?session=<id>&agent=<agent>&workspace=<folder>.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../shell/theme/styles.css';
import { initI18n } from '../../../shell/i18n';
import { initTheme } from '../../../shell/theme';
import { SessionView } from '../../../conversation';

initTheme();
const params = new URLSearchParams(window.location.search);
const sessionId = params.get('session') || 'e2e-session';
const agent = params.get('agent') || 'trelvin';
const workspace = params.get('workspace') ?? '';

void initI18n().then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <div style={{ height: '100vh' }}>
        <SessionView sessionId={sessionId} agent={agent} workspace={workspace} />
      </div>
    </StrictMode>,
  );
});

// A test page that mounts one session the way the application root does (the
// session controller and its main column), for the browser tests and
// benchmarks of the conversation views. The address names the session:
// ?session=<id>&agent=<agent>&workspace=<folder>.
import { StrictMode, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../../../shell/theme/styles.css';
import { initI18n } from '../../../shell/i18n';
import { loadMarkdownEngine } from '../../../shell/markdown';
import { initTheme } from '../../../shell/theme';
import { SessionMain, useSessionController } from '../../../shell/session';

initTheme();
const params = new URLSearchParams(window.location.search);
const sessionId = params.get('session') || 'e2e-session';
const agent = params.get('agent') || 'trelvin';
const workspace = params.get('workspace') ?? '';
const ignore = () => {};

function OneSession() {
  const [model, setModel] = useState('tavrel:auto');
  const controller = useSessionController({
    bootDone: true,
    cloudMode: false,
    sessionView: true,
    sessionId,
    agent,
    machine: null,
    workspace: workspace || null,
    needsFolder: false,
    machineOffline: false,
    model,
    reconnectKey: 0,
    teamId: null,
    onServerModel: setModel,
    onServerWorkspace: ignore,
    onTemporary: ignore,
    onTrustRequest: ignore,
    refreshLists: ignore,
    onPendingSend: ignore,
  });
  const { loadMessages } = controller;
  useEffect(() => {
    void loadMessages(sessionId);
  }, [loadMessages]);
  return (
    <SessionMain
      controller={controller}
      sessionId={sessionId}
      agent={agent}
      workspace={workspace || null}
      machine={null}
      machineOffline={false}
      awaitingFolder={false}
      bootDone
      cloudMode={false}
      hideReasoning={false}
      models={{
        model,
        models: [model],
        unavailableModels: [],
        wantedModels: [],
        modelLabels: {},
        modelConfig: {},
        modelReady: true,
        contextBar: false,
      }}
      runTask={null}
      followsLead={false}
      sleeping={null}
      leadsTeam={false}
      onBackToRuns={ignore}
      onOpenConnectors={ignore}
      onPickModel={ignore}
      onConfigureVoiceInput={ignore}
      onOpenMemory={ignore}
      onModelChange={setModel}
    />
  );
}

// Like the application root, the page is drawn once the renderer is in.
void Promise.all([initI18n(), loadMarkdownEngine()]).then(() => {
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <div style={{ height: '100vh' }}>
        <OneSession />
      </div>
    </StrictMode>,
  );
});

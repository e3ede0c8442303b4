// The one root component of the page. Each concern is a hook of its own in
// shell/app: the lists (useRootLists), where the page is and how it goes
// elsewhere (useSessionNavigation), the settings (useRootSettings), the
// dialogs (useRootDialogs), the boot and the start screen (useBoot), the
// window's layout (useRootLayout), the model choice, the page events and the
// automation toast; the session controller holds the open session. The root
// wires them together and lays out the window with the components of
// shell/app.
import { Suspense, useMemo, useRef, useState } from 'react';
import { isDesktopShell, isMacOS, osMajorVersion } from './bridge';
import { useSessionController, type SessionController } from './session';
import { HostedSignInCard, hostedSignInProblem, signInAgain } from './hosted';
import { UpdateBanner } from './welcome';
import { SkipToComposer, useViewHeadingFocus } from './app/viewFocus';
import { AutomationToast } from './app/AutomationToast';
import { useAutomationToast } from './app/useAutomationToast';
import { useRootEvents } from './app/useRootEvents';
import { useModelChoice } from './app/useModelChoice';
import { BootScreen } from './app/BootScreen';
import { titleBarVariant } from './app/layout';
import { RootSidebar } from './app/RootSidebar';
import { SessionTopBar } from './app/SessionTopBar';
import { UnauthorizedCard } from './app/UnauthorizedCard';
import { useRootLists, isSession } from './app/useRootLists';
import { useSessionNavigation, useSessionRoute } from './app/useSessionNavigation';
import { useLocalModelPoll, useRootSettings } from './app/useRootSettings';
import { useRootDialogs } from './app/useRootDialogs';
import { useBoot, useSplash } from './app/useBoot';
import { useRootLayout } from './app/useRootLayout';
import { useSessionRowActions } from './app/useSessionRowActions';
import { sessionTeam } from './app/sessionTeam';
import { MainView } from './app/MainView';
import { SessionRail } from './app/SessionRail';
import { RootDialogs } from './app/RootDialogs';
import { RootFrame, ShowSidebarBar } from './app/RootFrame';
import { useStableCallbacks } from './useStableCallbacks';
import type { WorkerFilter } from '../conversation/teamModel';
import { ViewFault } from './fault/ViewFault';
import { parseMarkdownAhead } from './markdown';
import { prepareMessageClock } from './text/clock';
import { firstDrawnMarkdown } from '../conversation/TranscriptView';
import './app/app.css';

export type { View } from './app/useSessionNavigation';
export { modelLabel, readRootSettings } from './app/rootSettings';
export const defaultModel = 'gpt-5.6-sol';

export function App() {
  const [model, setModel] = useState(defaultModel);
  const [unauthorized, setUnauthorized] = useState(false);
  // The session controller as it is now, for the hooks made before it that
  // act on the open session (navigation, dialogs, the model choice).
  const controllerRef = useRef<SessionController | null>(null);

  const lists = useRootLists();
  const { sessions, personas, machineList, cloudMode, refreshLists } = lists;
  const nav = useSessionNavigation({ lists, controllerRef });
  const { view, go, agent, sessionId, machine, workspace, needsFolder, sessionRecord } = nav;
  const { settings, applySettings, refreshSettings } = useRootSettings(view);
  const dialogs = useRootDialogs({
    controllerRef,
    go,
    machine,
    model,
    setModel,
    refreshLists,
    refreshSettings,
  });
  const { bootDone, restoring, healthy } = useBoot({
    lists,
    go,
    applySettings,
    setModel,
    openWelcome: dialogs.openWelcome,
  });
  useSessionRoute(nav, bootDone, healthy);
  useLocalModelPoll(bootDone && !machine, settings, refreshSettings);

  const controller = useSessionController({
    bootDone,
    cloudMode,
    sessionView: view === 'session',
    sessionId,
    agent,
    machine,
    workspace,
    needsFolder,
    machineOffline: nav.machineOffline,
    model,
    reconnectKey: nav.reconnectKey,
    teamId: sessionRecord?.team?.team_id ?? null,
    onServerModel: setModel,
    onServerWorkspace: (folder) => nav.setWorkspace((current) => current ?? folder),
    onTemporary: nav.setTemporary,
    onTrustRequest: dialogs.setTrustRequest,
    refreshLists: () => void refreshLists(),
    onPendingSend: dialogs.setPendingSend,
  });
  controllerRef.current = controller;

  const { splashDone } = useSplash({
    bootDone,
    healthy,
    connected: controller.state.connected,
    folderGate: nav.folderGate,
    unauthorized,
    // The restored conversation's first rows are parsed, and the formatters
    // of their times made, while its session connects, so that the first
    // view only draws them.
    whileConnecting: () => [
      prepareMessageClock,
      ...firstDrawnMarkdown(controller.state.items, controller.state.running)
        .reverse()
        .map((text) => () => parseMarkdownAhead([text])),
    ],
  });
  const choice = useModelChoice({
    agent,
    personas,
    machine,
    settings,
    model,
    setModel,
    transcriptEmpty: controller.state.items.length === 0,
    running: controller.state.running,
    controllerRef,
  });
  const layout = useRootLayout({
    sessionView: view === 'session',
    agent,
    sessionId,
    bootDone,
    refreshKey: controller.refreshKey,
  });
  const rows = useSessionRowActions({ refreshLists, leaveIfOpen: go.leaveIfOpen });

  useRootEvents({
    toggleSidebar: layout.toggleSidebar,
    openSettings: go.openSettingsTab,
    unauthorized: () => setUnauthorized(true),
    openOnboarding: dialogs.openWelcome,
    showRail: () => layout.setRail(false),
    openTask: (detail) => {
      if (detail?.sessionId !== sessionId) return;
      layout.setRail(false);
      if (typeof detail.id === 'number') layout.openTeam({ item: detail.id });
    },
  });
  // The automation toast, from the server-wide events socket.
  const { toast, setToast, closeToast } = useAutomationToast();

  // Opening another view, another part of the settings (preferences, phone
  // & computers, connected apps) or a session from the list moves the focus
  // to the new view's heading.
  const [pickedSession, setPickedSession] = useState(0);
  const settingsPlace =
    nav.settingsTab === 'machines' || nav.settingsTab === 'connectors'
      ? nav.settingsTab
      : 'preferences';
  useViewHeadingFocus(
    `${view}|${view === 'settings' ? settingsPlace : ''}|${view === 'tools' ? nav.toolsPage : ''}|${pickedSession}`,
    bootDone,
  );
  const variant = useMemo(
    () =>
      titleBarVariant({
        shell: isDesktopShell(),
        macos: isMacOS(),
        osMajor: osMajorVersion(),
        search: window.location.search,
      }),
    [],
  );

  // Callbacks handed to the session view, the inbox, the rail and the
  // sidebar keep their identity across renders of the root, so their rows
  // stay drawn.
  const stable = useStableCallbacks({
    openConnectors: () => go.openSettingsTab('connectors'),
    // Home is a new session of the current agent on this computer.
    goHome: () => go.newSession(undefined, null),
    openSandboxSettings: () => go.openSettingsTab('sandbox'),
    openMemory: () => go.openSettingsTab('memory'),
    pickModel: () => dialogs.setModelPickerOpen(true),
    configureVoice: () => dialogs.setVoiceOpen(true),
    backToRuns: go.backToRuns,
    openSessionFrom: (
      id: string,
      folder?: string | null,
      itemAgent?: string | null,
      onMachine?: string | null,
    ) => go.openSession(id, folder, itemAgent, onMachine),
    // A session picked in the sidebar or the search: the focus goes to it.
    pickSession: (
      id: string,
      folder?: string | null,
      itemAgent?: string | null,
      onMachine?: string | null,
    ) => {
      setPickedSession((n) => n + 1);
      go.openSession(id, folder, itemAgent, onMachine);
    },
    // Another session of the open session's team, on the team's machine.
    openTeamSession: (id: string) => {
      const record = sessions.find((s) => isSession(s, id, machine));
      go.openSession(id, record?.workspace ?? null, record?.agent ?? null, machine);
    },
    selectModelAndRefresh: (next: string) => {
      choice.selectModel(next);
      void refreshSettings();
    },
    setSandbox: (next: Parameters<SessionController['setSandbox']>[0]) =>
      controller.setSandbox(next),
    openTeamChat: layout.openTeamChat,
    openTeamView: () => layout.openTeam({}),
    showWorkers: (filter: WorkerFilter | null) => layout.openTeam({ filter }),
    showWorker: (worker: { session_id?: unknown }) =>
      layout.openTeam({
        workerId: typeof worker.session_id === 'string' ? worker.session_id : null,
      }),
    openBoardItem: (item: number) => layout.openTeam({ item }),
  });

  // The hosted sign-in stopped without a token: nothing works until the user
  // signs in again, so that is all the page offers.
  const hostedProblem = hostedSignInProblem();
  if (hostedProblem)
    return (
      <RootFrame variant={variant} imitation={false}>
        <HostedSignInCard problem={hostedProblem} onSignInAgain={signInAgain} />
      </RootFrame>
    );
  if (unauthorized)
    return (
      <RootFrame variant={variant} imitation={false}>
        <UnauthorizedCard />
      </RootFrame>
    );
  if (!bootDone || !splashDone)
    return (
      <RootFrame variant={variant}>
        <BootScreen restoring={restoring} overlay={variant.overlay} />
      </RootFrame>
    );

  const { sidebarCollapsed, peek } = layout;
  const persona = choice.persona;
  const personaName = typeof persona?.name === 'string' ? persona.name : null;
  const team = sessionTeam(sessions, sessionId, machine, sessionRecord);
  const showSidebar = !sidebarCollapsed || peek;
  // A fault shown in a view clears when the user goes to another place.
  const faultKey = `${view}:${nav.settingsTab}:${machine ?? ''}:${sessionId}`;

  return (
    <RootFrame
      variant={variant}
      skipLink={view === 'session' && !controller.unopenable && <SkipToComposer />}
    >
      <div
        className={`dazaze-app${sidebarCollapsed ? ' sidebar-collapsed' : ''}${peek ? ' sidebar-peek' : ''}`}
        data-testid="app"
      >
        {showSidebar && (
          <div className="dazaze-sidebar-slot">
            <RootSidebar
              nav={nav}
              sessions={sessions}
              sessionsUnread={lists.sessionsUnread}
              rows={rows}
              onPickSession={stable.pickSession}
              onCollapse={layout.toggleSidebar}
              onPointerLeave={() => layout.setPeek(false)}
            />
          </div>
        )}
        {sidebarCollapsed && !peek && (
          <div
            className="dazaze-peek-zone"
            onPointerEnter={() => layout.setPeek(true)}
            aria-hidden="true"
          />
        )}
        <main className="dazaze-main">
          {view === 'session' ? (
            <SessionTopBar
              nav={nav}
              controller={controller}
              layout={layout}
              sessions={sessions}
              model={model}
              labels={choice.labels}
              personaName={personaName}
              leadId={team.leadId}
              onOpenTeamSession={stable.openTeamSession}
              onOpenSandboxSettings={stable.openSandboxSettings}
              onSearch={() => dialogs.setSearchOpen(true)}
            />
          ) : (
            sidebarCollapsed && !peek && <ShowSidebarBar onShow={layout.toggleSidebar} />
          )}
          <div className="dazaze-main-body">
            <div className="dazaze-main-view">
              <ViewFault place="view" resetKey={faultKey} onHome={stable.goHome}>
                <Suspense fallback={null}>
                  <MainView
                    nav={nav}
                    controller={controller}
                    personas={personas}
                    machineList={machineList}
                    cloudMode={cloudMode}
                    bootDone={bootDone}
                    settings={settings}
                    model={model}
                    choice={choice}
                    team={team}
                    openTeam={layout.openTeam}
                    openAccess={layout.openAccess}
                    refreshSettings={refreshSettings}
                    on={stable}
                  />
                </Suspense>
              </ViewFault>
            </div>
            {view === 'session' && (
              <SessionRail
                controller={controller}
                layout={layout}
                team={team}
                active={agent !== 'chat' && !layout.railHidden}
                sessionId={sessionId}
                sessions={sessions}
                machine={machine}
                machineName={sessionRecord?.machine_name ?? null}
                personaId={persona?.id ? String(persona.id) : null}
                projectScoped={needsFolder}
                workspace={workspace}
                branch={nav.branch}
                temporary={nav.temporary}
                faultKey={faultKey}
                onOpenTeamSession={stable.openTeamSession}
                on={stable}
              />
            )}
          </div>
        </main>
      </div>
      <UpdateBanner />
      {toast && (
        <AutomationToast
          toast={toast}
          onClose={closeToast}
          onView={(shown) => {
            setToast(null);
            if (shown.sessionId) go.openSession(shown.sessionId, shown.workspace, shown.agent);
          }}
        />
      )}
      <RootDialogs
        dialogs={dialogs}
        nav={nav}
        sessions={sessions}
        personas={personas}
        machineList={machineList}
        personaName={personaName}
        onModelSelected={stable.selectModelAndRefresh}
        onPickSession={stable.pickSession}
      />
    </RootFrame>
  );
}

// The one root component of the page: it boots against the local server,
// holds the page-wide state, lays out the window, switches between the
// full-page views, owns the dialogs and toasts, and hosts the session
// controller and the session navigation.
import { usePoll } from './usePoll';
import {
  lazy,
  Suspense,
  useCallback,
  useEffect,
  useLayoutEffect,
  useMemo,
  useRef,
  useState,
} from 'react';
import { useTranslation } from 'react-i18next';
import {
  ApiError,
  accepted,
  shownError,
  createTempWorkspace,
  deleteSession,
  fetchArtifacts,
  fetchCapabilities,
  fetchHealth,
  fetchPersonas,
  fetchRecentWorkspaces,
  fetchSessionMessages,
  fetchSessions,
  fetchSettings,
  getSessionMachine,
  personasChangedEvent,
  renameSession,
  runAutomation,
  setDeploymentMode,
  setWalletEnabled,
  updateSession,
  type ApiAnswer,
  type CommandTrust,
  type Session,
  type Machine,
  type Workspace,
} from './api';
import { startUsageTracking } from './analytics';
import {
  handleTopBarPointerDown,
  isDesktopShell,
  isMacOS,
  osMajorVersion,
  WindowButtons,
} from './bridge';
import {
  getApproveCode,
  initialSessionId,
  initialSettingsTab,
  initialToolsPage,
  setSessionRoute,
} from './routes';
import { SearchDialog } from './search';
import { loadMarkdownEngine } from './markdown';
import { Sidebar } from './sidebar';
import {
  agentRequiresFolder,
  chooseRestoreSession,
  defaultWorkspace,
  lastSessionFor,
  newSessionId,
  personaOf,
  saveLastSession,
  SessionMain,
  sessionIsEmpty,
  useSessionController,
  type PendingMessage,
  type PersonaRecord,
} from './session';
import { HostedSignInCard, hostedSignInProblem, signInAgain } from './hosted';
import { UpdateBanner, WelcomeDialog, type WelcomeChoice } from './welcome';
import { SkipToComposer, useViewHeadingFocus } from './app/viewFocus';
import { AutomationToast } from './app/AutomationToast';
import { useAutomationToast } from './app/useAutomationToast';
import { useRootEvents } from './app/useRootEvents';
import { useModelChoice } from './app/useModelChoice';
import {
  initialSettings,
  modelLabel,
  objectOr,
  readRootSettings,
  type RootSettings,
} from './app/rootSettings';
import { waitForHealth } from './app/boot';
import { BootScreen } from './app/BootScreen';
import {
  readNavCollapsed,
  readRailHidden,
  titleBarVariant,
  writeNavCollapsed,
  writeRailHidden,
} from './app/layout';
import { SessionLists } from './app/sessionLists';
import { TopBar } from './app/TopBar';
import { UnauthorizedCard } from './app/UnauthorizedCard';
import { useStableCallbacks } from './useStableCallbacks';
import { shareUnchanged } from './shareUnchanged';
import { baseName } from './text/paths';
import { agentDisplayName, ensurePersonaEnabled } from './agents';
import { addWorkerUsage } from '../conversation/transcriptModel';
import { usePollWhileVisible } from '../conversation/usePollWhileVisible';
import { FolderGate } from '../work/FolderGate';
import { HomeDesk } from '../work/HomeDesk';
import { SandboxChip } from '../work/SandboxChip';
import { SendFolderDialog } from '../work/SendFolderDialog';
import { SessionSetupRow } from '../work/SessionSetupRow';
import { WorkspaceTrustDialog } from '../work/WorkspaceTrustDialog';
import type { WorkerFilter } from '../work/teamModel';
import { ViewFault } from './fault/ViewFault';
import './app/app.css';

export type View = 'session' | 'settings' | 'tools' | 'scheduled' | 'audit' | 'inbox' | 'persona';

// The views and dialogs that the first view never shows are chunks of their
// own, loaded when they are first opened, so that the page starts with less
// script to read.
const SettingsPage = lazy(() =>
  import('../preferences/SettingsPage').then((m) => ({ default: m.SettingsPage })),
);
const PersonaDetail = lazy(() =>
  import('../preferences/PersonaDetail').then((m) => ({ default: m.PersonaDetail })),
);
const VoiceSettingsDialog = lazy(() =>
  import('../preferences/VoiceSettingsDialog').then((m) => ({ default: m.VoiceSettingsDialog })),
);
const ToolsWorkspace = lazy(() =>
  import('../machines/ToolsWorkspace').then((m) => ({ default: m.ToolsWorkspace })),
);
const ModelPickerDialog = lazy(() =>
  import('../machines/ModelPickerDialog').then((m) => ({ default: m.ModelPickerDialog })),
);
const RoutinesPage = lazy(() =>
  import('../work/RoutinesPage').then((m) => ({ default: m.RoutinesPage })),
);
const InboxPage = lazy(() => import('../work/InboxPage').then((m) => ({ default: m.InboxPage })));
// The right rail starts hidden and the team views belong to team sessions
// only: they load beside the first view instead of ahead of it.
const RightRail = lazy(() =>
  import('../conversation/RightRail').then((m) => ({ default: m.RightRail })),
);
const TeamChat = lazy(() => import('../work/TeamChat').then((m) => ({ default: m.TeamChat })));
const TeamView = lazy(() => import('../work/TeamView').then((m) => ({ default: m.TeamView })));
const TeamQuickLook = lazy(() =>
  import('../work/TeamView').then((m) => ({ default: m.TeamQuickLook })),
);
const AuditLogPage = lazy(() =>
  import('../conversation/AuditLogPage').then((m) => ({ default: m.AuditLogPage })),
);

export const listsRefreshMs = 5000;
export const splashAfterBootMs = 1500;
// After a boot that found no server, how often its health is asked for again,
// and how long each of those requests may take.
export const bootRecoveryDelayMs = 2000;
export const bootRecoveryTimeoutMs = 3000;
export const restoreWaitForMachinesMs = 3000;
export const defaultModel = 'gpt-5.6-sol';
export { modelLabel, readRootSettings } from './app/rootSettings';

const localLoadingPrefixes = ['llamacpp:', 'ollama:'];

// True when the listed session is the one with this id on this machine
// (null = this computer).
function isSession(
  session: { session_id: string; machine?: string | null },
  id: string,
  machine: string | null,
): boolean {
  return session.session_id === id && (session.machine || null) === machine;
}

export function App() {
  const { t } = useTranslation();

  // ---- page-wide state ----
  const [view, setView] = useState<View>('session');
  const [settingsTab, setSettingsTab] = useState('appearance');
  const [toolsPage, setToolsPage] = useState('menu');
  const [agent, setAgent] = useState('trelvin');
  const [sessionId, setSessionId] = useState(newSessionId);
  // The fresh session the page starts with, until a boot restores another.
  const startSessionId = useRef(sessionId);
  const [machine, setMachine] = useState<string | null>(null);
  const [workspace, setWorkspace] = useState<string | null>(null);
  // The branch of the folder, for the views that show it.
  const [branch, setBranch] = useState<string | null>(null);
  const [temporary, setTemporary] = useState(false);
  const [folderChosen, setFolderChosen] = useState(false);
  const [folderGate, setFolderGate] = useState(false);
  const [createMode, setCreateMode] = useState(false);
  const [pendingSend, setPendingSend] = useState<PendingMessage | null>(null);
  const [runTask, setRunTask] = useState<{ id: string; title: string | null } | null>(null);
  const [routineToOpen, setRoutineToOpen] = useState<string | null>(null);
  const [model, setModel] = useState(defaultModel);
  const [settings, setSettings] = useState<RootSettings>(initialSettings);
  const [sessions, setSessions] = useState<Session[]>([]);
  const [sessionsUnread, setSessionsUnread] = useState(false);
  const [recentWorkspaces, setRecentWorkspaces] = useState<Workspace[]>([]);
  const [machineList, setMachineList] = useState<Machine[]>([]);
  // Raised by the home desk: the right rail then opens its access panel.
  const [accessKey, setAccessKey] = useState(0);
  const [personas, setPersonas] = useState<PersonaRecord[] | null>(null);
  const [cloudMode, setCloudMode] = useState(false);
  const [booting, setBooting] = useState(true);
  const [restoring, setRestoring] = useState(false);
  const [splashDone, setSplashDone] = useState(false);
  const [healthy, setHealthy] = useState<boolean | null>(null);
  const [unauthorized, setUnauthorized] = useState(false);
  const [sidebarCollapsed, setSidebarCollapsed] = useState(readNavCollapsed);
  const [peek, setPeek] = useState(false);
  const [railHidden, setRailHidden] = useState(readRailHidden);
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [modelPickerOpen, setModelPickerOpen] = useState(false);
  const [voiceOpen, setVoiceOpen] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [trustRequest, setTrustRequest] = useState<CommandTrust | null>(null);
  // The fernwick page shows, and the machine it lives on (null: this computer).
  const [personaView, setPersonaView] = useState<{
    id: string | null;
    fromSettings: boolean;
    machine?: string | null;
  }>({
    id: null,
    fromSettings: false,
  });
  const [switching, setSwitching] = useState(false);
  const [switchError, setSwitchError] = useState(false);
  const [reconnectKey, setReconnectKey] = useState(0);
  const [artifactCount, setArtifactCount] = useState(0);

  const bootDone = !booting;
  const needsFolder = agentRequiresFolder(agent, personas);
  const sessionRecord = useMemo(
    () => sessions.find((s) => isSession(s, sessionId, machine)) ?? null,
    [sessions, sessionId, machine],
  );
  const machineOffline = Boolean(machine && sessionRecord?.machine_offline === true);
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

  // Values the asynchronous operations read at the moment they act.
  const latest = {
    agent,
    sessionId,
    workspace,
    temporary,
    sessions,
    recentWorkspaces,
    personas,
    cloudMode,
    model,
    machine,
    view,
  };
  const live = useRef(latest);
  live.current = latest;
  const requires = useCallback((id: string) => agentRequiresFolder(id, live.current.personas), []);

  // ---- lists ----
  const lists = useMemo(
    () =>
      new SessionLists((snapshot) => {
        // The lists are asked for every few seconds and mostly answer the
        // same: an equal answer keeps the lists, and the root does not render.
        setSessions((previous) => shareUnchanged(previous, snapshot.sessions));
        setSessionsUnread(snapshot.sessionsUnread);
        setRecentWorkspaces((previous) => shareUnchanged(previous, snapshot.workspaces));
        setMachineList((previous) => shareUnchanged(previous, snapshot.machines));
      }),
    [],
  );
  useEffect(() => () => lists.stop(), [lists]);
  const refreshLists = useCallback(() => lists.refresh(live.current.cloudMode), [lists]);
  // The first refresh is the boot's, once the server answers; from the
  // start, the lists are refreshed every 5 s.
  usePoll(refreshLists, listsRefreshMs, true, { restartKey: refreshLists, immediate: false });

  // ---- settings and personas ----
  const refreshSettings = useCallback(async () => {
    try {
      const answer = await fetchSettings();
      setSettings((previous) => readRootSettings(answer, previous));
    } catch {
      // The last values stay.
    }
  }, []);
  const refreshPersonas = useCallback(async () => {
    try {
      setPersonas((await fetchPersonas()) as PersonaRecord[]);
    } catch {
      // The last list stays.
    }
  }, []);
  // The first settings and personas come with the boot.
  useEffect(() => {
    const onPersonas = () => {
      void refreshPersonas();
      void refreshLists();
    };
    window.addEventListener(personasChangedEvent, onPersonas);
    return () => window.removeEventListener(personasChangedEvent, onPersonas);
  }, [refreshSettings, refreshPersonas, refreshLists]);
  const shownView = useRef(view);
  useEffect(() => {
    if (shownView.current === view) return;
    shownView.current = view;
    if (view !== 'settings') void refreshSettings();
  }, [view, refreshSettings]);

  const localModelLoading =
    bootDone &&
    !machine &&
    settings.configuredModel !== null &&
    settings.modelReady !== true &&
    localLoadingPrefixes.some((prefix) => settings.configuredModel!.startsWith(prefix));
  usePollWhileVisible(localModelLoading, refreshSettings);

  // ---- the session controller ----
  const controller = useSessionController({
    bootDone,
    cloudMode,
    sessionView: view === 'session',
    sessionId,
    agent,
    machine,
    workspace,
    needsFolder,
    machineOffline,
    model,
    reconnectKey,
    teamId: sessionRecord?.team?.team_id ?? null,
    onServerModel: setModel,
    onServerWorkspace: (folder) => setWorkspace((current) => current ?? folder),
    onTemporary: setTemporary,
    onTrustRequest: setTrustRequest,
    refreshLists: () => void refreshLists(),
    onPendingSend: setPendingSend,
  });
  const controllerRef = useRef(controller);
  controllerRef.current = controller;

  // Opens the state of another session (emptied) and makes it current.
  const showSession = useCallback((id: string, onMachine: string | null) => {
    controllerRef.current.beginSession(id, onMachine);
    setMachine(onMachine);
    setSessionId(id);
  }, []);

  // ---- boot ----
  // A layout effect, so the first health request leaves before the boot
  // screen is painted rather than after.
  useLayoutEffect(() => {
    let cancelled = false;
    const stopTracking = startUsageTracking();
    // Everything the boot does once the server has answered its health
    // request: at the first start, or when a server that was away at the
    // start comes back (`recovering`), so that a failed boot still ends
    // complete — settings, personas, capabilities, the welcome check and the
    // session named in the address.
    const finishBoot = async (
      health: Awaited<ReturnType<typeof fetchHealth>>,
      recovering: boolean,
    ) => {
      // After an outage the page has been in use: the start route is
      // followed only while the user has not gone elsewhere meanwhile.
      const untouched = () =>
        !recovering ||
        (live.current.view === 'session' && live.current.sessionId === startSessionId.current);
      const followRoute = untouched();
      setHealthy(true);
      // The settings answer serves both the welcome check and the settings
      // refresh; it, the personas and this computer's lists are asked for
      // while the capabilities are.
      const settingsAnswer = fetchSettings().catch(() => null);
      const personasLoaded = refreshPersonas();
      const listsLoaded = lists.refresh(false);
      const capabilities = await fetchCapabilities();
      if (cancelled) return;
      setDeploymentMode(capabilities.mode);
      setWalletEnabled(capabilities.wallet);
      const cloud = capabilities.mode === 'cloud';
      setCloudMode(cloud);
      live.current.cloudMode = cloud;
      if (!followRoute) {
        // The user's own place stays.
      } else if (getApproveCode()) openSettingsTabRef.current('machines');
      else if (initialToolsPage) {
        setToolsPage(initialToolsPage);
        setView('tools');
      } else if (initialSettingsTab) openSettingsTabRef.current(initialSettingsTab);
      if (typeof health.model === 'string' && health.model) setModel(health.model);
      if (isDesktopShell())
        void settingsAnswer.then((answer) => {
          if (!cancelled && answer && answer.onboarded !== true) setWelcomeOpen(true);
        });
      // The hosted page lists its machines itself: the lists are asked for
      // again without the cloud machines.
      await (cloud ? lists.refresh(true) : listsLoaded);
      if (cancelled) return;
      if (followRoute && untouched()) await restoreAtStart(() => cancelled);
      if (cancelled) return;
      const answer = await settingsAnswer;
      if (answer) setSettings((previous) => readRootSettings(answer, previous));
      await personasLoaded;
      if (!cancelled) setBooting(false);
    };
    void (async () => {
      const health = await waitForHealth({
        attempt: (ms) => fetchHealth(ms),
        cancelled: () => cancelled,
      });
      if (cancelled) return;
      if (health) {
        await finishBoot(health, false);
        return;
      }
      setHealthy(false);
      setFolderGate(true);
      setBooting(false);
      // The page is shown without the server; its health is asked for again
      // until it answers, and the boot is then finished.
      for (;;) {
        await new Promise((resolve) => setTimeout(resolve, bootRecoveryDelayMs));
        if (cancelled) return;
        try {
          const back = await fetchHealth(bootRecoveryTimeoutMs);
          if (cancelled) return;
          await finishBoot(back, true);
          return;
        } catch {
          // Still away: asked again after the delay.
        }
      }
    })();
    return () => {
      cancelled = true;
      stopTracking();
    };
    // The boot runs once, when the root is first shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, at the first draw
  }, []);

  // Restore at start: the start route's session when listed, else the newest.
  // Remote machines' lists never hold this up, except, for a bounded time,
  // when the start route names a session that this computer does not list.
  const restoreAtStart = async (cancelled: () => boolean) => {
    let listed = lists.snapshot().sessions;
    if (
      initialSessionId &&
      !listed.some((s) => s.session_id === initialSessionId) &&
      lists.snapshot().machines.length > 0
    ) {
      await lists.waitForSession(initialSessionId, restoreWaitForMachinesMs);
      if (cancelled()) return;
      listed = lists.snapshot().sessions;
    }
    const chosen = chooseRestoreSession(listed, initialSessionId);
    if (chosen) {
      setRestoring(true);
      const onMachine = typeof chosen.machine === 'string' ? chosen.machine : null;
      if (chosen.agent) setAgent(chosen.agent);
      if (chosen.workspace) {
        setWorkspace(chosen.workspace);
        setBranch(null);
      }
      showSession(chosen.session_id, onMachine);
      await controllerRef.current.loadMessages(chosen.session_id);
      if (cancelled()) return;
      setRestoring(false);
    }
    setFolderGate(false);
  };

  // ---- splash ----
  // The Markdown renderer is a chunk of its own. It is fetched while the boot
  // waits for the server, and the first view is not drawn before it is in (or
  // has failed to come), so that restored messages never flash as raw text.
  const [markdownIn, setMarkdownIn] = useState(false);
  useEffect(() => {
    let current = true;
    const settle = () => {
      if (current) setMarkdownIn(true);
    };
    loadMarkdownEngine().then(settle, settle);
    return () => {
      current = false;
    };
  }, []);
  useEffect(() => {
    if (!bootDone || splashDone || !markdownIn) return;
    if (controller.state.connected || folderGate) {
      setSplashDone(true);
      return;
    }
    const timer = setTimeout(() => setSplashDone(true), splashAfterBootMs);
    return () => clearTimeout(timer);
  }, [bootDone, splashDone, markdownIn, controller.state.connected, folderGate]);

  const showApp = bootDone && splashDone && !unauthorized;
  // The desktop tests and the start-up benchmark wait for this mark: the
  // health answer has come and the first view has been drawn.
  useEffect(() => {
    if (!showApp) return;
    const frame = requestAnimationFrame(() => {
      document.documentElement.dataset.booted = healthy ? 'connected' : 'failed';
      if (healthy) {
        try {
          performance.mark('tavrel:booted');
        } catch {
          // Marks are a measurement aid only.
        }
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [showApp, healthy]);

  // ---- views and settings tabs ----
  const openSettingsTab = useCallback((tab = 'appearance') => {
    if (tab === 'tools' || tab === 'translation') {
      setToolsPage(tab === 'tools' ? 'menu' : 'translation');
      setView('tools');
      return;
    }
    setSettingsTab(tab);
    setView('settings');
  }, []);
  const openSettingsTabRef = useRef(openSettingsTab);
  openSettingsTabRef.current = openSettingsTab;
  const openView = useCallback(
    (next: string) => {
      if (next === 'settings') openSettingsTab();
      else setView(next as View);
    },
    [openSettingsTab],
  );
  useEffect(() => {
    if (view !== 'scheduled') setRoutineToOpen(null);
  }, [view]);

  // While the session view shows, the address names the session and the
  // agent remembers it as its last one.
  // While a boot that found no server waits for it, the address keeps the
  // session it named, to be restored when the server is back.
  useEffect(() => {
    if (view !== 'session' || !bootDone || healthy === false) return;
    setSessionRoute(sessionId);
    saveLastSession(agent, sessionId, workspace);
  }, [view, bootDone, healthy, agent, sessionId, workspace]);

  // ---- navigation ----
  // Opens a listed session. The caller that knows the session's machine
  // passes it (null = this computer): ids are unique only per computer.
  const offlineOnly = useCallback(
    (name: string) => {
      const c = controllerRef.current;
      c.showHistory(
        [{ kind: 'notice', tone: 'info', text: t('misc.app.offline_explainer', { name }) }],
        c.usageFromHistory([]),
      );
    },
    [t],
  );
  const openSession = useCallback(
    (
      id: string,
      folder?: string | null,
      givenAgent?: string | null,
      givenMachine?: string | null,
    ) => {
      setView('session');
      if (
        id === live.current.sessionId &&
        (givenMachine === undefined || givenMachine === live.current.machine)
      )
        return;
      const target = givenAgent || live.current.agent;
      if (givenAgent) setAgent(givenAgent);
      setFolderChosen(false);
      setTemporary(false);
      if (!requires(target)) setFolderGate(false);
      if (folder && folder !== live.current.workspace) {
        setWorkspace(folder);
        setBranch(null);
      }
      const record =
        givenMachine === undefined
          ? live.current.sessions.find((s) => s.session_id === id)
          : live.current.sessions.find((s) => isSession(s, id, givenMachine));
      const onMachine =
        givenMachine !== undefined
          ? givenMachine
          : ((typeof record?.machine === 'string' ? record.machine : null) ??
            getSessionMachine(id));
      showSession(id, onMachine);
      if (record?.machine_offline) {
        const name = record.machine_name || t('misc.app.this_machine');
        void fetchSessionMessages(id, onMachine).then(
          (messages) => {
            if (live.current.sessionId !== id) return;
            const c = controllerRef.current;
            if (messages.length > 0)
              c.showHistory(
                [
                  ...c.historyToTranscript(messages),
                  { kind: 'notice', tone: 'info', text: t('misc.app.offline_readonly', { name }) },
                ],
                c.usageFromHistory(messages),
              );
            else offlineOnly(name);
          },
          () => {
            if (live.current.sessionId === id) offlineOnly(name);
          },
        );
      } else void controllerRef.current.loadMessages(id);
    },
    [requires, showSession, offlineOnly, t],
  );

  const newSession = useCallback(
    (givenAgent?: string, onMachine: string | null = null) => {
      setView('session');
      const current = live.current;
      const target = givenAgent || current.agent;
      let folder = current.workspace;
      if (target !== current.agent) {
        setAgent(target);
        if (requires(target)) folder = null;
        setFolderGate(false);
      }
      if (!requires(target) || current.temporary) folder = null;
      setWorkspace(folder);
      if (folder !== current.workspace || folder === null) setBranch(null);
      setFolderChosen(false);
      setTemporary(false);
      showSession(newSessionId(), onMachine);
    },
    [requires, showSession],
  );

  const switchAgent = useCallback(
    async (target: string) => {
      setView('session');
      const current = live.current;
      if (target === current.agent) return;
      setFolderChosen(false);
      saveLastSession(current.agent, current.sessionId, current.workspace);
      const known = current.sessions.length
        ? current.sessions
        : await fetchSessions().catch(() => [] as Session[]);
      const recent = current.recentWorkspaces.length
        ? current.recentWorkspaces
        : await fetchRecentWorkspaces().catch(() => [] as Workspace[]);
      const last = lastSessionFor(target, known);
      setAgent(target);
      const targetNeeds = requires(target);
      const carried = requires(current.agent) && !current.temporary ? current.workspace : null;
      const folder = last
        ? last.workspace || (targetNeeds ? (defaultWorkspace(carried, recent) ?? '') : '')
        : targetNeeds
          ? (defaultWorkspace(carried, recent) ?? '')
          : '';
      if (folder) {
        if (folder !== current.workspace) {
          setWorkspace(folder);
          setBranch(null);
        }
      } else {
        setWorkspace(null);
        setBranch(null);
      }
      setTemporary(false);
      setFolderGate(targetNeeds && !folder);
      if (last) {
        const record = known.find((s) => s.session_id === last.sessionId);
        const onMachine =
          (typeof record?.machine === 'string' ? record.machine : null) ??
          getSessionMachine(last.sessionId);
        showSession(last.sessionId, onMachine);
        void controllerRef.current.loadMessages(last.sessionId);
      } else {
        const id = newSessionId();
        showSession(id, null);
        saveLastSession(target, id, folder);
      }
    },
    [requires, showSession],
  );

  // The agent tabs: one switch at a time, after making sure the persona is on.
  const switchFromTabs = useCallback(
    async (target: string) => {
      if (switching) return;
      setSwitching(true);
      setSwitchError(false);
      try {
        const list = await ensurePersonaEnabled(target, live.current.personas);
        setPersonas(list as PersonaRecord[]);
        live.current.personas = list as PersonaRecord[];
        await switchAgent(target);
      } catch {
        setSwitchError(true);
      } finally {
        setSwitching(false);
      }
    },
    [switching, switchAgent],
  );

  // An agent whose persona was turned off gives way to the Work agent.
  useEffect(() => {
    const persona = personaOf(agent, personas);
    if (persona && persona.enabled === false) void switchAgent('trelvin');
  }, [agent, personas, switchAgent]);

  const pickPersona = (id: string) => {
    if (id === agent) return;
    const keep = requires(id) && !temporary && folderChosen && Boolean(workspace);
    setAgent(id);
    if (!keep) {
      setWorkspace(null);
      setBranch(null);
    }
    setTemporary(false);
    setFolderGate(false);
    showSession(newSessionId(), machine);
  };
  const pickSetupFolder = (path: string, gitBranch: string | null) => {
    setWorkspace(path);
    setBranch(gitBranch);
    setFolderChosen(true);
    setTemporary(false);
    showSession(newSessionId(), machine);
    void refreshLists();
  };
  const chooseGateFolder = (path: string, gitBranch: string | null) => {
    setWorkspace(path);
    setBranch(gitBranch);
    setFolderGate(false);
    setCreateMode(false);
    showSession(newSessionId(), machine);
    void refreshLists();
  };
  const pendingText = (message: PendingMessage) =>
    message.skill ? `/${message.skill} ${message.text}` : message.text;
  const sendFolderPick = (path: string, gitBranch: string | null) => {
    const message = pendingSend;
    setPendingSend(null);
    if (!message) return;
    setWorkspace(path);
    setBranch(gitBranch);
    setTemporary(false);
    const id = newSessionId();
    controller.setFirstMessage(id, { ...message, model });
    showSession(id, machine);
    void refreshLists();
  };
  const sendFolderTemp = async () => {
    const message = pendingSend;
    if (!message) return;
    const id = newSessionId();
    let answer: ApiAnswer | null = null;
    try {
      answer = await createTempWorkspace(id, true, machine);
    } catch {
      answer = null;
    }
    setPendingSend(null);
    if (!answer || answer.ok !== true || typeof answer.path !== 'string' || !answer.path) {
      const error =
        typeof answer?.error === 'string' && answer.error
          ? answer.error
          : t('app.temp_folder_failed');
      controller.appendNotice('warn', error);
      controller.prefillComposer(pendingText(message), message.attachments);
      return;
    }
    setWorkspace(answer.path);
    setBranch(null);
    setTemporary(true);
    controller.setFirstMessage(id, {
      ...message,
      model,
      notice: answer.git === true ? t('app.temp_folder_created_git') : t('app.temp_folder_created'),
    });
    showSession(id, machine);
  };
  const sendFolderCancel = () => {
    const message = pendingSend;
    setPendingSend(null);
    if (message) controller.prefillComposer(pendingText(message), message.attachments);
  };

  // The row menu's writes answer the failure's text (null when the server took
  // the change), so that the sidebar can say so at the row. The list is read
  // again either way and shows what the server holds.
  const renameRow = async (session: Session, title: string): Promise<string | null> => {
    try {
      accepted(await renameSession(session.session_id, title, session.machine || null));
    } catch (reason) {
      return shownError(reason, t('sidebar.rename_failed'));
    }
    void refreshLists();
    return null;
  };
  const pinRow = async (session: Session, pinned: boolean): Promise<string | null> => {
    try {
      accepted(await updateSession(session.session_id, { pinned }, session.machine || null));
    } catch (reason) {
      void refreshLists();
      return shownError(reason, t('sidebar.pin_failed'));
    }
    void refreshLists();
    return null;
  };
  // The open session is left only when the row is that very session: the
  // same id on another computer is another session.
  const leaveIfOpen = (session: Session) => {
    if (!isSession(session, live.current.sessionId, live.current.machine)) return;
    showSession(newSessionId(), live.current.machine);
  };
  const archiveRow = async (session: Session, archived: boolean): Promise<string | null> => {
    try {
      accepted(await updateSession(session.session_id, { archived }, session.machine || null));
    } catch (reason) {
      void refreshLists();
      return shownError(reason, t('sidebar.move_failed'));
    }
    void refreshLists();
    if (archived) leaveIfOpen(session);
    return null;
  };
  // Deleting cannot be undone, so the user is asked first, with the task's name.
  const deleteRow = async (session: Session): Promise<string | null> => {
    const name = session.title ? session.title : t('dazaze.untitled');
    if (!window.confirm(t('sidebar.delete_confirm', { title: name }))) return null;
    try {
      accepted(await deleteSession(session.session_id, session.machine || null));
    } catch (reason) {
      void refreshLists();
      return shownError(reason, t('sidebar.delete_failed'));
    }
    void refreshLists();
    leaveIfOpen(session);
    return null;
  };

  const openRun = (
    id: string,
    folder: string | null,
    givenAgent: string | null,
    task: { id: string; title: string | null } | null,
  ) => {
    setRunTask(task);
    setView('session');
    setFolderGate(false);
    openSession(id, folder, givenAgent);
  };
  // Fails when the server refused or did not answer, so that the routine's
  // page can say so where "Run now" was pressed.
  const runNow = async (routineId: string, title: string) => {
    const answer: ApiAnswer = accepted(await runAutomation(routineId));
    if (answer.ok !== true || typeof answer.session_id !== 'string') throw new ApiError('');
    const prompt = typeof answer.prompt === 'string' ? answer.prompt : '';
    controller.setFirstMessage(answer.session_id, { text: prompt, attachments: [], model: null });
    controller.setRoutineRun({
      taskId: routineId,
      runId: String(answer.run_id ?? ''),
      sessionId: answer.session_id,
    });
    openRun(
      answer.session_id,
      typeof answer.workspace === 'string' ? answer.workspace : null,
      typeof answer.agent === 'string' ? answer.agent : null,
      { id: routineId, title: title || '' },
    );
  };

  // ---- model choice ----
  const {
    persona,
    machineSettings,
    wanted,
    available,
    unavailable,
    selectModel,
    modelReady,
    labels,
  } = useModelChoice({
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

  // ---- rail, artifacts, sidebar ----
  const railActive = view === 'session' && agent !== 'chat' && !railHidden;
  useEffect(() => {
    if (view !== 'session' || agent !== 'trelvin' || !bootDone) {
      setArtifactCount(0);
      return;
    }
    let alive = true;
    fetchArtifacts(sessionId).then(
      (list) => alive && setArtifactCount(list.length),
      () => alive && setArtifactCount(0),
    );
    return () => {
      alive = false;
    };
  }, [view, agent, sessionId, bootDone, controller.refreshKey]);
  // While the rail shows a file or the team view, the side navigation folds
  // away to make room, and comes back as it was once the rail closes them.
  const navBeforePreview = useRef<boolean | null>(null);
  const onRailPreview = useCallback((open: boolean) => {
    if (open) {
      setSidebarCollapsed((collapsed) => {
        navBeforePreview.current = collapsed;
        return true;
      });
    } else if (navBeforePreview.current !== null) {
      const restored = navBeforePreview.current;
      navBeforePreview.current = null;
      setSidebarCollapsed(restored);
    }
  }, []);
  const setRail = (hidden: boolean) => {
    setRailHidden(hidden);
    writeRailHidden(hidden);
  };
  // The team view of the open session, and where it was asked to open; each
  // opening gets a new key so that the view starts again from that place.
  const [teamOpen, setTeamOpen] = useState<{
    key: number;
    item?: number | null;
    workerId?: string | null;
    filter?: WorkerFilter | null;
  } | null>(null);
  const openTeam = (at: {
    item?: number | null;
    workerId?: string | null;
    filter?: WorkerFilter | null;
  }) => {
    setRail(false);
    setTeamOpen((previous) => ({ key: (previous?.key ?? 0) + 1, ...at }));
  };
  useEffect(() => setTeamOpen(null), [sessionId]);
  // The team chat beside the lead session, shown where the team view shows.
  const [teamChatOpen, setTeamChatOpen] = useState(false);
  useEffect(() => setTeamChatOpen(false), [sessionId]);
  const toggleSidebar = useCallback(() => {
    setSidebarCollapsed((collapsed) => {
      writeNavCollapsed(!collapsed);
      return !collapsed;
    });
    setPeek(false);
  }, []);

  // ---- keys and page events ----
  useRootEvents({
    toggleSidebar,
    openSettings: openSettingsTab,
    unauthorized: () => setUnauthorized(true),
    openOnboarding: () => setWelcomeOpen(true),
    showRail: () => setRail(false),
    openTask: (detail) => {
      if (detail?.sessionId !== sessionId) return;
      setRail(false);
      if (typeof detail.id === 'number') {
        const item = detail.id;
        setTeamOpen((previous) => ({ key: (previous?.key ?? 0) + 1, item }));
      }
    },
  });

  // The automation toast, from the server-wide events socket.
  const { toast, setToast, closeToast } = useAutomationToast();

  // A remote machine that comes back: its session reloads and reconnects.
  const wasOffline = useRef(machineOffline);
  useEffect(() => {
    if (wasOffline.current && !machineOffline && machine) {
      void controllerRef.current.loadMessages(sessionId);
      setReconnectKey((k) => k + 1);
    }
    wasOffline.current = machineOffline;
  }, [machineOffline, machine, sessionId]);

  // ---- the welcome ----
  const welcomeDone = async (choice: WelcomeChoice) => {
    setWelcomeOpen(false);
    try {
      const health = await fetchHealth();
      if (typeof health.model === 'string' && health.model) setModel(health.model);
    } catch {
      // The model stays.
    }
    void refreshSettings();
    if (choice === 'models') openSettingsTab('models');
    else if (choice === 'connections') openSettingsTab('machines');
  };

  // Opening another view, another part of the settings (preferences, phone
  // & computers, connected apps) or a session from the list moves the focus
  // to the new view's heading.
  const [pickedSession, setPickedSession] = useState(0);
  const settingsPlace =
    settingsTab === 'machines' || settingsTab === 'connectors' ? settingsTab : 'preferences';
  useViewHeadingFocus(
    `${view}|${view === 'settings' ? settingsPlace : ''}|${view === 'tools' ? toolsPage : ''}|${pickedSession}`,
    bootDone,
  );

  // ---- rendering ----
  const rootClass = [
    'dazaze-root',
    variant.overlay && 'titlebar-overlay',
    variant.macos26 && 'macos-26',
  ]
    .filter(Boolean)
    .join(' ');
  const imitation = variant.imitationButtons ? (
    <div className="dazaze-imitation-buttons" aria-hidden="true">
      <span />
      <span />
      <span />
    </div>
  ) : null;

  // Callbacks handed to the session view, the inbox and the rail keep their
  // identity across renders of the root, so their rows stay drawn.
  // A fault shown in a view clears when the user goes to another place.
  const faultKey = `${view}:${settingsTab}:${machine ?? ''}:${sessionId}`;
  const stable = useStableCallbacks({
    openConnectors: () => openSettingsTab('connectors'),
    // Home is a new session of the current agent on this computer.
    goHome: () => newSession(undefined, null),
    openSandboxSettings: () => openSettingsTab('sandbox'),
    openMemory: () => openSettingsTab('memory'),
    pickModel: () => setModelPickerOpen(true),
    configureVoice: () => setVoiceOpen(true),
    backToRuns: () => {
      setRoutineToOpen(runTask?.id ?? null);
      setView('scheduled');
    },
    openSessionFrom: (
      id: string,
      folder?: string | null,
      itemAgent?: string | null,
      onMachine?: string | null,
    ) => openSession(id, folder, itemAgent, onMachine),
    setSandbox: (next: Parameters<typeof controller.setSandbox>[0]) => controller.setSandbox(next),
    openTeamChat: () => {
      setRail(false);
      setTeamOpen(null);
      setTeamChatOpen(true);
    },
    openTeamView: () => openTeam({}),
    showWorkers: (filter: WorkerFilter | null) => openTeam({ filter }),
    showWorker: (worker: { session_id?: unknown }) =>
      openTeam({
        workerId: typeof worker.session_id === 'string' ? worker.session_id : null,
      }),
    openBoardItem: (item: number) => openTeam({ item }),
  });

  // The hosted sign-in stopped without a token: nothing works until the user
  // signs in again, so that is all the page offers.
  const hostedProblem = hostedSignInProblem();
  if (hostedProblem)
    return (
      <div className={rootClass}>
        <WindowButtons />
        <HostedSignInCard problem={hostedProblem} onSignInAgain={signInAgain} />
      </div>
    );
  if (unauthorized)
    return (
      <div className={rootClass}>
        <WindowButtons />
        <UnauthorizedCard />
      </div>
    );
  if (!bootDone || !splashDone)
    return (
      <div className={rootClass}>
        <WindowButtons />
        {imitation}
        <BootScreen restoring={restoring} overlay={variant.overlay} />
      </div>
    );

  const inList = sessionRecord !== null;
  const title = inList && sessionRecord?.title ? sessionRecord.title : t('sidebar.new_session');
  const personaName = typeof persona?.name === 'string' ? persona.name : null;
  const tooltipParts = [agentDisplayName(personaName, agent), modelLabel(model, labels)];
  if (needsFolder && workspace)
    tooltipParts.push(temporary ? t('root.temporary_space') : baseName(workspace));
  const titleTooltip =
    controller.state.items.length > 0 ? `${title}\n${tooltipParts.join(' · ')}` : undefined;
  const team = sessionRecord?.team;
  const leadId = team?.role === 'worker' ? team.lead_session : undefined;
  const lead = leadId
    ? {
        // A team lives on one computer: the lead is on the worker's machine.
        available: sessions.some((s) => isSession(s, leadId, machine)),
        onOpen: () => {
          const record = sessions.find((s) => isSession(s, leadId, machine));
          openSession(leadId, record?.workspace ?? null, record?.agent ?? null, machine);
        },
      }
    : null;
  const teamWorkers = sessions.filter(
    (s) =>
      s.team?.role === 'worker' &&
      s.team.lead_session === sessionId &&
      (s.machine || null) === machine,
  );
  const leadsTeam = teamWorkers.length > 0;
  const teamView =
    view === 'session' && teamOpen ? (
      <TeamView
        summary={controller.teamSummary}
        board={controller.board}
        initialItem={teamOpen.item ?? null}
        initialWorkerId={teamOpen.workerId ?? null}
        initialWorkerFilter={teamOpen.filter ?? null}
        openKey={teamOpen.key}
        sessionId={sessionId}
        sessions={sessions}
        machine={machine}
        machineName={sessionRecord?.machine_name ?? null}
        onOpenFullSession={(id) => {
          const record = sessions.find((s) => isSession(s, id, machine));
          openSession(id, record?.workspace ?? null, record?.agent ?? null, machine);
        }}
        onClose={() => setTeamOpen(null)}
        onRefresh={controller.bumpRefresh}
      />
    ) : undefined;
  const leadTeam = sessionRecord?.team?.role === 'lead' ? sessionRecord.team : null;
  const teamId = leadTeam?.team_id ?? teamWorkers[0]?.team?.team_id ?? null;
  const teamChat =
    view === 'session' && teamChatOpen && teamId ? (
      <TeamChat teamId={teamId} sessionId={sessionId} onClose={() => setTeamChatOpen(false)} />
    ) : undefined;
  const toolNames = controller.state.items.flatMap((item) =>
    item.kind === 'tool' ? [item.name] : [],
  );
  const showSidebar = !sidebarCollapsed || peek;
  const searchPersonas = personas
    ? personas.map((p) => ({
        id: String(p.id),
        name: typeof p.name === 'string' ? p.name : null,
        requires_folder: p.requires_folder === true,
      }))
    : null;

  const sidebar = (
    <Sidebar
      sessions={sessions}
      sessionsUnread={sessionsUnread}
      activeSessionId={sessionId}
      settingsOpen={view === 'settings'}
      agent={agent}
      active={{
        routines: view === 'scheduled',
        inbox: view === 'inbox',
        tools: view === 'tools',
        devices: view === 'settings' && settingsTab === 'machines',
        apps: view === 'settings' && settingsTab === 'connectors',
        preferences:
          view === 'settings' && settingsTab !== 'machines' && settingsTab !== 'connectors',
      }}
      onNewSession={(id) => newSession(id)}
      activeMachine={machine}
      onSelectSession={(id, folder, sessionAgent, onMachine) => {
        setPickedSession((n) => n + 1);
        openSession(id, folder, sessionAgent, onMachine);
      }}
      onRename={renameRow}
      onPin={pinRow}
      onArchive={archiveRow}
      onDelete={deleteRow}
      onOpenRoutines={() => setView('scheduled')}
      onOpenInbox={() => setView('inbox')}
      onOpenTools={() => openSettingsTab('tools')}
      onOpenDevices={() => openSettingsTab('machines')}
      onOpenApps={() => openSettingsTab('connectors')}
      onOpenPreferences={() => openSettingsTab('appearance')}
      onCollapse={toggleSidebar}
      onPointerLeave={() => setPeek(false)}
    />
  );

  let main: React.ReactNode;
  if (view === 'tools')
    main = (
      <ToolsWorkspace
        page={toolsPage}
        onPage={setToolsPage}
        onSettings={openSettingsTab}
        onOpenView={openView}
      />
    );
  else if (view === 'scheduled')
    main = (
      <RoutinesPage
        initialOpenId={routineToOpen}
        onRunNow={(id, routineTitle) => runNow(id, routineTitle)}
        onOpenRun={(run, runWorkspace, runAgent, task) =>
          openRun(run, runWorkspace, runAgent, task)
        }
      />
    );
  else if (view === 'settings')
    main = (
      <SettingsPage
        key={settingsTab}
        initialTab={settingsTab}
        onModelSelected={(next) => {
          selectModel(next);
          void refreshSettings();
        }}
        onBack={() => setView('session')}
        onSandboxProviderChanged={(ids) => {
          if (ids.includes(sessionId)) setReconnectKey((k) => k + 1);
        }}
        onOpenPersona={(id, onMachine) => {
          setPersonaView({ id, fromSettings: true, machine: onMachine });
          setView('persona');
        }}
        onAskWorker={(onMachine) => {
          newSession(undefined, onMachine);
          controller.prefillComposer(t('misc.app.memory_prefill'));
        }}
        onCreateSkill={(description, onMachine) => {
          newSession(undefined, onMachine);
          controller.prefillComposer(
            description
              ? t('app.build_skill_prefill', { description })
              : t('app.build_skill_prefill_empty'),
          );
        }}
      />
    );
  else if (view === 'audit') main = <AuditLogPage />;
  else if (view === 'inbox')
    main = (
      <InboxPage onOpenSession={stable.openSessionFrom} onManageApps={stable.openConnectors} />
    );
  else if (view === 'persona')
    main = (
      <PersonaDetail
        machine={
          personaView.machine
            ? (machineList.find((m) => m.id === personaView.machine) ?? { id: personaView.machine })
            : null
        }
        personaId={personaView.id ?? agent}
        onBack={() => (personaView.fromSettings ? openSettingsTab('personas') : setView('session'))}
        onOpenIntegrations={() => openSettingsTab('connectors')}
      />
    );
  else
    main = (
      <SessionMain
        controller={controller}
        teamSlot={
          leadsTeam && controller.teamSummary ? (
            <TeamQuickLook
              summary={controller.teamSummary}
              machine={sessionRecord?.machine_name ?? null}
              onOpen={(item) => openTeam({ item: item ?? null })}
            />
          ) : undefined
        }
        sessionId={sessionId}
        agent={agent}
        workspace={workspace}
        machine={machine}
        machineOffline={machineOffline}
        awaitingFolder={needsFolder && !workspace}
        bootDone={bootDone}
        cloudMode={cloudMode}
        hideReasoning={settings.hideReasoning}
        models={{
          model,
          models: wanted.length > 0 ? wanted : available,
          unavailableModels: unavailable,
          wantedModels: wanted,
          modelLabels: labels,
          modelConfig: machine
            ? objectOr<Record<string, unknown>>(machineSettings?.model_config, {})
            : settings.config,
          modelReady,
          contextWindow: settings.contextWindows[model],
          contextBar: settings.contextBar,
        }}
        runTask={runTask}
        followsLead={team?.role === 'worker'}
        sleeping={
          sessionRecord?.liveness === 'sleeping' ? { until: sessionRecord.sleeping_until } : null
        }
        leadsTeam={leadsTeam}
        homeDesk={
          <HomeDesk
            sessionId={sessionId}
            onOpenSessionSettings={() => {
              setRail(false);
              setAccessKey((k) => k + 1);
            }}
            onPrefill={(text) => controller.prefillComposer(text)}
          />
        }
        setupRow={
          personas ? (
            <SessionSetupRow
              personas={personas}
              agent={agent}
              showFolder={needsFolder && !cloudMode}
              folderName={
                workspace ? (temporary ? t('root.temporary_space') : baseName(workspace)) : null
              }
              machines={machineList}
              machine={machine}
              cloud={cloudMode}
              onPickMachine={(id) => newSession(agent, id)}
              onPickFernwick={pickPersona}
              onPickFolder={pickSetupFolder}
              onManage={() => openSettingsTab('personas')}
              onImport={() => {
                openSettingsTab('personas');
                setTimeout(() => window.dispatchEvent(new Event('zel-focus-import')), 250);
              }}
            />
          ) : null
        }
        onBackToRuns={stable.backToRuns}
        onOpenConnectors={stable.openConnectors}
        onPickModel={stable.pickModel}
        onConfigureVoiceInput={stable.configureVoice}
        onOpenMemory={stable.openMemory}
        onModelChange={selectModel}
      />
    );

  return (
    <div className={rootClass}>
      {view === 'session' && !controller.unopenable && <SkipToComposer />}
      <WindowButtons />
      {imitation}
      <div
        className={`dazaze-app${sidebarCollapsed ? ' sidebar-collapsed' : ''}${peek ? ' sidebar-peek' : ''}`}
        data-testid="app"
      >
        {showSidebar && <div className="dazaze-sidebar-slot">{sidebar}</div>}
        {sidebarCollapsed && !peek && (
          <div
            className="dazaze-peek-zone"
            onPointerEnter={() => setPeek(true)}
            aria-hidden="true"
          />
        )}
        <main className="dazaze-main">
          {view === 'session' ? (
            <TopBar
              sidebarCollapsed={sidebarCollapsed}
              agent={agent}
              switching={switching}
              switchError={switchError}
              sandboxSlot={
                <SandboxChip
                  info={controller.state.sandbox}
                  onOpenSettings={() => openSettingsTab('sandbox')}
                />
              }
              onSwitchAgent={(next) => void switchFromTabs(next)}
              onShowSidebar={toggleSidebar}
              onNewSession={() => newSession()}
              onSearch={() => setSearchOpen(true)}
              lead={lead}
              title={title}
              titleDim={!inList}
              titleTooltip={titleTooltip}
              titleHeading={
                !(agent === 'trelvin' && !controller.unopenable && sessionIsEmpty(controller.state))
              }
              showRailToggle={agent !== 'chat'}
              railHidden={railHidden}
              onToggleRail={() => setRail(!railHidden)}
              artifactCount={artifactCount}
            />
          ) : (
            sidebarCollapsed &&
            !peek && (
              <div className="main-topbar" onPointerDown={handleTopBarPointerDown}>
                <button
                  type="button"
                  className="ocean-icon-button"
                  title={t('topbar.show_sidebar')}
                  aria-label={t('topbar.show_sidebar_short')}
                  onClick={toggleSidebar}
                >
                  ☰
                </button>
              </div>
            )
          )}
          <div className="dazaze-main-body">
            <div className="dazaze-main-view">
              <ViewFault place="view" resetKey={faultKey} onHome={stable.goHome}>
                <Suspense fallback={null}>{main}</Suspense>
              </ViewFault>
            </div>
            {view === 'session' && (
              <ViewFault place="rail" resetKey={faultKey} onHome={stable.goHome}>
                <Suspense fallback={null}>
                  <RightRail
                    active={railActive}
                    sessionId={sessionId}
                    refreshKey={controller.refreshKey}
                    toolNames={toolNames}
                    todo={controller.state.todos}
                    running={controller.state.running}
                    onPreviewChange={onRailPreview}
                    personaId={persona?.id ? String(persona.id) : null}
                    projectScoped={needsFolder}
                    workspace={workspace}
                    branch={branch}
                    scratchPrimary={temporary}
                    onOpenIntegrations={stable.openConnectors}
                    sandbox={controller.state.sandbox}
                    onSandbox={stable.setSandbox}
                    onOpenSandboxSettings={stable.openSandboxSettings}
                    openAccessKey={accessKey}
                    board={controller.board}
                    isLead={leadsTeam}
                    teamMembers={teamWorkers}
                    teamSummary={controller.teamSummary}
                    teamUsage={
                      leadsTeam ? addWorkerUsage(controller.state.usage, teamWorkers) : null
                    }
                    teamView={teamView ?? teamChat}
                    teamChatEnabled={leadTeam?.chat_enabled === true}
                    teamChatUnread={leadTeam?.chat_unread ?? 0}
                    onOpenTeamChat={stable.openTeamChat}
                    onOpenTeamView={stable.openTeamView}
                    onShowWorkers={stable.showWorkers}
                    onShowWorker={stable.showWorker}
                    onExpandBoard={stable.openTeamView}
                    onOpenBoardItem={stable.openBoardItem}
                  />
                </Suspense>
              </ViewFault>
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
            if (shown.sessionId) openSession(shown.sessionId, shown.workspace, shown.agent);
          }}
        />
      )}
      {welcomeOpen && <WelcomeDialog onDone={(choice) => void welcomeDone(choice)} />}
      <Suspense fallback={null}>
        {modelPickerOpen && (
          <ModelPickerDialog
            onSelected={(next) => {
              selectModel(next);
              void refreshSettings();
              setModelPickerOpen(false);
            }}
            onClose={() => setModelPickerOpen(false)}
          />
        )}
        {voiceOpen && <VoiceSettingsDialog onClose={() => setVoiceOpen(false)} />}
      </Suspense>
      {searchOpen && (
        <SearchDialog
          sessions={sessions}
          personas={searchPersonas}
          onSelect={(id, folder, sessionAgent, onMachine) => {
            setPickedSession((n) => n + 1);
            openSession(id, folder, sessionAgent, onMachine);
          }}
          onClose={() => setSearchOpen(false)}
        />
      )}
      {trustRequest && view === 'session' && (
        <WorkspaceTrustDialog request={trustRequest} onClose={() => setTrustRequest(null)} />
      )}
      {view === 'session' && folderGate && needsFolder && (
        <FolderGate
          create={createMode}
          onChoose={chooseGateFolder}
          onCancel={() => {
            setFolderGate(false);
            setCreateMode(false);
          }}
        />
      )}
      {view === 'session' && pendingSend && (
        <SendFolderDialog
          fernwickName={agentDisplayName(personaName, agent)}
          machine={machine ? (machineList.find((m) => m.id === machine) ?? { id: machine }) : null}
          onPick={sendFolderPick}
          onTemp={() => void sendFolderTemp()}
          onCancel={sendFolderCancel}
        />
      )}
    </div>
  );
}

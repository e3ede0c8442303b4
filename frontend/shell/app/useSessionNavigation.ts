// Where the page is: the full-page view, the settings tab and tools page,
// and the open session — its agent, machine and folder — with every way of
// going somewhere else: opening a listed session, a new one, another agent,
// a persona or folder from the set-up row, a routine's run, a settings tab.
// The actions are stable callbacks that act on the newest state, so the
// views they are handed to never draw again for them; an answer that comes
// after an await asks `showsSession` whether its session is still the one
// shown.
import { useEffect, useRef, useState, type MutableRefObject } from 'react';
import { useTranslation } from 'react-i18next';
import {
  ApiError,
  accepted,
  fetchRecentWorkspaces,
  fetchSessionMessages,
  fetchSessions,
  getSessionMachine,
  runAutomation,
  type ApiAnswer,
  type Session,
  type Workspace,
} from '../api';
import { ensurePersonaEnabled } from '../agents';
import { initialSessionId, initialSessionMachine, setSessionRoute } from '../routes';
import {
  agentRequiresFolder,
  chooseRestoreSession,
  defaultWorkspace,
  lastSessionFor,
  newSessionId,
  personaOf,
  saveLastSession,
  type PersonaRecord,
  type SessionController,
} from '../session';
import { useStableCallbacks } from '../useStableCallbacks';
import { isSession, type RootLists } from './useRootLists';

export type View = 'session' | 'settings' | 'tools' | 'scheduled' | 'audit' | 'inbox' | 'persona';

export const restoreWaitForMachinesMs = 3000;

// The fernwick page shows, and the machine it lives on (null: this computer).
export interface PersonaPlace {
  id: string | null;
  fromSettings: boolean;
  machine?: string | null;
}

export interface NavigationInputs {
  lists: Pick<
    RootLists,
    'lists' | 'sessions' | 'recentWorkspaces' | 'personas' | 'setPersonas' | 'refreshLists'
  >;
  // The session controller as it is now (set by the root once it made it).
  controllerRef: MutableRefObject<SessionController | null>;
}

export function useSessionNavigation({ lists, controllerRef }: NavigationInputs) {
  const { t } = useTranslation();
  const { sessions, recentWorkspaces, personas, setPersonas, refreshLists } = lists;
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
  const [runTask, setRunTask] = useState<{ id: string; title: string | null } | null>(null);
  const [routineToOpen, setRoutineToOpen] = useState<string | null>(null);
  const [personaView, setPersonaView] = useState<PersonaPlace>({ id: null, fromSettings: false });
  const [switching, setSwitching] = useState(false);
  const [switchError, setSwitchError] = useState(false);
  // Raised to make the session socket connect again.
  const [reconnectKey, setReconnectKey] = useState(0);

  const controller = () => controllerRef.current!;
  const requires = (id: string, known: PersonaRecord[] | null = personas) =>
    agentRequiresFolder(id, known);
  const needsFolder = requires(agent);
  const sessionRecord = sessions.find((s) => isSession(s, sessionId, machine)) ?? null;
  const machineOffline = Boolean(machine && sessionRecord?.machine_offline === true);

  const offlineOnly = (name: string) => {
    const c = controller();
    c.showHistory(
      [{ kind: 'notice', tone: 'info', text: t('misc.app.offline_explainer', { name }) }],
      c.usageFromHistory([]),
    );
  };

  const go = useStableCallbacks({
    // Whether the page still shows this session, for an answer that arrives
    // after an await.
    showsSession: (id: string) => id === sessionId,
    // Whether the user is still where the page started (the session view of
    // the fresh session it opened with): a boot that finishes after an
    // outage follows the start route only then.
    atStartPlace: () => view === 'session' && sessionId === startSessionId.current,

    // Opens the state of another session (emptied) and makes it current.
    showSession: (id: string, onMachine: string | null) => {
      controller().beginSession(id, onMachine);
      setMachine(onMachine);
      setSessionId(id);
    },

    openSettingsTab: (tab = 'appearance') => {
      if (tab === 'tools' || tab === 'translation') {
        setToolsPage(tab === 'tools' ? 'menu' : 'translation');
        setView('tools');
        return;
      }
      setSettingsTab(tab);
      setView('settings');
    },
    openTools: (page: string) => {
      setToolsPage(page);
      setView('tools');
    },
    openView: (next: string) => {
      if (next === 'settings') go.openSettingsTab();
      else setView(next as View);
    },
    openPersona: (place: PersonaPlace) => {
      setPersonaView(place);
      setView('persona');
    },
    backToRuns: () => {
      setRoutineToOpen(runTask?.id ?? null);
      setView('scheduled');
    },

    // Opens a listed session. The caller that knows the session's machine
    // passes it (null = this computer): ids are unique only per computer.
    openSession: (
      id: string,
      folder?: string | null,
      givenAgent?: string | null,
      givenMachine?: string | null,
    ) => {
      setView('session');
      if (id === sessionId && (givenMachine === undefined || givenMachine === machine)) return;
      const target = givenAgent || agent;
      if (givenAgent) setAgent(givenAgent);
      setFolderChosen(false);
      setTemporary(false);
      if (!requires(target)) setFolderGate(false);
      if (folder && folder !== workspace) {
        setWorkspace(folder);
        setBranch(null);
      }
      const record =
        givenMachine === undefined
          ? sessions.find((s) => s.session_id === id)
          : sessions.find((s) => isSession(s, id, givenMachine));
      const onMachine =
        givenMachine !== undefined
          ? givenMachine
          : ((typeof record?.machine === 'string' ? record.machine : null) ??
            getSessionMachine(id));
      go.showSession(id, onMachine);
      if (record?.machine_offline) {
        const name = record.machine_name || t('misc.app.this_machine');
        void fetchSessionMessages(id, onMachine).then(
          (messages) => {
            if (!go.showsSession(id)) return;
            const c = controller();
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
            if (go.showsSession(id)) offlineOnly(name);
          },
        );
      } else void controller().loadMessages(id);
    },

    newSession: (givenAgent?: string, onMachine: string | null = null) => {
      setView('session');
      const target = givenAgent || agent;
      let folder = workspace;
      if (target !== agent) {
        setAgent(target);
        if (requires(target)) folder = null;
        setFolderGate(false);
      }
      if (!requires(target) || temporary) folder = null;
      setWorkspace(folder);
      if (folder !== workspace || folder === null) setBranch(null);
      setFolderChosen(false);
      setTemporary(false);
      go.showSession(newSessionId(), onMachine);
    },

    // `known` is the persona list to decide with, when the caller has just
    // read a newer one than the page shows.
    switchAgent: async (target: string, known: PersonaRecord[] | null = personas) => {
      setView('session');
      if (target === agent) return;
      setFolderChosen(false);
      saveLastSession(agent, sessionId, workspace, undefined, undefined, machine);
      const listed = sessions.length
        ? sessions
        : await fetchSessions().catch(() => [] as Session[]);
      const recent = recentWorkspaces.length
        ? recentWorkspaces
        : await fetchRecentWorkspaces().catch(() => [] as Workspace[]);
      const last = lastSessionFor(target, listed);
      setAgent(target);
      const targetNeeds = requires(target, known);
      const carried = requires(agent, known) && !temporary ? workspace : null;
      const folder = last
        ? last.workspace || (targetNeeds ? (defaultWorkspace(carried, recent) ?? '') : '')
        : targetNeeds
          ? (defaultWorkspace(carried, recent) ?? '')
          : '';
      if (folder) {
        if (folder !== workspace) {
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
        go.showSession(last.sessionId, last.machine);
        void controller().loadMessages(last.sessionId);
      } else {
        const id = newSessionId();
        go.showSession(id, null);
        saveLastSession(target, id, folder);
      }
    },

    // The agent tabs: one switch at a time, after making sure the persona is on.
    switchFromTabs: async (target: string) => {
      if (switching) return;
      setSwitching(true);
      setSwitchError(false);
      try {
        const list = (await ensurePersonaEnabled(target, personas)) as PersonaRecord[];
        setPersonas(list);
        await go.switchAgent(target, list);
      } catch {
        setSwitchError(true);
      } finally {
        setSwitching(false);
      }
    },

    pickPersona: (id: string) => {
      if (id === agent) return;
      const keep = requires(id) && !temporary && folderChosen && Boolean(workspace);
      setAgent(id);
      if (!keep) {
        setWorkspace(null);
        setBranch(null);
      }
      setTemporary(false);
      setFolderGate(false);
      go.showSession(newSessionId(), machine);
    },
    pickSetupFolder: (path: string, gitBranch: string | null) => {
      setWorkspace(path);
      setBranch(gitBranch);
      setFolderChosen(true);
      setTemporary(false);
      go.showSession(newSessionId(), machine);
      void refreshLists();
    },
    chooseGateFolder: (path: string, gitBranch: string | null) => {
      setWorkspace(path);
      setBranch(gitBranch);
      setFolderGate(false);
      setCreateMode(false);
      go.showSession(newSessionId(), machine);
      void refreshLists();
    },
    cancelFolderGate: () => {
      setFolderGate(false);
      setCreateMode(false);
    },
    // A new session in the folder the send-folder dialog gave (made for the
    // message that waited for it); `temporary` when it is a made-up one.
    openInFolder: (id: string, path: string, gitBranch: string | null, isTemporary: boolean) => {
      setWorkspace(path);
      setBranch(gitBranch);
      setTemporary(isTemporary);
      go.showSession(id, machine);
    },

    // The open session is left only when the row is that very session: the
    // same id on another computer is another session.
    leaveIfOpen: (session: Session) => {
      if (!isSession(session, sessionId, machine)) return;
      go.showSession(newSessionId(), machine);
    },

    openRun: (
      id: string,
      folder: string | null,
      givenAgent: string | null,
      task: { id: string; title: string | null } | null,
    ) => {
      setRunTask(task);
      setView('session');
      setFolderGate(false);
      go.openSession(id, folder, givenAgent);
    },
    // Fails when the server refused or did not answer, so that the routine's
    // page can say so where "Run now" was pressed.
    runNow: async (routineId: string, title: string) => {
      const answer: ApiAnswer = accepted(await runAutomation(routineId));
      if (answer.ok !== true || typeof answer.session_id !== 'string') throw new ApiError('');
      const prompt = typeof answer.prompt === 'string' ? answer.prompt : '';
      const c = controller();
      c.setFirstMessage(answer.session_id, { text: prompt, attachments: [], model: null });
      c.setRoutineRun({
        taskId: routineId,
        runId: String(answer.run_id ?? ''),
        sessionId: answer.session_id,
      });
      go.openRun(
        answer.session_id,
        typeof answer.workspace === 'string' ? answer.workspace : null,
        typeof answer.agent === 'string' ? answer.agent : null,
        { id: routineId, title: title || '' },
      );
    },

    // Restore at start: the start route's session when listed, else the
    // newest. Remote machines' lists never hold this up, except, for a
    // bounded time, when the start route names a session that this computer
    // does not list. `restoring` is told while its messages load.
    restoreAtStart: async (cancelled: () => boolean, restoring: (on: boolean) => void) => {
      const source = lists.lists;
      let listed = source.snapshot().sessions;
      if (
        initialSessionId &&
        !listed.some(
          (s) =>
            s.session_id === initialSessionId &&
            (!initialSessionMachine || (s.machine ?? '') === initialSessionMachine),
        ) &&
        source.snapshot().machines.length > 0
      ) {
        await source.waitForSession(
          initialSessionId,
          restoreWaitForMachinesMs,
          initialSessionMachine,
        );
        if (cancelled()) return;
        listed = source.snapshot().sessions;
      }
      const chosen = chooseRestoreSession(listed, initialSessionId, initialSessionMachine);
      if (chosen) {
        restoring(true);
        const onMachine = typeof chosen.machine === 'string' ? chosen.machine : null;
        if (chosen.agent) setAgent(chosen.agent);
        if (chosen.workspace) {
          setWorkspace(chosen.workspace);
          setBranch(null);
        }
        go.showSession(chosen.session_id, onMachine);
        await controller().loadMessages(chosen.session_id);
        if (cancelled()) return;
        restoring(false);
      }
      setFolderGate(false);
    },
    // A boot that found no server shows the folder gate meanwhile.
    showFolderGate: () => setFolderGate(true),
    reconnect: () => setReconnectKey((k) => k + 1),
  });

  useEffect(() => {
    if (view !== 'scheduled') setRoutineToOpen(null);
  }, [view]);

  // An agent whose persona was turned off gives way to the Work agent.
  useEffect(() => {
    const persona = personaOf(agent, personas);
    if (persona && persona.enabled === false) void go.switchAgent('trelvin');
  }, [agent, personas, go]);

  // A remote machine that comes back: its session reloads and reconnects.
  const wasOffline = useRef(machineOffline);
  useEffect(() => {
    if (wasOffline.current && !machineOffline && machine) {
      void controllerRef.current?.loadMessages(sessionId);
      setReconnectKey((k) => k + 1);
    }
    wasOffline.current = machineOffline;
  }, [machineOffline, machine, sessionId, controllerRef]);

  return {
    view,
    setView,
    settingsTab,
    toolsPage,
    setToolsPage,
    agent,
    sessionId,
    machine,
    workspace,
    setWorkspace,
    branch,
    temporary,
    setTemporary,
    folderGate,
    createMode,
    runTask,
    routineToOpen,
    personaView,
    switching,
    switchError,
    reconnectKey,
    needsFolder,
    sessionRecord,
    machineOffline,
    go,
  };
}

export type Navigation = ReturnType<typeof useSessionNavigation>;

// While the session view shows, the address names the session and the
// agent remembers it as its last one. While a boot that found no server
// waits for it, the address keeps the session it named, to be restored when
// the server is back.
export function useSessionRoute(nav: Navigation, bootDone: boolean, healthy: boolean | null) {
  const { view, agent, sessionId, machine, workspace } = nav;
  useEffect(() => {
    if (view !== 'session' || !bootDone || healthy === false) return;
    setSessionRoute(sessionId, machine);
    saveLastSession(agent, sessionId, workspace, undefined, undefined, machine);
  }, [view, bootDone, healthy, agent, sessionId, machine, workspace]);
}

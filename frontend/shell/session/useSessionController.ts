// The session controller of the application root: one session socket for the
// open session, every server frame applied to the transcript and the session
// state, the request card above the composer and its answers, sending, the
// inbox and attendance poll, and the board of the open session.
import { usePoll } from '../usePoll';
import {
  startTransition,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  type MutableRefObject,
} from 'react';
import { useTranslation } from 'react-i18next';
import {
  accepted,
  deleteMemory,
  fetchAttendance,
  fetchBoard,
  fetchInbox,
  fetchSessionMessages,
  fetchTeamSummary,
  finalizeAutomationRun,
  notifyMemoryChanged,
  nowSeconds,
  resolveInboxItem,
  resolveLastApproval,
  resolveLastConnectorRequest,
  resolveLastDirectoryRequest,
  resolveLastItemsRequest,
  resolveLastPlanRequest,
  resolveLastQuestion,
  resolveLastTeamRequest,
  resolveLastToolRequest,
  setAttendance,
  setSessionMachine,
  setUnattended,
  SessionSocket,
  updateMemory,
  type ApiAnswer,
  type CommandTrust,
  type NoticeItem,
  type SandboxRecord,
  type SendResult,
  type TeamMemberAnswer,
  type TranscriptItem,
  isUsableId,
  ApiError,
  shownError,
} from '../api';
import { isTypedAnswer } from '../../conversation/requestCards';
import { modelUsageProperties, usageAnalytics, type UsageAnalytics } from '../analytics';
import type { ComposerPrefill } from '../../conversation/Composer';
import type { Attachment } from '../../conversation/attachments';
import {
  gateKeyOf,
  openGate,
  useGateDelivery,
  type GateAnswers,
} from '../../conversation/GateSlot';
import { withHistory, withInbox } from './sessionState';
import { shareUnchanged } from '../shareUnchanged';
import { normalizeMode } from '../../conversation/composerModes';
import {
  emptyUsage,
  historyToTranscript,
  usageFromHistory,
  type TokenUsage,
} from '../../conversation/transcriptModel';
import {
  applySessionFrame,
  initialControllerState,
  TurnOutcomes,
  type ControllerState,
  type FrameEffect,
} from './sessionModel';

export const inboxPollMs = 4000;
export const boardRefetchAfterItemsMs = 400;

export interface PendingMessage {
  text: string;
  attachments: Attachment[];
  skill?: string;
}

// A message that waits for the socket of a new session.
export interface FirstMessage extends PendingMessage {
  model?: string | null;
  notice?: string | null;
}

export interface RoutineRun {
  taskId: string;
  runId: string;
  sessionId: string;
}

export interface SessionControllerInputs {
  bootDone: boolean;
  cloudMode: boolean;
  sessionView: boolean;
  sessionId: string;
  agent: string;
  machine: string | null;
  workspace: string | null;
  needsFolder: boolean;
  machineOffline: boolean;
  model: string;
  reconnectKey: number;
  teamId: string | null;
  onServerModel: (model: string) => void;
  onServerWorkspace: (workspace: string) => void;
  onTemporary: (temporary: boolean) => void;
  onTrustRequest: (request: CommandTrust) => void;
  // The sidebar's lists may have changed (a turn ended, an inbox answer).
  refreshLists: () => void;
  onPendingSend: (message: PendingMessage) => void;
  analytics?: UsageAnalytics;
}

// Tool calls already answered or finished, by machine and session, for the
// page's whole life: reopening a session never shows their requests again.
const handledCalls = new Map<string, ReadonlySet<string>>();
const handledKey = (machine: string | null, session: string) => `${machine ?? 'local'}:${session}`;
const boardKey = (machine: string | null, session: string) => `${machine ?? ''}/${session}`;
// The outcome of each session's running turn; one record for the page.
const turnOutcomes = new TurnOutcomes();

// The one place a session's state starts over: answers for an older session
// are dropped from now on (the generation grows), and the state is emptied
// but for what the page already knows of the session's handled calls.
function restartSession(
  refs: {
    generation: MutableRefObject<number>;
    sessionRef: MutableRefObject<{ sessionId: string; machine: string | null }>;
    stateRef: MutableRefObject<ControllerState>;
  },
  id: string,
  onMachine: string | null,
): ControllerState {
  refs.generation.current += 1;
  refs.sessionRef.current = { sessionId: id, machine: onMachine };
  setSessionMachine(id, onMachine);
  const fresh = initialControllerState(handledCalls.get(handledKey(onMachine, id)));
  refs.stateRef.current = fresh;
  return fresh;
}

// How long a failed history read waits before it is asked again.
const historyRetryMs = 4000;
export function useSessionController(inputs: SessionControllerInputs) {
  const { t } = useTranslation();
  const analytics = inputs.analytics ?? usageAnalytics;
  const latest = useRef(inputs);
  latest.current = inputs;
  const { sessionId, machine, agent, sessionView } = inputs;

  const [state, setViewState] = useState<ControllerState>(() =>
    initialControllerState(handledCalls.get(handledKey(machine, sessionId))),
  );
  const stateRef = useRef(state);
  const sessionRef = useRef({ sessionId, machine });
  // Grows with every session change; answers for an older one are dropped.
  const generation = useRef(0);

  // Every change of the session state goes through here, so the controller
  // always reads the newest state synchronously and updaters have no side
  // effects.
  const update = useCallback((change: (s: ControllerState) => ControllerState, urgent = true) => {
    const before = stateRef.current;
    const next = change(before);
    if (next === before) return;
    stateRef.current = next;
    if (next.handled !== before.handled) {
      const { machine: m, sessionId: id } = sessionRef.current;
      handledCalls.set(handledKey(m, id), next.handled);
    }
    if (urgent) setViewState(next);
    else startTransition(() => setViewState(next));
  }, []);

  // Opens the state of another session: emptied, with what the page already
  // knows of its handled calls.
  const beginSession = useCallback((id: string, onMachine: string | null) => {
    setViewState(restartSession({ generation, sessionRef, stateRef }, id, onMachine));
  }, []);

  if (sessionRef.current.sessionId !== sessionId || sessionRef.current.machine !== machine) {
    // A session change that did not come through beginSession (the root set
    // the id itself): start that session's state now.
    restartSession({ generation, sessionRef, stateRef }, sessionId, machine);
  }
  const current = stateRef.current;

  const [refreshKey, setRefreshKey] = useState(0);
  const bumpRefresh = useCallback(() => setRefreshKey((k) => k + 1), []);
  const [prefill, setPrefill] = useState<ComposerPrefill | null>(null);
  const prefillComposer = useCallback((text: string, attachments: Attachment[] = []) => {
    setPrefill({ text, attachments, nonce: Date.now() + Math.random() });
  }, []);
  const firstMessage = useRef<(FirstMessage & { sessionId: string }) | null>(null);
  const routineRun = useRef<RoutineRun | null>(null);
  const socketRef = useRef<SessionSocket | null>(null);

  // ---- transcript loading ----

  const showHistory = useCallback(
    (items: TranscriptItem[], usage: TokenUsage) => update((s) => ({ ...s, items, usage })),
    [update],
  );

  // Loads a session's messages into the transcript. A session the server does
  // not know yet has none; any other failure says, in the transcript, that the
  // earlier messages could not be read, so that a session with a history never
  // reads as a new, empty one, and reads them again a little later while the
  // same session stays open. Answers the messages (null on a failure).
  const loadAgain = useRef<(id: string) => void>(() => {});
  const loadMessages = useCallback(
    async (id: string): Promise<ApiAnswer[] | null> => {
      const at = generation.current;
      try {
        const { sessionId: open, machine: onMachine } = sessionRef.current;
        const messages = await fetchSessionMessages(id, open === id ? onMachine : undefined);
        if (at !== generation.current) return null;
        update((s) => withHistory(s, messages) as ControllerState);
        return messages;
      } catch (reason) {
        if (at !== generation.current) return null;
        if (reason instanceof ApiError && reason.status === 404) {
          showHistory([], emptyUsage());
          return null;
        }
        const text = t('transcript.history_failed', {
          reason: shownError(reason, t('transcript.history_failed_reason')),
        });
        showHistory([{ kind: 'notice', tone: 'warn', text }], emptyUsage());
        // Asked again only while nothing else has come into the transcript: a
        // turn the user started meanwhile is not overwritten.
        window.setTimeout(() => {
          const shown = stateRef.current;
          if (at !== generation.current || shown.running || shown.items.length !== 1) return;
          loadAgain.current(id);
        }, historyRetryMs);
        return null;
      }
    },
    [update, showHistory, t],
  );
  loadAgain.current = (id) => void loadMessages(id);

  const clearView = useCallback(
    () =>
      update((s) => ({
        ...s,
        items: [],
        usage: emptyUsage(),
        streamText: '',
        streamReasoning: '',
        todos: [],
        running: false,
      })),
    [update],
  );

  const appendItem = useCallback(
    (item: TranscriptItem) => update((s) => ({ ...s, items: [...s.items, item] })),
    [update],
  );
  const appendNotice = useCallback(
    (tone: NoticeItem['tone'], text: string) => appendItem({ kind: 'notice', tone, text }),
    [appendItem],
  );

  // ---- frames ----

  const runEffects = useCallback(
    (effects: FrameEffect[]) => {
      const root = latest.current;
      const id = sessionRef.current.sessionId;
      for (const effect of effects) {
        switch (effect.kind) {
          case 'model':
            root.onServerModel(effect.model);
            break;
          case 'workspace':
            root.onServerWorkspace(effect.workspace);
            break;
          case 'temporary':
            root.onTemporary(effect.temporary);
            break;
          case 'trust':
            root.onTrustRequest(effect.request);
            break;
          case 'turn_start':
            turnOutcomes.start(id);
            analytics.track('task_start', modelUsageProperties(root.model));
            break;
          case 'outcome':
            turnOutcomes.mark(id, effect.outcome);
            break;
          case 'memory_changed':
            notifyMemoryChanged();
            break;
          case 'refresh_rail':
            setRefreshKey((k) => k + 1);
            break;
          case 'turn_done': {
            const outcome = turnOutcomes.take(id);
            if (outcome) analytics.track('task_done', { outcome });
            root.refreshLists();
            setRefreshKey((k) => k + 1);
            const run = routineRun.current;
            if (run && run.sessionId === id) {
              routineRun.current = null;
              finalizeAutomationRun(run.taskId, run.runId).catch(() => {});
            }
            break;
          }
        }
      }
    },
    [analytics],
  );

  // Frames arrive far faster than the screen redraws while a reply streams;
  // they are applied in order but drawn at most once per animation frame.
  const queued = useRef<unknown[]>([]);
  const frameRequest = useRef<number | null>(null);
  const flushFrames = useCallback(() => {
    frameRequest.current = null;
    const frames = queued.current;
    queued.current = [];
    if (frames.length === 0) return;
    const effects: FrameEffect[] = [];
    update((s) => {
      let next = s;
      for (const frame of frames) {
        const applied = applySessionFrame(next, frame);
        next = applied.state;
        effects.push(...applied.effects);
      }
      return next;
    }, false);
    runEffects(effects);
  }, [update, runEffects]);
  const onFrame = useCallback(
    (value: unknown) => {
      queued.current.push(value);
      if (frameRequest.current === null) frameRequest.current = requestAnimationFrame(flushFrames);
    },
    [flushFrames],
  );

  // ---- the inbox of the open session ----

  const pollSeq = useRef(0);
  const loadInbox = useCallback(
    async (onlyPending = false) => {
      const seq = ++pollSeq.current;
      const at = generation.current;
      const { sessionId: id, machine: onMachine } = sessionRef.current;
      try {
        const [inbox, attendance] = await Promise.all([
          fetchInbox(id, onlyPending ? 'pending' : null, onMachine),
          onlyPending ? Promise.resolve(null) : fetchAttendance(id, onMachine).catch(() => null),
        ]);
        if (seq !== pollSeq.current || at !== generation.current) return;
        // A poll that answers what the last one did changes nothing, so the
        // root does not render again every few seconds for nothing.
        update((s) => {
          const next = withInbox(s, inbox) as ControllerState;
          const handled = sameSet(next.handled, s.handled) ? s.handled : next.handled;
          const pendingInbox = shareUnchanged(s.pendingInbox, next.pendingInbox);
          const shownAttendance = attendance ?? s.attendance;
          if (
            handled === s.handled &&
            pendingInbox === s.pendingInbox &&
            next.items === s.items &&
            shownAttendance === s.attendance
          )
            return s;
          return {
            ...next,
            handled,
            pendingInbox,
            attendance: shownAttendance,
          };
        });
      } catch {
        // The last known requests stay shown.
      }
    },
    [update],
  );

  // ---- the socket ----

  // A session whose id (or machine id) no address may carry cannot be opened:
  // the view says so, and nothing is asked of any server for it.
  const unopenable = !isUsableId(sessionId) || (machine !== null && !isUsableId(machine));
  const socketWanted =
    !unopenable &&
    inputs.bootDone &&
    !(inputs.needsFolder && !inputs.workspace) &&
    !(inputs.cloudMode && !machine);

  useEffect(() => {
    if (!socketWanted) return;
    setSessionMachine(sessionId, machine);
    update((s) => (s.refused ? { ...s, refused: false } : s));
    const socket = new SessionSocket(
      sessionId,
      latest.current.workspace ?? '',
      agent,
      {
        onEvent: onFrame,
        onOpen: (reconnect) => {
          update((s) => (s.connected ? s : { ...s, connected: true }));
          if (reconnect) {
            flushFrames();
            const at = generation.current;
            fetchSessionMessages(sessionId, machine).then(
              (messages) => {
                if (at === generation.current)
                  update((s) => withHistory(s, messages) as ControllerState);
              },
              () => {},
            );
            void loadInbox(true);
            return;
          }
          const waiting = firstMessage.current;
          if (!waiting || waiting.sessionId !== sessionId) return;
          firstMessage.current = null;
          const shown = waiting.skill
            ? `/${waiting.skill}${waiting.text ? ` ${waiting.text}` : ''}`
            : waiting.text;
          update((s) => {
            const items: TranscriptItem[] = [
              ...s.items,
              {
                kind: 'user',
                text: shown,
                ...(waiting.attachments.length ? { attachments: waiting.attachments } : {}),
                ts: nowSeconds(),
              } as TranscriptItem,
            ];
            if (waiting.notice) items.push({ kind: 'notice', tone: 'info', text: waiting.notice });
            return {
              ...s,
              items,
            };
          });
          socket.userMessage(
            waiting.text,
            waiting.attachments,
            waiting.model ?? null,
            waiting.skill ?? null,
          );
        },
        onClose: () =>
          update((s) =>
            s.connected || s.sandboxPreparing
              ? { ...s, connected: false, sandboxPreparing: null }
              : s,
          ),
        onRefused: () => update((s) => ({ ...s, refused: true })),
      },
      machine,
    );
    socketRef.current = socket;
    return () => {
      socket.close();
      if (socketRef.current === socket) socketRef.current = null;
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
      frameRequest.current = null;
      queued.current = [];
      update((s) => (s.connected ? { ...s, connected: false } : s));
    };
  }, [
    socketWanted,
    sessionId,
    agent,
    machine,
    inputs.reconnectKey,
    onFrame,
    flushFrames,
    loadInbox,
    update,
  ]);

  // The inbox and attendance poll, while the session view shows.
  // A new session, machine or refresh starts the inbox poll over at once.
  const inboxPollKey = JSON.stringify([sessionId, machine, refreshKey]);
  usePoll(() => loadInbox(), inboxPollMs, sessionView && inputs.bootDone, {
    restartKey: inboxPollKey,
  });

  // ---- board and team ----

  const [board, setBoard] = useState<{ session: string; board: ApiAnswer } | null>(null);
  const boardWanted = sessionView && agent !== 'chat' && inputs.bootDone;
  const loadBoard = useCallback(async () => {
    const { sessionId: id, machine: onMachine } = sessionRef.current;
    // Kept by (computer, id): a box's session may share its id with one here.
    const key = boardKey(onMachine, id);
    const at = generation.current;
    try {
      const answer = await fetchBoard(id);
      if (at !== generation.current) return;
      setBoard((previous) => {
        const kept = previous?.session === key ? previous.board : null;
        const board = shareUnchanged(kept, answer);
        return previous && board === kept ? previous : { session: key, board };
      });
    } catch {
      if (at === generation.current) setBoard(null);
    }
  }, []);
  useEffect(() => {
    if (!boardWanted) {
      setBoard(null);
      return;
    }
    void loadBoard();
  }, [boardWanted, sessionId, machine, agent, refreshKey, current.running, loadBoard]);

  const [teamSummary, setTeamSummary] = useState<ApiAnswer | null>(null);
  useEffect(() => {
    const team = inputs.teamId;
    if (!team || !sessionView) {
      setTeamSummary(null);
      return;
    }
    const at = generation.current;
    fetchTeamSummary(sessionId, team).then(
      (summary) => {
        if (at === generation.current)
          setTeamSummary((previous) => shareUnchanged(previous, summary));
      },
      () => {
        if (at === generation.current) setTeamSummary(null);
      },
    );
  }, [inputs.teamId, sessionView, sessionId, machine, refreshKey, current.running]);

  // ---- answers to the open request ----

  const send = useCallback((frame: (socket: SessionSocket) => SendResult): SendResult => {
    const socket = socketRef.current;
    if (!socket) return { status: 'dropped', delivered: Promise.resolve(false) };
    return frame(socket);
  }, []);

  const attended = current.attendance === 'attended';
  const gate = openGate(current.items, current.pendingInbox, attended);
  const gateKey = gateKeyOf(gate, current.items);
  const { delivery, deliver, answerThroughInbox } = useGateDelivery(gateKey);

  const answers = useMemo(() => {
    const resolved = (kind: string, change: (s: ControllerState) => ControllerState) => () =>
      update((s) => ({
        ...change(s),
        pendingInbox: s.pendingInbox.filter((item) => item.kind !== kind),
      }));
    const list: GateAnswers & {
      plan: (approved: boolean, mode?: string | null, feedback?: string | null) => void;
      team: (
        approved: boolean,
        feedback?: string | null,
        enableChat?: boolean | null,
        members?: TeamMemberAnswer[] | null,
      ) => void;
      items: (approved: boolean, feedback?: string | null) => void;
    } = {
      approve: (decision) =>
        deliver(
          () => send((s) => s.approve(decision)),
          resolved('approval', (s) => ({ ...s, items: resolveLastApproval(s.items, decision) })),
        ),
      answerWorkerCall: (callId, resolution) => {
        // The worker's call waits on the session's own machine. The card
        // waits for this answer and shows its failure.
        return resolveInboxItem(callId, resolution, sessionRef.current.machine);
      },
      plan: (approved: boolean, mode?: string | null, feedback?: string | null) => {
        const chosen = approved ? (mode ?? 'interactive') : null;
        deliver(
          () => send((s) => s.respondPlan(approved, chosen, approved ? null : (feedback ?? null))),
          resolved('plan', (s) => ({
            ...s,
            // A plan approved to run on its own puts the page in the mode
            // that skips approvals ("auto" is that mode's old name).
            mode: chosen ? normalizeMode(chosen) : s.mode,
            items: resolveLastPlanRequest(s.items, approved ? 'approved' : 'rejected'),
          })),
        );
      },
      team: (
        approved: boolean,
        feedback?: string | null,
        enableChat?: boolean | null,
        members?: TeamMemberAnswer[] | null,
      ) =>
        deliver(
          () => send((s) => s.respondTeam(approved, feedback, enableChat, members)),
          resolved('plan', (s) => ({
            ...s,
            items: resolveLastTeamRequest(s.items, approved ? 'approved' : 'rejected'),
          })),
        ),
      items: (approved: boolean, feedback?: string | null) =>
        deliver(
          () => send((s) => s.respondItems(approved, feedback)),
          () => {
            resolved('plan', (s) => ({
              ...s,
              items: resolveLastItemsRequest(s.items, approved ? 'approved' : 'rejected'),
            }))();
            if (approved) {
              const at = generation.current;
              setTimeout(() => {
                if (at === generation.current) void loadBoard();
              }, boardRefetchAfterItemsMs);
            }
          },
        ),
      directory: (granted, path, writable) =>
        deliver(
          () => send((s) => s.respondDirectory(granted, path, writable)),
          resolved('directory', (s) => ({
            ...s,
            // The transcript names the folder that was granted, which the
            // user may have picked in place of the one suggested.
            items: resolveLastDirectoryRequest(
              s.items,
              granted ? 'granted' : 'denied',
              granted ? path : undefined,
            ),
          })),
        ),
      tool: (install) =>
        deliver(
          () => send((s) => s.respondTool(install)),
          resolved('tool', (s) => ({
            ...s,
            items: resolveLastToolRequest(s.items, install ? 'installed' : 'skipped'),
          })),
        ),
      connector: (approved) =>
        deliver(
          () => send((s) => s.respondConnector(approved)),
          resolved('connector', (s) => ({
            ...s,
            items: resolveLastConnectorRequest(s.items, approved ? 'approved' : 'declined'),
          })),
        ),
      question: (answer) =>
        deliver(
          () => send((s) => s.respondQuestion(answer)),
          resolved('question', (s) => ({
            ...s,
            reviewerPaused: false,
            items: resolveLastQuestion(s.items, answer),
          })),
        ),
      inbox: (itemId, resolution) =>
        void answerThroughInbox(async () => {
          await resolveInboxItem(itemId, resolution, sessionRef.current.machine);
          update((s) => ({
            ...s,
            pendingInbox: s.pendingInbox.filter((item) => item.id !== itemId),
          }));
          void loadInbox(true);
          latest.current.refreshLists();
        }),
    };
    return list;
  }, [deliver, send, answerThroughInbox, loadInbox, loadBoard, update]);

  const openKind = (s: ControllerState, kind: string) =>
    s.attendance === 'attended' &&
    s.items.some((i) => i.kind === kind && (i as { resolved?: unknown }).resolved === undefined);
  const openTeam = openKind(current, 'teamreq');
  const openItems = openKind(current, 'itemsreq');
  const openQuestion = openKind(current, 'question');
  const gateOpen = openTeam || openItems || openQuestion;
  const gateKind: 'question' | 'proposal' =
    openQuestion && !openTeam && !openItems ? 'question' : 'proposal';

  // ---- sending and the other operations ----

  const [followRequest, setFollowRequest] = useState(0);

  // An ordinary message with the current model. Answers whether it went out;
  // a message the socket dropped goes back into the box rather than being
  // lost with the cleared draft.
  const sendUserMessage = useCallback(
    (text: string, attachments: Attachment[], skill?: string): boolean => {
      const shown = skill ? `/${skill}${text ? ` ${text}` : ''}` : text;
      const model = latest.current.model;
      const result = send((socket) => socket.userMessage(text, attachments, model, skill ?? null));
      if (result.status === 'dropped') {
        prefillComposer(shown, attachments);
        return false;
      }
      appendItem({
        kind: 'user',
        text: shown,
        ...(attachments.length ? { attachments } : {}),
        ts: nowSeconds(),
      } as TranscriptItem);
      setFollowRequest((n) => n + 1);
      return true;
    },
    [send, prefillComposer, appendItem],
  );

  const sendMessage = useCallback(
    (text: string, attachments: Attachment[], skill?: string) => {
      const root = latest.current;
      if (root.needsFolder && !root.workspace) {
        root.onPendingSend({ text, attachments, skill });
        return;
      }
      const s = stateRef.current;
      if (openKind(s, 'teamreq') || openKind(s, 'itemsreq')) {
        const team = openKind(s, 'teamreq');
        appendItem({ kind: 'user', text, ts: nowSeconds() });
        if (team) answers.team(false, text);
        else answers.items(false, text);
        return;
      }
      if (openKind(s, 'question') && attachments.length === 0 && !skill && isTypedAnswer(text)) {
        answers.question(text);
        return;
      }
      if (sendUserMessage(text, attachments, skill) && attachments.length)
        analytics.track('file_import', { feature: 'task' });
    },
    [answers, appendItem, analytics, sendUserMessage],
  );

  const interrupt = useCallback(() => void send((s) => s.interrupt()), [send]);
  const retry = useCallback(() => {
    update((s) => ({ ...s, running: true }));
    send((s) => s.retry());
  }, [send, update]);
  const changeMode = useCallback(
    (mode: string) => {
      update((s) => ({ ...s, mode }));
      send((s) => s.setMode(mode));
    },
    [send, update],
  );
  const setModel = useCallback((model: string) => send((s) => s.setModel(model)), [send]);
  const allowAnyway = useCallback(
    (name: string, args: Record<string, unknown>) => {
      send((s) => s.allowAnyway(name, args));
      sendUserMessage(t('app.allow_anyway_message', { name }), []);
    },
    [send, sendUserMessage, t],
  );
  // Fails when the server refused or did not answer: the note then stays as
  // it was, and shows the failure.
  const undoMemory = useCallback(
    async (id: number, previous?: string) => {
      // The memory was saved by the session's own machine, so it is undone there.
      const onMachine = sessionRef.current.machine;
      accepted(
        await (previous !== undefined
          ? updateMemory(id, previous, onMachine)
          : deleteMemory(id, onMachine)),
      );
      notifyMemoryChanged();
      update((s) => ({
        ...s,
        items: s.items.map((item) =>
          item.kind === 'memory' && item.id === id ? { ...item, undone: true } : item,
        ),
      }));
    },
    [update],
  );
  // The attendance switches turn only once the server took the change; a
  // refusal fails the promise, and the switch stays as the server has it.
  const changeUnattended = useCallback(
    async (flag: boolean) => {
      const { sessionId: id, machine: onMachine } = sessionRef.current;
      accepted(await setUnattended(id, flag, onMachine));
      if (sessionRef.current.sessionId === id)
        update((s) => ({ ...s, attendance: flag ? 'inbox' : 'attended' }));
    },
    [update],
  );
  const changeAutoAnswer = useCallback(
    async (flag: boolean) => {
      const { sessionId: id, machine: onMachine } = sessionRef.current;
      accepted(await setAttendance(id, flag ? 'auto' : 'attended', onMachine));
      if (sessionRef.current.sessionId === id)
        update((s) => ({ ...s, attendance: flag ? 'auto' : 'attended' }));
    },
    [update],
  );

  return {
    unopenable,
    state: current,
    refreshKey,
    bumpRefresh,
    board: board && board.session === boardKey(machine, sessionId) ? board.board : null,
    teamSummary,
    prefill,
    prefillComposer,
    gate,
    gateKey,
    delivery,
    answers,
    gateOpen,
    gateKind,
    followRequest,
    sendMessage,
    interrupt,
    retry,
    changeMode,
    setModel,
    allowAnyway,
    undoMemory,
    changeUnattended,
    changeAutoAnswer,
    beginSession,
    loadMessages,
    showHistory,
    clearView,
    appendNotice,
    // The message waits for the first open of that session's socket; any
    // other session's socket leaves it alone.
    setFirstMessage: (session: string, message: FirstMessage) => {
      firstMessage.current = { ...message, sessionId: session };
    },
    setRoutineRun: (run: RoutineRun | null) => {
      routineRun.current = run;
    },
    // The sandbox state a change of the session's sites answered.
    setSandbox: (sandbox: SandboxRecord) => update((s) => ({ ...s, sandbox })),
    historyToTranscript,
    usageFromHistory,
  };
}

function sameSet<T>(a: ReadonlySet<T>, b: ReadonlySet<T>): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  for (const value of a) if (!b.has(value)) return false;
  return true;
}

export type SessionController = ReturnType<typeof useSessionController>;

// The session controller of the application root: the open session's
// state (useSessionCore), its transcript's history, its socket and frames
// (useSessionSocket, useSessionFrames), its inbox and attendance
// (useSessionInbox), its board and team (useSessionBoard), the request card
// and its answers (useGateAnswers), and sending.
import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  accepted,
  deleteMemory,
  fetchSessionMessages,
  notifyMemoryChanged,
  nowSeconds,
  setAttendance,
  setUnattended,
  updateMemory,
  type ApiAnswer,
  type CommandTrust,
  type NoticeItem,
  type SandboxRecord,
  type TranscriptItem,
  isUsableId,
  ApiError,
  shownError,
} from '../api';
import { isTypedAnswer } from '../../conversation/requestCards';
import { usageAnalytics, type UsageAnalytics } from '../analytics';
import type { ComposerPrefill } from '../../conversation/Composer';
import type { Attachment } from '../../conversation/attachments';
import { withHistory } from './sessionState';
import {
  emptyUsage,
  historyToTranscript,
  usageFromHistory,
  type TokenUsage,
} from '../../conversation/transcriptModel';
import type { ControllerState } from './sessionModel';
import { useSessionCore } from './useSessionCore';
import { useSessionFrames } from './useSessionFrames';
import { inboxPollMs, useSessionInbox } from './useSessionInbox';
import { usePoll } from '../usePoll';
import { useSessionSocket } from './useSessionSocket';
import { useSessionBoard } from './useSessionBoard';
import { openKind, useGateAnswers } from './useGateAnswers';

export { inboxPollMs } from './useSessionInbox';
export { boardRefetchAfterItemsMs } from './useGateAnswers';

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

// How long a failed history read waits before it is asked again.
const historyRetryMs = 4000;
export function useSessionController(inputs: SessionControllerInputs) {
  const { t } = useTranslation();
  const analytics = inputs.analytics ?? usageAnalytics;
  // The root's newest inputs, for the callbacks and answers that act later.
  const rootInputs = useRef(inputs);
  rootInputs.current = inputs;
  const { sessionId, machine, agent, sessionView } = inputs;
  const { core, current, beginSession } = useSessionCore(sessionId, machine);
  const { update, generation, sessionRef, stateRef } = core;

  const [refreshKey, setRefreshKey] = useState(0);
  const bumpRefresh = useCallback(() => setRefreshKey((k) => k + 1), []);
  const [prefill, setPrefill] = useState<ComposerPrefill | null>(null);
  const prefillComposer = useCallback((text: string, attachments: Attachment[] = []) => {
    setPrefill({ text, attachments, nonce: Date.now() + Math.random() });
  }, []);
  const firstMessage = useRef<(FirstMessage & { sessionId: string }) | null>(null);
  const routineRun = useRef<RoutineRun | null>(null);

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
    [update, showHistory, t, generation, sessionRef, stateRef],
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

  // ---- frames, inbox, socket, board ----

  const frames = useSessionFrames(core, { inputs: rootInputs, analytics, routineRun, bumpRefresh });

  const loadInbox = useSessionInbox(core);

  // A session whose id (or machine id) no address may carry cannot be opened:
  // the view says so, and nothing is asked of any server for it.
  const unopenable = !isUsableId(sessionId) || (machine !== null && !isUsableId(machine));
  const send = useSessionSocket(core, {
    wanted:
      !unopenable &&
      inputs.bootDone &&
      !(inputs.needsFolder && !inputs.workspace) &&
      !(inputs.cloudMode && !machine),
    sessionId,
    agent,
    machine,
    reconnectKey: inputs.reconnectKey,
    inputs: rootInputs,
    firstMessage,
    frames,
    loadInbox,
  });

  // The inbox and attendance poll, while the session view shows.
  // A new session, machine or refresh starts the inbox poll over at once.
  const inboxPollKey = JSON.stringify([sessionId, machine, refreshKey]);
  usePoll(() => loadInbox(), inboxPollMs, sessionView && inputs.bootDone, {
    restartKey: inboxPollKey,
  });

  const { board, teamSummary, loadBoard } = useSessionBoard(core, {
    sessionId,
    machine,
    agent,
    boardWanted: sessionView && agent !== 'chat' && inputs.bootDone,
    teamId: inputs.teamId,
    sessionView,
    refreshKey,
    running: current.running,
  });

  // ---- the request card and its answers ----

  const { gate, gateKey, delivery, answers, gateOpen, gateKind } = useGateAnswers(core, {
    current,
    send,
    loadInbox,
    loadBoard,
    inputs: rootInputs,
  });

  // ---- sending and the other operations ----

  const [followRequest, setFollowRequest] = useState(0);

  // An ordinary message with the current model. Answers whether it went out;
  // a message the socket dropped goes back into the box rather than being
  // lost with the cleared draft.
  const sendUserMessage = useCallback(
    (text: string, attachments: Attachment[], skill?: string): boolean => {
      const shown = skill ? `/${skill}${text ? ` ${text}` : ''}` : text;
      const model = rootInputs.current.model;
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
      const root = rootInputs.current;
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
    [answers, appendItem, analytics, sendUserMessage, stateRef],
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
    [update, sessionRef],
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
    [update, sessionRef],
  );
  const changeAutoAnswer = useCallback(
    async (flag: boolean) => {
      const { sessionId: id, machine: onMachine } = sessionRef.current;
      accepted(await setAttendance(id, flag ? 'auto' : 'attended', onMachine));
      if (sessionRef.current.sessionId === id)
        update((s) => ({ ...s, attendance: flag ? 'auto' : 'attended' }));
    },
    [update, sessionRef],
  );

  return {
    unopenable,
    state: current,
    refreshKey,
    bumpRefresh,
    board,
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

export type SessionController = ReturnType<typeof useSessionController>;

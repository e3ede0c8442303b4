// One work session, end to end: the session socket, the transcript with the
// live reply, the request card above the composer, and the composer. It
// takes the session's id, folder and agent and keeps the component
// boundaries the application root relies on (TranscriptView, Composer and
// the gate cards with their props and callbacks), so the root's session
// controller can mount the same pieces.
import { startTransition, useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  deleteMemory,
  fetchAttendance,
  fetchInbox,
  fetchSessionMessages,
  fetchSettings,
  notifyMemoryChanged,
  nowSeconds,
  rememberInboxItemMachine,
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
  endsWithAssistant,
  type SendResult,
  type TranscriptItem,
} from '../shell/api';
import { isModelReady, type ModelSettingsLike } from './agents';
import type { Attachment } from './attachments';
import { Composer, type ComposerPrefill } from './Composer';
import { GateSlot, gateKeyOf, openGate, useGateDelivery, type GateAnswers } from './GateSlot';
import {
  applyFrame,
  initialSessionState,
  withHistory,
  withInbox,
  type SessionState,
} from './sessionState';
import { StreamingMarkdown } from './StreamingMarkdown';
import { ThinkingBlock } from './ThinkingBlock';
import { TranscriptView } from './TranscriptView';
import { streamingTextMode } from './transcriptModel';
import { useFollowBottom } from './useFollowBottom';
import { usePollWhileVisible } from './usePollWhileVisible';
import './conversation.css';

export const inboxPollMs = 4000;

export interface SessionViewProps {
  sessionId: string;
  workspace?: string | null;
  agent: string;
  machine?: string | null;
  onOpenConnectors?: () => void;
  onConfigureVoiceInput?: () => void;
  onPickModel?: () => void;
}

function placeholderKey(agent: string): string {
  if (agent === 'code') return 'composer.placeholder_code';
  if (agent === 'chat') return 'composer.placeholder_chat';
  return 'composer.placeholder_trelvin';
}

const localModelPrefixes = ['llamacpp:', 'ollama:'];

export function SessionView({
  sessionId,
  workspace,
  agent,
  machine,
  onOpenConnectors,
  onConfigureVoiceInput,
  onPickModel,
}: SessionViewProps) {
  const { t } = useTranslation();
  const [state, setState] = useState<SessionState>(initialSessionState);
  const stateRef = useRef(state);
  stateRef.current = state;
  const socketRef = useRef<SessionSocket | null>(null);
  const [prefill, setPrefill] = useState<ComposerPrefill | null>(null);
  const [settings, setSettings] = useState<(ModelSettingsLike & Record<string, unknown>) | null>(
    null,
  );
  const scroller = useRef<HTMLDivElement>(null);

  // Frames arrive far faster than the screen redraws while a reply streams;
  // they are applied in order but drawn at most once per animation frame.
  const queued = useRef<unknown[]>([]);
  const frameRequest = useRef<number | null>(null);
  const flushFrames = useCallback(() => {
    frameRequest.current = null;
    const frames = queued.current;
    queued.current = [];
    if (frames.length === 0) return;
    // Drawing what the frames changed may wait for the user's own input
    // (typing stays immediate) and may be split across animation frames.
    startTransition(() =>
      setState((previous) => frames.reduce<SessionState>(applyFrame, previous)),
    );
  }, []);
  const onFrame = useCallback(
    (value: unknown) => {
      queued.current.push(value);
      if (frameRequest.current === null) frameRequest.current = requestAnimationFrame(flushFrames);
    },
    [flushFrames],
  );

  const loadHistory = useCallback(async () => {
    try {
      const messages = await fetchSessionMessages(sessionId);
      setState((s) => withHistory(s, messages));
    } catch {
      // A failed reload keeps what is shown.
    }
  }, [sessionId]);

  const pollSeq = useRef(0);
  const loadInbox = useCallback(async () => {
    const seq = ++pollSeq.current;
    try {
      const [inbox, attendance] = await Promise.all([
        fetchInbox(sessionId),
        fetchAttendance(sessionId).catch(() => null),
      ]);
      if (seq !== pollSeq.current) return;
      setState((s) => ({ ...withInbox(s, inbox), attendance: attendance ?? s.attendance }));
    } catch {
      // The last known requests stay shown.
    }
  }, [sessionId]);

  // The session socket lives as long as the view shows this session.
  useEffect(() => {
    setSessionMachine(sessionId, machine ?? null);
    setState(initialSessionState());
    void loadHistory();
    const socket = new SessionSocket(
      sessionId,
      workspace ?? '',
      agent,
      {
        onEvent: onFrame,
        onOpen: (reconnect) => {
          setState((s) => ({ ...s, connected: true }));
          if (reconnect) {
            flushFrames();
            void loadHistory();
            void loadInbox();
          }
        },
        onClose: () => setState((s) => ({ ...s, connected: false, sandboxPreparing: null })),
        onRefused: () => setState((s) => ({ ...s, refused: true })),
      },
      machine ?? null,
    );
    socketRef.current = socket;
    return () => {
      socket.close();
      socketRef.current = null;
      if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
      frameRequest.current = null;
      queued.current = [];
    };
  }, [sessionId, workspace, agent, machine, onFrame, flushFrames, loadHistory, loadInbox]);

  useEffect(() => {
    void loadInbox();
    const timer = setInterval(() => void loadInbox(), inboxPollMs);
    return () => clearInterval(timer);
  }, [loadInbox]);

  // The model settings; a local model that is still loading is followed.
  const loadSettings = useCallback(async () => {
    try {
      setSettings(await fetchSettings(machine ?? null));
    } catch {
      // Without settings every model counts as ready.
    }
  }, [machine]);
  useEffect(() => {
    void loadSettings();
  }, [loadSettings]);
  const model = state.model ?? (typeof settings?.model === 'string' ? settings.model : null);
  const modelReady = isModelReady(model, settings);
  const localModelLoading =
    !machine && !modelReady && !!model && localModelPrefixes.some((p) => model.startsWith(p));
  usePollWhileVisible(localModelLoading, loadSettings);

  const send = useCallback((frame: (socket: SessionSocket) => SendResult): SendResult => {
    const socket = socketRef.current;
    if (!socket) return { status: 'dropped', delivered: Promise.resolve(false) };
    return frame(socket);
  }, []);

  // ---- answers to the open request ----

  const attended = state.attendance === 'attended';
  const gate = openGate(state.items, state.pendingInbox, attended);
  const gateKey = gateKeyOf(gate, state.items);
  const { delivery, deliver, answerThroughInbox } = useGateDelivery(gateKey);

  const dropInboxKind = (kind: string) => (s: SessionState) => ({
    ...s,
    pendingInbox: s.pendingInbox.filter((item) => item.kind !== kind),
  });

  const answers: GateAnswers = useMemo(() => {
    const resolveWith = (update: (s: SessionState) => SessionState) => () => setState(update);
    return {
      approve: (decision) =>
        deliver(
          () => send((s) => s.approve(decision)),
          resolveWith((s) =>
            dropInboxKind('approval')({ ...s, items: resolveLastApproval(s.items, decision) }),
          ),
        ),
      answerWorkerCall: (callId, resolution) => {
        rememberInboxItemMachine(callId, { sessionId });
        resolveInboxItem(callId, resolution).catch(() => {});
      },
      plan: (approved) =>
        deliver(
          () => send((s) => s.respondPlan(approved, approved ? 'interactive' : null, null)),
          resolveWith((s) =>
            dropInboxKind('plan')({
              ...s,
              items: resolveLastPlanRequest(s.items, approved ? 'approved' : 'rejected'),
            }),
          ),
        ),
      team: (approved) =>
        deliver(
          () => send((s) => s.respondTeam(approved)),
          resolveWith((s) =>
            dropInboxKind('plan')({
              ...s,
              items: resolveLastTeamRequest(s.items, approved ? 'approved' : 'rejected'),
            }),
          ),
        ),
      items: (approved) =>
        deliver(
          () => send((s) => s.respondItems(approved)),
          resolveWith((s) =>
            dropInboxKind('plan')({
              ...s,
              items: resolveLastItemsRequest(s.items, approved ? 'approved' : 'rejected'),
            }),
          ),
        ),
      directory: (granted, path, writable) =>
        deliver(
          () => send((s) => s.respondDirectory(granted, path, writable)),
          resolveWith((s) =>
            dropInboxKind('directory')({
              ...s,
              items: resolveLastDirectoryRequest(s.items, granted ? 'granted' : 'denied'),
            }),
          ),
        ),
      tool: (install) =>
        deliver(
          () => send((s) => s.respondTool(install)),
          resolveWith((s) =>
            dropInboxKind('tool')({
              ...s,
              items: resolveLastToolRequest(s.items, install ? 'installed' : 'skipped'),
            }),
          ),
        ),
      connector: (approved) =>
        deliver(
          () => send((s) => s.respondConnector(approved)),
          resolveWith((s) =>
            dropInboxKind('connector')({
              ...s,
              items: resolveLastConnectorRequest(s.items, approved ? 'approved' : 'declined'),
            }),
          ),
        ),
      question: (answer) =>
        deliver(
          () => send((s) => s.respondQuestion(answer)),
          resolveWith((s) =>
            dropInboxKind('question')({
              ...s,
              reviewerPaused: false,
              items: resolveLastQuestion(s.items, answer),
            }),
          ),
        ),
      inbox: (itemId, resolution) =>
        void answerThroughInbox(async () => {
          await resolveInboxItem(itemId, resolution);
          setState((s) => ({
            ...s,
            pendingInbox: s.pendingInbox.filter((item) => item.id !== itemId),
          }));
          void loadInbox();
        }),
    };
  }, [deliver, send, sessionId, answerThroughInbox, loadInbox]);

  // ---- composer ----

  const openTeam = attended
    ? state.items.some((i) => i.kind === 'teamreq' && i.resolved === undefined)
    : false;
  const openItems = attended
    ? state.items.some((i) => i.kind === 'itemsreq' && i.resolved === undefined)
    : false;
  const openQuestion = attended
    ? state.items.some((i) => i.kind === 'question' && i.resolved === undefined)
    : false;
  const gateOpen = openTeam || openItems || openQuestion;

  const onSend = useCallback(
    (text: string, attachments: Attachment[], skill?: string) => {
      const s = stateRef.current;
      const isAttended = s.attendance === 'attended';
      const openKind = (kind: string) =>
        isAttended &&
        s.items.some(
          (i) => i.kind === kind && (i as { resolved?: unknown }).resolved === undefined,
        );
      if (openKind('teamreq') || openKind('itemsreq')) {
        const kind = openKind('teamreq') ? 'teamreq' : 'itemsreq';
        deliver(
          () =>
            send((socket) =>
              kind === 'teamreq'
                ? socket.respondTeam(false, text)
                : socket.respondItems(false, text),
            ),
          () =>
            setState((st) => ({
              ...st,
              items: [
                ...(kind === 'teamreq'
                  ? resolveLastTeamRequest(st.items, 'rejected')
                  : resolveLastItemsRequest(st.items, 'rejected')),
                { kind: 'user', text, ts: nowSeconds() } as TranscriptItem,
              ],
            })),
        );
        return;
      }
      if (openKind('question') && attachments.length === 0 && !skill) {
        answers.question(text);
        return;
      }
      const shown = skill ? `/${skill}${text ? ` ${text}` : ''}` : text;
      const result = send((socket) => socket.userMessage(text, attachments, model, skill ?? null));
      if (result.status === 'dropped') {
        // Nothing went out: the message goes back into the box rather than
        // being lost with the cleared draft.
        setPrefill({ text: shown, attachments, nonce: Date.now() });
        return;
      }
      setState((st) => ({
        ...st,
        items: [
          ...st.items,
          {
            kind: 'user',
            text: shown,
            ...(attachments.length ? { attachments } : {}),
            ts: nowSeconds(),
          } as TranscriptItem,
        ],
      }));
    },
    [answers, deliver, model, send],
  );

  const onInterrupt = useCallback(() => void send((s) => s.interrupt()), [send]);
  const onModeChange = useCallback(
    (mode: string) => {
      setState((s) => ({ ...s, mode }));
      send((s) => s.setMode(mode));
    },
    [send],
  );
  const onRetry = useCallback(() => {
    if (send((s) => s.retry()).status !== 'dropped') setState((s) => ({ ...s, running: true }));
  }, [send]);
  const onAllowAnyway = useCallback(
    (name: string, args: Record<string, unknown>) => {
      send((s) => s.allowAnyway(name, args));
      const message = t('app.allow_anyway_message', { name });
      const result = send((s) => s.userMessage(message, null, model, null));
      if (result.status !== 'dropped')
        setState((s) => ({
          ...s,
          items: [...s.items, { kind: 'user', text: message, ts: nowSeconds() }],
        }));
    },
    [send, t, model],
  );
  const onUndoMemory = useCallback((id: number, previous?: string) => {
    const undo = previous !== undefined ? updateMemory(id, previous) : deleteMemory(id);
    void undo
      .catch(() => {})
      .then(() => {
        notifyMemoryChanged();
        setState((s) => ({
          ...s,
          items: s.items.map((item) =>
            item.kind === 'memory' && item.id === id ? { ...item, undone: true } : item,
          ),
        }));
      });
  }, []);
  const onUnattendedChange = useCallback(
    (flag: boolean) => {
      void setUnattended(sessionId, flag).then(
        () => setState((s) => ({ ...s, attendance: flag ? 'inbox' : 'attended' })),
        () => {},
      );
    },
    [sessionId],
  );
  const onAutoAnswerChange = useCallback(
    (flag: boolean) => {
      void setAttendance(sessionId, flag ? 'auto' : 'attended').then(
        () => setState((s) => ({ ...s, attendance: flag ? 'auto' : 'attended' })),
        () => {},
      );
    },
    [sessionId],
  );

  // ---- the main column ----

  const mode = streamingTextMode(state.streamText, state.items, state.running);
  const showLiveReasoning =
    state.running && state.streamReasoning !== '' && state.streamText === '';
  const showWorking =
    state.running &&
    !state.compacting &&
    state.streamReasoning === '' &&
    (state.streamText === '' || mode === 'hold') &&
    !endsWithAssistant(state.items);
  const { following, jumpToLatest } = useFollowBottom(
    scroller,
    `${state.items.length}:${state.streamText.length}:${state.streamReasoning.length}:${state.running}`,
    sessionId,
  );
  const chat = agent === 'chat';
  const placeholder = t(placeholderKey(agent), { defaultValue: '' }) || undefined;

  return (
    <div className="session-view" data-testid="session-view" data-connected={state.connected}>
      <div className="session-scroll" ref={scroller}>
        <div className="session-column">
          <TranscriptView
            items={state.items}
            running={state.running}
            streamingText={mode === 'quiet' ? state.streamText : undefined}
            onRetry={onRetry}
            onOpenConnectors={onOpenConnectors}
            onAllowAnyway={onAllowAnyway}
            onUndoMemory={onUndoMemory}
          />
          {showLiveReasoning && <ThinkingBlock text={state.streamReasoning} live />}
          {state.sandboxPreparing && <div className="working">{t('app.preparing_sandbox')}</div>}
          {state.running && state.compacting && (
            <div className="working">{t('app.compacting_context')}</div>
          )}
          {showWorking && (
            <div className="working" role="status" data-testid="working">
              {t('app.preparing_reply')}
            </div>
          )}
          {mode === 'answer' && (
            <div className="bubble-wrap bubble-wrap-assistant" data-testid="live-answer">
              <div className="bubble bubble-assistant">
                <div className="bubble-who">{t('transcript.who_assistant')}</div>
                <div dir="auto">
                  <StreamingMarkdown text={state.streamText} />
                </div>
                <span className="live-cursor" aria-hidden="true">
                  ▍
                </span>
              </div>
            </div>
          )}
        </div>
      </div>
      {!following && (state.running || state.streamText !== '') && (
        <button type="button" className="jump-latest btn" onClick={jumpToLatest}>
          {t('app.jump_to_latest')}
        </button>
      )}
      {!state.connected && !state.refused && (
        <div className="reconnecting" role="status" data-testid="reconnecting">
          <b>{machine ? t('misc.app.machine_reconnecting') : t('misc.app.reconnecting')}</b>{' '}
          {machine ? t('misc.app.machine_reconnecting_sub') : t('misc.app.reconnecting_sub')}
        </div>
      )}
      <div className="session-composer">
        <Composer
          sessionId={sessionId}
          resetKey={sessionId}
          workspace={workspace ?? ''}
          connected={state.connected}
          running={state.running}
          gateOpen={gateOpen}
          gateKind={openQuestion && !openTeam && !openItems ? 'question' : 'proposal'}
          mode={state.mode}
          onModeChange={onModeChange}
          model={model ?? undefined}
          modelReady={modelReady}
          usage={state.usage}
          reviewerPaused={state.reviewerPaused}
          placeholder={placeholder}
          prefill={prefill}
          attendance={state.attendance}
          unattended={state.attendance !== 'attended'}
          onUnattendedChange={chat ? undefined : onUnattendedChange}
          onAutoAnswerChange={chat ? undefined : onAutoAnswerChange}
          onSend={onSend}
          onInterrupt={onInterrupt}
          onPickModel={onPickModel}
          onConnectModel={onPickModel}
          onConfigureVoiceInput={onConfigureVoiceInput}
          approvalSlot={
            <GateSlot
              gate={gate}
              delivery={delivery}
              connected={state.connected}
              answers={answers}
              autoApprove={state.mode === 'auto-approve'}
            />
          }
        />
      </div>
    </div>
  );
}

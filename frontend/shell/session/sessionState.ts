// The state of an open session as plain data, and how each server frame
// changes it. The session view keeps one of these and replaces it whole on
// every frame, so the rules can be tested without a page.
import {
  dropFinishedProposal,
  dropResolvedProposals,
  finishToolItemFromFrame,
  isSessionMode,
  makeApprovalItem,
  makeConnectorRequestItem,
  makeDirectoryRequestItem,
  makeItemsRequestItem,
  makeMemoryItem,
  makePlanRequestItem,
  makeQuestionItem,
  makeTeamCreatedItem,
  makeTeamRequestItem,
  makeToolItem,
  makeToolRequestItem,
  nowSeconds,
  readSessionFrame,
  type InboxItem,
  type NoticeItem,
  type TranscriptItem,
} from '../api';
import { translate } from '../api/translate';
import {
  addUsage,
  emptyUsage,
  historyToTranscript,
  onlineErrorNotice,
  usageFromHistory,
  type TokenUsage,
} from '../../conversation/transcriptModel';

export type Attendance = 'attended' | 'inbox' | 'auto';

export interface SessionState {
  items: TranscriptItem[];
  streamText: string;
  streamReasoning: string;
  running: boolean;
  connected: boolean;
  refused: boolean;
  compacting: boolean;
  sandboxPreparing: string | null;
  reviewerPaused: boolean;
  usage: TokenUsage;
  mode: string;
  model: string | null;
  attendance: Attendance;
  // Tool calls already answered or finished; their requests are not shown again.
  handled: ReadonlySet<string>;
  pendingInbox: InboxItem[];
}

export function initialSessionState(): SessionState {
  return {
    items: [],
    streamText: '',
    streamReasoning: '',
    running: false,
    connected: false,
    refused: false,
    compacting: false,
    sandboxPreparing: null,
    reviewerPaused: false,
    usage: emptyUsage(),
    mode: 'interactive',
    model: null,
    attendance: 'attended',
    handled: new Set(),
    pendingInbox: [],
  };
}

const t = (key: string, english: string) => translate(key, english);

function notice(tone: 'info' | 'warn', text: string, extra: Partial<NoticeItem> = {}): NoticeItem {
  return { kind: 'notice', tone, text, ...extra };
}

// Turns the streamed reply, if any, into an assistant item.
function commitStream(state: SessionState): SessionState {
  if (state.streamText === '' && state.streamReasoning === '') return state;
  const item: TranscriptItem = { kind: 'assistant', text: state.streamText, ts: nowSeconds() };
  if (state.streamReasoning !== '') item.reasoning = state.streamReasoning;
  return { ...state, items: [...state.items, item], streamText: '', streamReasoning: '' };
}

function append(state: SessionState, item: TranscriptItem): SessionState {
  return { ...state, items: [...state.items, item] };
}

function lastNonNotice(items: readonly TranscriptItem[]): TranscriptItem | undefined {
  for (let i = items.length - 1; i >= 0; i--) if (items[i].kind !== 'notice') return items[i];
  return undefined;
}

export function withHistory(state: SessionState, messages: unknown[]): SessionState {
  return { ...state, items: historyToTranscript(messages), usage: usageFromHistory(messages) };
}

export function applyFrame(state: SessionState, value: unknown): SessionState {
  const frame = readSessionFrame(value);
  if (!frame) return state;
  let s =
    frame.type === 'compacting'
      ? state
      : state.compacting
        ? { ...state, compacting: false }
        : state;
  const attended = s.attendance === 'attended';
  switch (frame.type) {
    case 'sandbox_preparing':
      return { ...s, sandboxPreparing: frame.data.provider ?? 'sandbox' };
    case 'sandbox_ready':
      return { ...s, sandboxPreparing: null };
    case 'ready': {
      const d = frame.data;
      s = { ...s, sandboxPreparing: null, refused: false, connected: true };
      if (d.model) s.model = d.model;
      if (d.mode) s.mode = d.mode;
      if (typeof d.running === 'boolean') s.running = d.running;
      return s;
    }
    case 'turn_start': {
      s = { ...s, running: true, reviewerPaused: false, streamText: '', streamReasoning: '' };
      const { source, input, display } = frame.data;
      if (source?.connector) {
        const last = s.items[s.items.length - 1];
        if (
          last?.kind === 'connector' &&
          last.source.ts === source.ts &&
          last.source.text === source.text
        )
          return s;
        return append(s, { kind: 'connector', source });
      }
      if (input) {
        const shown = display ? display : input;
        const last = lastNonNotice(s.items);
        if (last?.kind === 'user' && last.text === shown) return s;
        return append(s, { kind: 'user', text: shown, ts: nowSeconds() });
      }
      return s;
    }
    case 'assistant_delta':
      return frame.data.text ? { ...s, streamText: s.streamText + frame.data.text } : s;
    case 'reasoning_delta':
      return frame.data.text ? { ...s, streamReasoning: s.streamReasoning + frame.data.text } : s;
    case 'assistant_message': {
      const { text, reasoning, usage } = frame.data;
      if (usage) s = { ...s, usage: addUsage(s.usage, usage) };
      const thought = reasoning || s.streamReasoning;
      if (text || thought) {
        const item: TranscriptItem = { kind: 'assistant', text: text ?? '', ts: nowSeconds() };
        if (thought) item.reasoning = thought;
        s = append(s, item);
      }
      return { ...s, streamText: '', streamReasoning: '' };
    }
    case 'tool_proposed':
      return append(s, makeToolItem(frame.data));
    case 'permission_required': {
      const id = frame.data.tool_call_id;
      if ((id && s.handled.has(id)) || !attended) return s;
      return append(s, makeApprovalItem(frame.data));
    }
    case 'directory_requested':
      return attended ? append(s, makeDirectoryRequestItem(frame.data)) : s;
    case 'tool_requested':
      return attended ? append(s, makeToolRequestItem(frame.data)) : s;
    case 'plan_proposed':
      return attended ? append(s, makePlanRequestItem(frame.data)) : s;
    case 'connector_requested':
      return attended ? append(s, makeConnectorRequestItem(frame.data)) : s;
    case 'team_proposed': {
      const id = frame.data.tool_call_id;
      return attended && !(id && s.handled.has(id))
        ? append(s, makeTeamRequestItem(frame.data))
        : s;
    }
    case 'items_proposed': {
      const id = frame.data.tool_call_id;
      return attended && !(id && s.handled.has(id))
        ? append(s, makeItemsRequestItem(frame.data))
        : s;
    }
    case 'question_requested':
      return append(s, makeQuestionItem(frame.data));
    case 'tool_finished': {
      const d = frame.data;
      let items = s.items;
      let handled = s.handled;
      let pendingInbox = s.pendingInbox;
      if (d.tool_call_id) {
        handled = new Set(handled).add(d.tool_call_id);
        items = dropFinishedProposal(items, d.name ?? '', d.tool_call_id);
        pendingInbox = pendingInbox.filter((item) => item.tool_call_id !== d.tool_call_id);
      }
      if (d.superseded_worker_call) {
        const superseded = d.superseded_worker_call;
        items = items.filter(
          (item) =>
            !(
              item.kind === 'approval' &&
              item.name === 'decide_worker_call' &&
              item.args?.call_id === superseded
            ),
        );
        pendingInbox = pendingInbox.filter((item) => {
          const data = item.data as Record<string, unknown> | undefined;
          const args = data?.arguments as Record<string, unknown> | undefined;
          return !(data?.tool === 'decide_worker_call' && args?.call_id === superseded);
        });
      }
      const team = d.display?.team_created;
      if (team?.team_id) items = [...items, makeTeamCreatedItem(team.team_id, team.workers)];
      items = finishToolItemFromFrame(items, d);
      s = { ...s, items, handled, pendingInbox };
      if (d.reviewer_paused)
        s = append({ ...s, reviewerPaused: true }, notice('info', d.reviewer_paused));
      return s;
    }
    case 'turn_end': {
      if (frame.data.status === 'max_iterations_exceeded')
        return append(
          s,
          notice('warn', t('app.notice.max_iterations', 'Stopped: max iterations reached.')),
        );
      if (frame.data.status === 'truncated')
        return append(
          s,
          notice(
            'warn',
            frame.data.text ||
              t(
                'app.notice.truncated',
                'Stopped: reply cut off at the output-token limit with no action.',
              ),
          ),
        );
      return s;
    }
    case 'mode_notice': {
      const { mode, title, text } = frame.data;
      if (isSessionMode(mode)) s = { ...s, mode };
      return append(s, notice('info', text ?? '', title ? { title } : {}));
    }
    case 'model_changed':
      if (frame.data.model) s = { ...s, model: frame.data.model };
      return append(
        s,
        notice('info', frame.data.text || t('app.notice.model_switched', 'Model switched')),
      );
    case 'memory_saved':
      return append(s, makeMemoryItem(frame.data));
    case 'continuation':
      return append(
        s,
        notice(
          'info',
          frame.data.text ||
            t(
              'app.notice.continuation',
              'Reply cut off at the output-token limit; asking the model to continue.',
            ),
        ),
      );
    case 'compacting':
      return { ...s, compacting: true };
    case 'compacted':
      return append(
        s,
        notice('info', frame.data.text || t('app.notice.context_compacted', 'Context compacted')),
      );
    case 'interrupted':
      return append(commitStream(s), notice('warn', t('app.notice.interrupted', 'Interrupted.')));
    case 'error': {
      s = commitStream({ ...s, sandboxPreparing: null });
      const d = frame.data;
      if (d.error_code) {
        const online = onlineErrorNotice(d, (key) => translate(key, key));
        return append(s, notice('warn', online.text, { retriable: online.retriable }));
      }
      return append(
        s,
        notice(
          'warn',
          `${t('app.notice.error', 'Error: ')}${d.error || t('app.notice.unknown', 'unknown')}`,
          { retriable: d.retryable !== false },
        ),
      );
    }
    case 'input_rejected':
      return append(
        s,
        notice(
          'warn',
          frame.data.error || t('app.notice.input_rejected', 'That message was rejected.'),
        ),
      );
    case 'turn_done':
      return { ...s, running: false, reviewerPaused: false };
    default:
      return s;
  }
}

// The inbox poll: resolved items mark their calls handled, the pending ones
// whose call is not handled wait for an answer, and proposals that were
// answered elsewhere leave the transcript.
export function withInbox(state: SessionState, inbox: readonly InboxItem[]): SessionState {
  const handled = new Set(state.handled);
  for (const item of inbox)
    if (item.state === 'resolved' && typeof item.tool_call_id === 'string')
      handled.add(item.tool_call_id);
  const pendingInbox = inbox.filter(
    (item) =>
      item.state === 'pending' &&
      !(typeof item.tool_call_id === 'string' && handled.has(item.tool_call_id)),
  );
  const items = dropResolvedProposals(state.items, [...inbox]);
  return { ...state, handled, pendingInbox, items };
}

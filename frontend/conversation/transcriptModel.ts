// Pure functions about the transcript of a session: the server's message
// history turned into transcript items, the notices of failed turns, the
// token usage totals, where the live reply shows, and the grouping of team
// board updates. Nothing here keeps state or talks to the server.
import {
  knownErrorCodes,
  type ConnectorItem,
  type NoticeItem,
  type ToolItem,
  type TranscriptItem,
  type TurnSource,
  type UserItem,
} from '../shell/api';
import { translate } from '../shell/api/translate';

export type { TranscriptItem } from '../shell/api';

type Record_ = Record<string, unknown>;

function isRecord(value: unknown): value is Record_ {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const text = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : undefined;
const nonEmpty = (value: unknown): string | undefined => {
  const t = text(value);
  return t ? t : undefined;
};

// ---- online error notices ----

export const onlineErrorCodes = knownErrorCodes;
export type OnlineErrorCode = (typeof onlineErrorCodes)[number];

const retriableCodes = new Set(['service_busy', 'task_running', 'connection_lost']);

export function onlineErrorNotice(
  error: { error_code?: unknown; request_id?: unknown; retryable?: unknown },
  t: (key: string) => string,
): { text: string; retriable: boolean } {
  const raw = error.error_code;
  const code =
    typeof raw === 'string' && (onlineErrorCodes as readonly string[]).includes(raw)
      ? raw
      : 'service_unavailable';
  let message = t(`dazaze.online_error.${code}`);
  const id = error.request_id;
  if (typeof id === 'string' && /^[0-9a-f]{32}$/.test(id)) {
    message += `\n${t('dazaze.online_error_reference')}: ${id}`;
  }
  return { text: message, retriable: error.retryable === true && retriableCodes.has(code) };
}

// The page's translation function for texts that the history conversion
// produces; its English texts are the ones the tables hold.
function pageText(key: string, english: string, values: Record<string, string> = {}): string {
  return translate(key, english, values);
}

const pageTranslate = (key: string) => translate(key, key);

// ---- history ----

export function userContentItem(content: unknown): UserItem {
  if (typeof content === 'string') return { kind: 'user', text: content };
  if (!Array.isArray(content)) return { kind: 'user', text: '' };
  const texts: string[] = [];
  const attachments: NonNullable<UserItem['attachments']> = [];
  for (const part of content) {
    if (!isRecord(part)) continue;
    if (part.type === 'text' && typeof part.text === 'string' && part.text !== '') {
      texts.push(part.text);
    } else if (part.type === 'image_url' && isRecord(part.image_url)) {
      const url = part.image_url.url;
      if (typeof url === 'string' && url.startsWith('data:image/')) {
        attachments.push({ kind: 'image', name: 'image', data_url: url });
      }
    }
  }
  const item: UserItem = { kind: 'user', text: texts.join('\n\n') };
  if (attachments.length) item.attachments = attachments;
  return item;
}

const connectorsClause = /\s*—\s*see Settings ▸ Connectors\s*$/;

export function mcpNoticeItem(notice: { server?: unknown; text?: unknown }): NoticeItem {
  const body = text(notice.text) ?? '';
  let name = notice.server === undefined || notice.server === null ? '' : String(notice.server);
  if (name === '') {
    const match = /MCP server\s+["“]([^"”]+)["”]/.exec(body);
    if (match) name = match[1];
  }
  if (name === '') {
    return {
      kind: 'notice',
      tone: 'warn',
      text: body || pageText('transcript.mcp_failed', 'An MCP server failed to start'),
    };
  }
  const detail = body.replace(connectorsClause, '');
  const item: NoticeItem = {
    kind: 'notice',
    tone: 'warn',
    text: pageText(
      'transcript.mcp_not_started',
      'MCP server “{{name}}” didn’t start — its tools are unavailable here',
      { name },
    ),
    server: name,
  };
  if (detail) item.detail = detail;
  return item;
}

interface ToolResult {
  preview?: string;
  hidden?: number;
  approval?: { origin: string; note?: string; grant?: string };
}

function previewText(content: unknown): string | undefined {
  if (content === undefined || content === null) return undefined;
  if (typeof content === 'string') return content;
  return JSON.stringify(content);
}

function toolResults(messages: unknown[]): Map<string, ToolResult> {
  const results = new Map<string, ToolResult>();
  for (const message of messages) {
    if (!isRecord(message) || message.role !== 'tool') continue;
    const id = message.tool_call_id;
    if (typeof id !== 'string' || id === '') continue;
    const result: ToolResult = {};
    const preview = previewText(message.content);
    if (preview !== undefined) result.preview = preview;
    const display = isRecord(message._display) ? message._display : undefined;
    const hidden = display?.hidden_by_filters;
    if (typeof hidden === 'number' && hidden > 0) result.hidden = hidden;
    if (display && display.approval_origin !== undefined && display.approval_origin !== null) {
      const approval: NonNullable<ToolResult['approval']> = {
        origin: String(display.approval_origin),
      };
      if (display.approval_note !== undefined && display.approval_note !== null)
        approval.note = String(display.approval_note);
      if (display.approval_grant !== undefined && display.approval_grant !== null)
        approval.grant = String(display.approval_grant);
      result.approval = approval;
    }
    results.set(id, result);
  }
  return results;
}

function parseArguments(raw: unknown): Record_ {
  if (raw === undefined || raw === null) return {};
  if (isRecord(raw)) return raw;
  if (typeof raw !== 'string') return {};
  try {
    const value = JSON.parse(raw === '' ? '{}' : raw);
    return isRecord(value) ? value : {};
  } catch {
    return {};
  }
}

function toolItemOf(call: unknown, results: Map<string, ToolResult>): ToolItem {
  const record = isRecord(call) ? call : {};
  const fn = isRecord(record.function) ? record.function : {};
  const id = record.id === undefined || record.id === null ? '' : String(record.id);
  const result = results.get(id) ?? {};
  const approval = result.approval;
  const denied = approval?.origin === 'reviewer_denied' || approval?.grant === 'deny';
  const item: ToolItem = {
    kind: 'tool',
    id,
    name: typeof fn.name === 'string' ? fn.name : '',
    args: parseArguments(fn.arguments),
    status: denied ? 'denied' : 'ok',
  };
  if (result.preview !== undefined) item.preview = result.preview;
  if (result.hidden !== undefined) item.hidden = result.hidden;
  if (approval) {
    item.approvalOrigin = approval.origin;
    if (approval.grant !== undefined) item.approvalGrant = approval.grant;
    if (approval.note !== undefined) {
      if (approval.origin === 'reviewer_denied') item.reviewerReason = approval.note;
      else item.approvalNote = approval.note;
    }
  }
  return item;
}

function noticeOf(message: Record_): NoticeItem {
  const kind = message.kind;
  const body = nonEmpty(message.text);
  const info = (t: string): NoticeItem => ({ kind: 'notice', tone: 'info', text: t });
  const warn = (t: string, retriable?: boolean): NoticeItem =>
    retriable
      ? { kind: 'notice', tone: 'warn', text: t, retriable }
      : { kind: 'notice', tone: 'warn', text: t };
  if (kind === 'error' && message.error_code !== undefined && message.error_code !== null) {
    const notice = onlineErrorNotice(message, pageTranslate);
    return { kind: 'notice', tone: 'warn', text: notice.text, retriable: notice.retriable };
  }
  switch (kind) {
    case 'interrupted':
      return warn(pageText('app.notice.interrupted', 'Interrupted.'));
    case 'model_switch':
      return info(body ?? pageText('app.notice.model_switched', 'Model switched'));
    case 'compacted':
      return info(body ?? pageText('app.notice.context_compacted', 'Context compacted'));
    case 'mcp_error':
      return mcpNoticeItem(message);
    case 'project_presence':
    case 'mode_switch':
      return info(body ?? '');
    case 'reviewer_paused':
      return info(
        body ??
          pageText('transcript.reviewer_paused', 'Auto-approve paused for the rest of this turn.'),
      );
    case 'mode_notice':
      return {
        kind: 'notice',
        tone: 'info',
        text: body ?? '',
        title:
          nonEmpty(message.title) ?? pageText('transcript.auto_approve_on', 'Auto-approve is on.'),
      };
    case 'truncated':
      return warn(
        body ??
          pageText('transcript.truncated', 'Stopped: reply cut off at the output-token limit.'),
        true,
      );
    default:
      return warn(
        `${pageText('app.notice.error', 'Error: ')}${body ?? pageText('app.notice.unknown', 'unknown')}`,
        true,
      );
  }
}

export function historyToTranscript(messages: unknown): TranscriptItem[] {
  if (!Array.isArray(messages)) return [];
  const results = toolResults(messages);
  const items: TranscriptItem[] = [];
  for (const message of messages) {
    if (!isRecord(message)) continue;
    switch (message.role) {
      case 'user': {
        const display = message._display;
        if (isRecord(display) && display.kind === 'continuation') break;
        const source = message.source;
        if (
          isRecord(source) &&
          source.connector !== undefined &&
          source.connector !== null &&
          source.connector !== ''
        ) {
          items.push({ kind: 'connector', source: source as TurnSource } satisfies ConnectorItem);
          break;
        }
        const item = userContentItem(message.content);
        if (typeof display === 'string' && display !== '') item.text = display;
        if (typeof message.ts === 'number') item.ts = message.ts;
        if (item.text !== '' || (item.attachments?.length ?? 0) > 0) items.push(item);
        break;
      }
      case 'assistant': {
        const content = text(message.content) ?? '';
        const reasoning = text(message.reasoning) ?? '';
        if (content !== '' || reasoning !== '') {
          const item: TranscriptItem = { kind: 'assistant', text: content };
          if (typeof message.ts === 'number') item.ts = message.ts;
          if (reasoning !== '') item.reasoning = reasoning;
          items.push(item);
        }
        if (Array.isArray(message.tool_calls)) {
          for (const call of message.tool_calls) items.push(toolItemOf(call, results));
        }
        break;
      }
      case 'notice':
        items.push(noticeOf(message));
        break;
      case 'tool': {
        const display = isRecord(message._display) ? message._display : undefined;
        const team = display && isRecord(display.team_created) ? display.team_created : undefined;
        if (
          team &&
          team.team_id !== undefined &&
          team.team_id !== null &&
          team.team_id !== '' &&
          Array.isArray(team.workers)
        ) {
          const item: TranscriptItem = {
            kind: 'teamcreated',
            teamId: String(team.team_id),
            workers: team.workers,
          };
          if (typeof message.ts === 'number') item.ts = message.ts;
          items.push(item);
        }
        break;
      }
      default:
        break;
    }
  }
  return items;
}

// ---- token usage ----

export interface ModelUsage {
  model: string | null;
  input: number;
  output: number;
  cache_read: number;
  cache_write: number;
}

export interface TokenUsage {
  byModel: Record<string, ModelUsage>;
  context: number;
}

export function emptyUsage(): TokenUsage {
  return { byModel: {}, context: 0 };
}

function positiveNumber(x: unknown): number {
  return typeof x === 'number' && Number.isFinite(x) && x > 0 ? x : 0;
}

export function addUsage(usage: TokenUsage, report: unknown): TokenUsage {
  if (!isRecord(report)) return usage;
  const input = positiveNumber(report.input);
  const output = positiveNumber(report.output);
  const cacheRead = positiveNumber(report.cache_read);
  const cacheWrite = positiveNumber(report.cache_write);
  const model = typeof report.model === 'string' && report.model !== '' ? report.model : null;
  const key = model ?? 'unknown';
  const previous = usage.byModel[key];
  return {
    byModel: {
      ...usage.byModel,
      [key]: {
        model,
        input: (previous?.input ?? 0) + input,
        output: (previous?.output ?? 0) + output,
        cache_read: (previous?.cache_read ?? 0) + cacheRead,
        cache_write: (previous?.cache_write ?? 0) + cacheWrite,
      },
    },
    context: input + cacheRead + cacheWrite,
  };
}

export function usageFromHistory(messages: unknown): TokenUsage {
  let usage = emptyUsage();
  if (!Array.isArray(messages)) return usage;
  for (const message of messages) {
    if (isRecord(message) && message.role === 'assistant' && message.usage !== undefined)
      usage = addUsage(usage, message.usage);
  }
  return usage;
}

export function totalTokens(usage: TokenUsage): number {
  let sum = 0;
  for (const entry of Object.values(usage.byModel))
    sum += entry.input + entry.output + entry.cache_read + entry.cache_write;
  return sum;
}

function trimDecimals(value: string): string {
  return value.includes('.') ? value.replace(/0+$/, '').replace(/\.$/, '') : value;
}

export function formatTokenCount(n: unknown): string {
  if (typeof n !== 'number' || !Number.isFinite(n) || n <= 0) return '0';
  if (n < 1000) return String(Math.round(n));
  if (n < 1_000_000) {
    const k = n / 1000;
    return `${k < 100 ? trimDecimals((Math.round(k * 10) / 10).toFixed(1)) : Math.round(k)}k`;
  }
  const m = n / 1_000_000;
  return `${m < 100 ? trimDecimals((Math.round(m * 100) / 100).toFixed(2)) : Math.round(m)}M`;
}

export function addWorkerUsage(usage: TokenUsage, workerSessions: unknown): TokenUsage {
  let total: TokenUsage = { byModel: { ...usage.byModel }, context: usage.context };
  if (!Array.isArray(workerSessions)) return total;
  for (const session of workerSessions) {
    if (!isRecord(session) || !isRecord(session.usage)) continue;
    for (const [model, report] of Object.entries(session.usage)) {
      if (isRecord(report)) total = addUsage(total, { ...report, model });
    }
  }
  return { byModel: total.byModel, context: usage.context };
}

// ---- where the live reply shows ----

export type StreamingTextMode = 'none' | 'answer' | 'quiet' | 'hold';

export const answerWordCount = 40;

export function lastIsStepLike(items: readonly TranscriptItem[], running: boolean): boolean {
  if (!running) return false;
  for (let i = items.length - 1; i >= 0; i--) {
    const kind = items[i].kind;
    if (kind === 'notice') continue;
    return kind === 'tool' || kind === 'approval' || kind === 'assistant';
  }
  return false;
}

function wordCount(value: string): number {
  const trimmed = value.trim();
  return trimmed === '' ? 0 : trimmed.split(/\s+/).length;
}

export function streamingTextMode(
  liveText: string | null | undefined,
  items: readonly TranscriptItem[],
  running: boolean,
): StreamingTextMode {
  if (!liveText) return 'none';
  if (!running || wordCount(liveText) >= answerWordCount) return 'answer';
  return lastIsStepLike(items, running) ? 'quiet' : 'hold';
}

// ---- team board updates ----

export interface BoardRow {
  item: TranscriptItem;
  // The item's place in the list the rows were made from.
  index: number;
  sources?: TurnSource[];
  steps?: TranscriptItem[];
}

function isBoardItem(item: TranscriptItem | undefined): item is ConnectorItem {
  return item?.kind === 'connector' && item.source?.connector === 'board';
}

const closingStates = new Set(['review', 'done', 'canceled']);

function isClosingTransition(item: TranscriptItem | undefined): boolean {
  return (
    item?.kind === 'tool' && item.name === 'transition' && closingStates.has(String(item.args?.to))
  );
}

export function groupBoardUpdates(items: readonly TranscriptItem[]): BoardRow[] {
  const rows: BoardRow[] = [];
  let index = 0;
  while (index < items.length) {
    const item = items[index];
    if (!isBoardItem(item)) {
      rows.push({ item, index });
      index += 1;
      continue;
    }
    const sources: TurnSource[] = [item.source];
    const steps: TranscriptItem[] = [];
    let last = index;
    for (let next = index + 1; next < items.length; next++) {
      const candidate = items[next];
      if (isBoardItem(candidate) && candidate.source.channel_id === item.source.channel_id) {
        sources.push(candidate.source);
        last = next;
      } else if (candidate.kind === 'tool') {
        steps.push(candidate);
        last = next;
      } else if (candidate.kind === 'assistant') {
        const after = items[next + 1];
        const blank = candidate.text.trim() === '' && !candidate.reasoning;
        if (blank || (after?.kind === 'tool' && !isClosingTransition(after))) {
          steps.push(candidate);
          last = next;
        } else break;
      } else break;
    }
    rows.push({ item, index, sources, steps });
    index = last + 1;
  }
  return rows;
}

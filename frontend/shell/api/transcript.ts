// The transcript of the open session as one ordered list of items, and the
// gate items (requests that wait for the user's answer). Every operation
// returns a new list and never edits the old one in place.
import type {
  ApprovalRequest,
  Attachment,
  FrameData,
  QuestionOption,
  SubQuestion,
  TeamMemberProposal,
  TurnSource,
} from './frames';
import { asList, asObject, asText, compact, isObject, type JsonObject } from './read';

export const runningStatus = '…';

export interface UserItem {
  kind: 'user';
  text: string;
  attachments?: Array<Attachment | { kind: 'image'; name: 'image'; data_url: string }>;
  ts?: number;
}
export interface ConnectorItem {
  kind: 'connector';
  source: TurnSource;
}
export interface AssistantItem {
  kind: 'assistant';
  text: string;
  ts?: number;
  reasoning?: string;
}
export interface ToolItem {
  kind: 'tool';
  id: string;
  // The server's id of the call, when the proposal carried one; the finish
  // frame is matched on it first.
  toolCallId?: string;
  name: string;
  args: JsonObject;
  status: string;
  preview?: string;
  hidden?: number;
  standingRule?: string;
  reviewerReason?: string;
  allowAnyway?: boolean;
  approvalOrigin?: string;
  approvalNote?: string;
  approvalGrant?: string;
}
export interface NetworkRequestView {
  reason: string;
  evidence: boolean;
  hosts: Array<{ host: string; blockedSecondsAgo: number | null }>;
}
export interface ApprovalItem {
  kind: 'approval';
  toolCallId?: string;
  name: string;
  args: JsonObject;
  reason: string;
  category?: string;
  standingTarget?: string;
  searchProvider?: string;
  fetchProvider?: string;
  siteWall?: string;
  provenance?: string;
  reviewerUnsure?: string;
  escalation?: { kind?: string; reason?: string };
  mcpDestination?: { transport?: string; host?: string };
  networkRequest?: NetworkRequestView;
  readonlyOk?: boolean;
  workerCall?: JsonObject;
  resolved?: string;
}
export interface PlanRequestItem {
  kind: 'planreq';
  plan: string;
  resolved?: 'approved' | 'rejected';
}
export interface TeamRequestItem {
  kind: 'teamreq';
  title: unknown;
  summary: unknown;
  groups: unknown;
  planned_items: unknown;
  toolCallId?: string;
  members: TeamMemberProposal[];
  enable_chat: boolean;
  note: string;
  offer: Record<string, string[]>;
  other_connected: string[];
  lead_mode?: string;
  model_options?: Record<string, string[]>;
  runnable_models?: Array<{ id?: string; label?: string }>;
  lead_model?: string;
  resolved?: 'approved' | 'rejected';
}
export interface ConnectorRequestItem {
  kind: 'connreq';
  request: 'grant' | 'connect';
  connector: string;
  worker: string;
  reason: string;
  resolved?: 'approved' | 'declined';
}
export interface ItemsRequestItem {
  kind: 'itemsreq';
  toolCallId?: string;
  title: unknown;
  summary: unknown;
  targets: unknown;
  external_actions: unknown;
  activities: unknown;
  workstreams: unknown;
  final_acceptance: unknown;
  items: JsonObject[];
  note: string;
  resolved?: 'approved' | 'rejected';
}
export interface DirectoryRequestItem {
  kind: 'dirreq';
  reason: string;
  path: string;
  writable: boolean;
  primary: boolean;
  resolved?: 'granted' | 'denied';
}
export interface ToolRequestItem {
  kind: 'toolreq';
  tool: string;
  reason: string;
  version: string;
  summary: string;
  source: string;
  installable: boolean;
  resolved?: 'installed' | 'skipped';
}
export interface QuestionItem {
  kind: 'question';
  question: string;
  header: string;
  options: QuestionOption[];
  questions: SubQuestion[];
  allow_text: boolean;
  multi: boolean;
  resolved?: string;
}
export interface NoticeItem {
  kind: 'notice';
  tone: 'info' | 'warn';
  text: string;
  title?: string;
  retriable?: boolean;
  server?: string;
  detail?: string;
}
export interface MemoryItem {
  kind: 'memory';
  id: number;
  text: string;
  previous?: string;
  undone?: boolean;
}
export interface TeamCreatedItem {
  kind: 'teamcreated';
  teamId: string;
  workers: unknown[];
  ts?: number;
}

export type GateItem =
  | ApprovalItem
  | PlanRequestItem
  | TeamRequestItem
  | ConnectorRequestItem
  | ItemsRequestItem
  | DirectoryRequestItem
  | ToolRequestItem
  | QuestionItem;

export type TranscriptItem =
  | UserItem
  | ConnectorItem
  | AssistantItem
  | ToolItem
  | NoticeItem
  | MemoryItem
  | TeamCreatedItem
  | GateItem;

export type GateKind = GateItem['kind'];
export const gateKinds: readonly GateKind[] = [
  'approval',
  'planreq',
  'teamreq',
  'connreq',
  'itemsreq',
  'dirreq',
  'toolreq',
  'question',
];

export function isGateItem(item: TranscriptItem): item is GateItem {
  return (gateKinds as readonly string[]).includes(item.kind);
}

// ---- constructors ----

// Seconds since 1970 with a fraction, the page's clock.
export function nowSeconds(): number {
  return Date.now() / 1000;
}

// A fresh 12-character id for a live tool item.
export function newItemId(): string {
  const uuid = globalThis.crypto?.randomUUID?.();
  if (uuid) return uuid.replace(/-/g, '').slice(0, 12);
  let out = '';
  while (out.length < 12) out += Math.random().toString(36).slice(2);
  return out.slice(0, 12);
}

function truthy<T>(value: T): T | undefined {
  return value ? value : undefined;
}

export function makeToolItem(data: FrameData<'tool_proposed'>, id: string = newItemId()): ToolItem {
  return compact({
    kind: 'tool' as const,
    id,
    toolCallId: data.tool_call_id,
    name: data.name ?? '',
    args: data.arguments ?? {},
    status: runningStatus,
  });
}

export function makeApprovalItem(request: ApprovalRequest): ApprovalItem {
  const network = request.network_request;
  const worker = request.worker_call;
  return compact({
    kind: 'approval' as const,
    toolCallId: typeof request.tool_call_id === 'string' ? request.tool_call_id : undefined,
    name: request.name ?? '',
    args: request.arguments ?? {},
    reason: request.reason ?? '',
    category: request.category,
    standingTarget: truthy(request.standing_target),
    searchProvider: truthy(request.search_provider),
    fetchProvider: truthy(request.fetch_provider),
    siteWall: truthy(request.site_wall),
    provenance: truthy(request.provenance),
    reviewerUnsure: truthy(request.reviewer_unsure),
    escalation: truthy(request.escalation),
    mcpDestination: truthy(request.mcp_destination),
    networkRequest: network
      ? {
          reason: typeof network.reason === 'string' ? network.reason : '',
          evidence: network.evidence !== false,
          hosts: (network.hosts ?? []).map((h) => ({
            host: typeof h.host === 'string' ? h.host : String(h.host ?? ''),
            blockedSecondsAgo:
              typeof h.blocked_seconds_ago === 'number' && Number.isFinite(h.blocked_seconds_ago)
                ? h.blocked_seconds_ago
                : null,
          })),
        }
      : undefined,
    readonlyOk: request.readonly_ok === true,
    workerCall: worker && isObject(worker) && 'tool' in worker ? worker : undefined,
  });
}

export function makePlanRequestItem(data: FrameData<'plan_proposed'>): PlanRequestItem {
  return { kind: 'planreq', plan: data.plan ?? '' };
}

export function makeTeamRequestItem(data: FrameData<'team_proposed'>): TeamRequestItem {
  return compact({
    kind: 'teamreq' as const,
    title: data.title,
    summary: data.summary,
    groups: data.groups,
    planned_items: data.planned_items,
    toolCallId: data.tool_call_id,
    members: Array.isArray(data.members) ? data.members : [],
    enable_chat: data.enable_chat === true,
    note: data.note ?? '',
    offer: isObject(data.offer) ? data.offer : {},
    other_connected: Array.isArray(data.other_connected) ? data.other_connected : [],
    lead_mode: data.lead_mode,
    model_options: isObject(data.model_options) ? data.model_options : undefined,
    runnable_models: Array.isArray(data.runnable_models) ? data.runnable_models : undefined,
    lead_model: data.lead_model,
  });
}

export function makeItemsRequestItem(data: FrameData<'items_proposed'>): ItemsRequestItem {
  return compact({
    kind: 'itemsreq' as const,
    toolCallId: data.tool_call_id,
    title: data.title,
    summary: data.summary,
    targets: data.targets,
    external_actions: data.external_actions,
    activities: data.activities,
    workstreams: data.workstreams,
    final_acceptance: data.final_acceptance,
    items: Array.isArray(data.items) ? data.items : [],
    note: data.note ?? '',
  });
}

export function makeConnectorRequestItem(
  data: FrameData<'connector_requested'>,
): ConnectorRequestItem {
  return {
    kind: 'connreq',
    request: data.request === 'grant' ? 'grant' : 'connect',
    connector: data.connector ?? '',
    worker: data.worker ?? '',
    reason: data.reason ?? '',
  };
}

export function makeDirectoryRequestItem(
  data: FrameData<'directory_requested'>,
): DirectoryRequestItem {
  return {
    kind: 'dirreq',
    reason: data.reason ?? '',
    path: data.path ?? '',
    writable: data.writable === true,
    primary: data.primary === true,
  };
}

export function makeToolRequestItem(data: FrameData<'tool_requested'>): ToolRequestItem {
  return {
    kind: 'toolreq',
    tool: data.name ?? '',
    reason: data.reason ?? '',
    version: data.version ?? '',
    summary: data.summary ?? '',
    source: data.source ?? '',
    installable: data.installable === true,
  };
}

export function makeQuestionItem(data: FrameData<'question_requested'>): QuestionItem {
  return {
    kind: 'question',
    question: data.question ?? '',
    header: data.header ?? '',
    options: data.options ?? [],
    questions: data.questions ?? [],
    allow_text: data.allow_text !== false,
    multi: data.multi === true,
  };
}

export function makeMemoryItem(data: FrameData<'memory_saved'>): MemoryItem {
  return compact({
    kind: 'memory' as const,
    id: data.id ?? 0,
    text: data.summary ?? data.content ?? '',
    previous: data.previous,
  });
}

export function makeTeamCreatedItem(
  teamId: string,
  workers: unknown[] | undefined,
  ts = nowSeconds(),
): TeamCreatedItem {
  return { kind: 'teamcreated', teamId, workers: workers ?? [], ts };
}

// ---- inbox-shaped records ----

// The approval card for a pending inbox item of kind approval, so a waiting
// inbox approval looks the same as a live one.
export function approvalFromInboxItem(item: unknown): ApprovalItem | null {
  const record = asObject(item);
  if (!record || record.kind !== 'approval') return null;
  const data = asObject(record.data);
  if (!data || data.tool === undefined || data.tool === null || data.tool === '') return null;
  const callId = asText(record.tool_call_id);
  return compact({
    kind: 'approval' as const,
    toolCallId: callId ? callId : undefined,
    name: String(data.tool),
    args: asObject(data.arguments) ?? {},
    escalation: 'escalation' in data ? (data.escalation as ApprovalItem['escalation']) : undefined,
    reviewerUnsure: 'reviewer_unsure' in data ? asText(data.reviewer_unsure) : undefined,
    provenance: 'provenance' in data ? asText(data.provenance) : undefined,
    workerCall: 'worker_call' in data ? asObject(data.worker_call) : undefined,
    reason: typeof data.reason === 'string' ? data.reason : '',
    category:
      data.category !== undefined && data.category !== null ? String(data.category) : undefined,
    standingTarget:
      data.standing_target !== undefined && data.standing_target !== null
        ? String(data.standing_target)
        : undefined,
    mcpDestination:
      'mcp_destination' in data
        ? (asObject(data.mcp_destination) as ApprovalItem['mcpDestination'])
        : undefined,
  });
}

export interface LiveQuestionRecord {
  id: 'live-question';
  session_id: string;
  kind: 'question';
  title: string;
  body: '';
  state: 'pending';
  resolution: null;
  inbox: 'default';
  created_at: '';
  resolved_at: null;
  options: QuestionOption[];
  allow_text: boolean;
  multi: boolean;
  header: string;
  questions: SubQuestion[];
}

export function makeLiveQuestionItem(item: QuestionItem, sessionId: string): LiveQuestionRecord {
  return {
    id: 'live-question',
    session_id: sessionId,
    kind: 'question',
    title: item.question,
    body: '',
    state: 'pending',
    resolution: null,
    inbox: 'default',
    created_at: '',
    resolved_at: null,
    options: item.options,
    allow_text: item.allow_text,
    multi: item.multi,
    header: item.header,
    questions: item.questions,
  };
}

export function teamResolutionText(
  approved: boolean,
  feedback?: string | null,
  enableChat?: boolean | null,
  members?: unknown[] | null,
): string {
  return JSON.stringify({
    approved,
    feedback: feedback ?? '',
    enable_chat: enableChat === true,
    members: members ?? [],
  });
}

export function itemsResolutionText(approved: boolean, feedback?: string | null): string {
  return JSON.stringify({ approved, feedback: feedback ?? '' });
}

// ---- to-do list of a todo_write call ----

export type TodoStatus = 'pending' | 'in_progress' | 'done';
export interface TodoEntry {
  content: string;
  status: TodoStatus;
}

export function normalizeTodos(value: unknown): TodoEntry[] {
  const list = asList(value);
  if (!list) return [];
  return list.map((entry) => {
    if (isObject(entry)) {
      const raw = entry.status === 'completed' ? 'done' : entry.status;
      const status: TodoStatus =
        raw === 'in_progress' || raw === 'done' || raw === 'pending' ? raw : 'pending';
      const content =
        entry.content === undefined || entry.content === null ? '' : String(entry.content);
      return { content, status };
    }
    return { content: String(entry), status: 'pending' as const };
  });
}

// ---- update operations ----

function resolveLast<K extends GateKind>(
  items: TranscriptItem[],
  kind: K,
  value: Extract<GateItem, { kind: K }>['resolved'],
  fields?: Partial<Extract<GateItem, { kind: K }>>,
): TranscriptItem[] {
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i];
    if (item.kind === kind && (item as GateItem).resolved === undefined) {
      const next = items.slice();
      next[i] = { ...item, ...fields, resolved: value } as TranscriptItem;
      return next;
    }
  }
  return items;
}

export const resolveLastApproval = (items: TranscriptItem[], decision: string) =>
  resolveLast(items, 'approval', decision);
// A grant records the folder granted, which may differ from the one asked.
export const resolveLastDirectoryRequest = (
  items: TranscriptItem[],
  value: 'granted' | 'denied',
  grantedPath?: string,
) => resolveLast(items, 'dirreq', value, grantedPath ? { path: grantedPath } : undefined);
export const resolveLastToolRequest = (items: TranscriptItem[], value: 'installed' | 'skipped') =>
  resolveLast(items, 'toolreq', value);
export const resolveLastPlanRequest = (items: TranscriptItem[], value: 'approved' | 'rejected') =>
  resolveLast(items, 'planreq', value);
export const resolveLastTeamRequest = (items: TranscriptItem[], value: 'approved' | 'rejected') =>
  resolveLast(items, 'teamreq', value);
export const resolveLastConnectorRequest = (
  items: TranscriptItem[],
  value: 'approved' | 'declined',
) => resolveLast(items, 'connreq', value);
export const resolveLastItemsRequest = (items: TranscriptItem[], value: 'approved' | 'rejected') =>
  resolveLast(items, 'itemsreq', value);
export const resolveLastQuestion = (items: TranscriptItem[], answer: string) =>
  resolveLast(items, 'question', answer);

// The last unresolved gate item of a kind, or null.
export function lastUnresolved<K extends GateKind>(
  items: TranscriptItem[],
  kind: K,
): Extract<GateItem, { kind: K }> | null {
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i];
    if (item.kind === kind && (item as GateItem).resolved === undefined)
      return item as Extract<GateItem, { kind: K }>;
  }
  return null;
}

function findRunningTool(items: TranscriptItem[], match: (item: ToolItem) => boolean): number {
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i];
    if (item.kind === 'tool' && item.status === runningStatus && match(item)) return i;
  }
  return -1;
}

// Finishes a running tool item. When the finish frame names its call
// (`toolCallId`), the running item of that call is finished, so two calls of
// the same tool that end out of order keep their own results; without an id,
// or when no running item has it, the last running item of that name is.
export function finishToolItem(
  items: TranscriptItem[],
  name: string,
  status: string,
  preview: string | undefined,
  hidden?: number,
  standingRule?: string,
  reviewerReason?: string,
  allowAnyway?: boolean,
  approvalOrigin?: string,
  approvalNote?: string,
  toolCallId?: string,
): TranscriptItem[] {
  let index = -1;
  if (toolCallId)
    index = findRunningTool(
      items,
      (item) => item.toolCallId === toolCallId || item.id === toolCallId,
    );
  if (index < 0) index = findRunningTool(items, (item) => item.name === name);
  if (index < 0) return items;
  const item = items[index] as ToolItem;
  const next = items.slice();
  next[index] = {
    ...item,
    status,
    ...compact({
      preview,
      hidden: truthy(hidden),
      standingRule: truthy(standingRule),
      reviewerReason: truthy(reviewerReason),
      allowAnyway: truthy(allowAnyway),
      approvalOrigin: truthy(approvalOrigin),
      approvalNote: truthy(approvalNote),
    }),
  };
  return next;
}

// `finishToolItem` with the fields of a "tool_finished" frame.
export function finishToolItemFromFrame(
  items: TranscriptItem[],
  data: FrameData<'tool_finished'>,
): TranscriptItem[] {
  return finishToolItem(
    items,
    data.name ?? '',
    data.status ?? '',
    data.result_preview ?? data.reason,
    data.display?.hidden_by_filters,
    data.standing_rule,
    data.reviewer_reason,
    data.allow_anyway,
    data.approval_origin,
    data.approval_note,
    data.tool_call_id,
  );
}

export function dropFinishedProposal(
  items: TranscriptItem[],
  toolName: string,
  toolCallId: string | null | undefined,
): TranscriptItem[] {
  if (!toolCallId) return items;
  const next = items.filter((item) => {
    if (!('toolCallId' in item) || item.toolCallId !== toolCallId) return true;
    if (item.kind === 'approval' && item.name === toolName) return false;
    if (item.kind === 'teamreq' && toolName === 'propose_team') return false;
    if (item.kind === 'itemsreq' && toolName === 'propose_work_items') return false;
    return true;
  });
  return next.length === items.length ? items : next;
}

export function dropResolvedProposals(
  items: TranscriptItem[],
  inboxItems: unknown[],
): TranscriptItem[] {
  const ids = new Set<string>();
  for (const entry of inboxItems) {
    if (isObject(entry) && entry.state === 'resolved' && typeof entry.tool_call_id === 'string') {
      ids.add(entry.tool_call_id);
    }
  }
  if (!ids.size) return items;
  const next = items.filter(
    (item) =>
      !(
        (item.kind === 'teamreq' || item.kind === 'itemsreq' || item.kind === 'approval') &&
        item.toolCallId !== undefined &&
        ids.has(item.toolCallId)
      ),
  );
  return next.length === items.length ? items : next;
}

export function endsWithAssistant(items: TranscriptItem[]): boolean {
  for (let i = items.length - 1; i >= 0; i--) {
    if (items[i].kind === 'notice') continue;
    return items[i].kind === 'assistant';
  }
  return false;
}

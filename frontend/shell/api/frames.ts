// The messages of the session socket: the frames the server sends
// (`SessionFrame`), their readers, and the frames the page sends
// (`ClientFrame`) with their builders. Readers tolerate missing and
// mistyped fields (they read as absent) and ignore unknown frame types;
// builders leave optional fields out instead of sending null.
import {
  asBoolean,
  asList,
  asNumber,
  asObject,
  asText,
  asTextList,
  compact,
  isObject,
  type JsonObject,
} from './read';

// ---------------------------------------------------------------- records

export const sessionModes = [
  'interactive',
  'auto-approve',
  'bypass-approvals',
  'plan',
  'discuss',
  'custom',
] as const;
export type SessionMode = (typeof sessionModes)[number];
export function isSessionMode(value: unknown): value is SessionMode {
  return typeof value === 'string' && (sessionModes as readonly string[]).includes(value);
}

export const knownErrorCodes = [
  'service_busy',
  'task_running',
  'account_unavailable',
  'request_conflict',
  'task_invalid',
  'model_unavailable',
  'service_unavailable',
  'connection_lost',
  'sign_in_required',
  'context_limit',
  'response_incomplete',
  'continuation_invalid',
] as const;

export interface SandboxFolder {
  path?: string;
  writable?: boolean;
  exists?: boolean;
}
export interface SandboxRecord {
  state?: string;
  provider?: string;
  network?: string;
  sites?: string[];
  session_sites?: string[];
  folders?: SandboxFolder[];
  logins?: unknown[];
}

export interface UsageRecord {
  model?: string;
  input: number;
  output: number;
  cache_read: number;
  cache_write: number;
}

export interface CommandTrust {
  required?: boolean;
  workspace?: string;
  requested_commands?: string[];
}

export interface TurnSource {
  connector?: string;
  channel_id?: string;
  channel_name?: string;
  sender_id?: string;
  sender_name?: string;
  ts?: number;
  text?: string;
  [key: string]: unknown;
}

export interface NetworkRequest {
  reason?: string;
  evidence?: boolean;
  hosts?: Array<{ host?: unknown; blocked_seconds_ago?: unknown }>;
}

export interface ApprovalRequest {
  tool_call_id?: string;
  name?: string;
  arguments?: JsonObject;
  reason?: string;
  category?: string;
  standing_target?: string;
  search_provider?: string;
  fetch_provider?: string;
  site_wall?: string;
  network_request?: NetworkRequest;
  provenance?: string;
  reviewer_unsure?: string;
  escalation?: { kind?: string; reason?: string };
  readonly_ok?: boolean;
  mcp_destination?: { transport?: string; host?: string };
  worker_call?: JsonObject & { tool: unknown };
}

export interface TeamMemberProposal {
  name?: string;
  persona?: string;
  connectors?: string[];
  approval_guidance?: string;
  model?: string;
  resolved_model?: string;
  model_warning?: string;
  connector_reasons?: Record<string, string>;
  [key: string]: unknown;
}

export interface TeamProposal {
  title?: unknown;
  summary?: unknown;
  groups?: unknown;
  planned_items?: unknown;
  tool_call_id?: string;
  members?: TeamMemberProposal[];
  enable_chat?: boolean;
  note?: string;
  offer?: Record<string, string[]>;
  other_connected?: string[];
  lead_mode?: string;
  model_options?: Record<string, string[]>;
  runnable_models?: Array<{ id?: string; label?: string }>;
  lead_model?: string;
}

export interface WorkItemsProposal {
  tool_call_id?: string;
  title?: unknown;
  summary?: unknown;
  targets?: unknown;
  external_actions?: unknown;
  activities?: unknown;
  workstreams?: unknown;
  final_acceptance?: unknown;
  items?: JsonObject[];
  note?: string;
}

export type QuestionOption =
  string | { label?: string; description?: string; recommended?: boolean; preview?: unknown };

export interface SubQuestion {
  question?: string;
  header?: string;
  options?: QuestionOption[];
  allow_text?: boolean;
  multi?: boolean;
}

export interface ToolFinishedDisplay {
  team_created?: { team_id?: string; workers?: unknown[] };
  hidden_by_filters?: number;
}

// ---------------------------------------------------------------- server frames

export type SessionFrame =
  | { type: 'sandbox_preparing'; data: { provider?: string } }
  | { type: 'sandbox_ready'; data: Record<string, never> }
  | {
      type: 'ready';
      data: {
        sandbox?: SandboxRecord;
        model?: string;
        mode?: string;
        command_trust?: CommandTrust;
        workspace?: string;
        temp_workspace?: boolean;
        running?: boolean;
      };
    }
  | { type: 'turn_start'; data: { source?: TurnSource; input?: string; display?: string } }
  | { type: 'assistant_delta'; data: { text?: string } }
  | { type: 'reasoning_delta'; data: { text?: string } }
  | { type: 'assistant_message'; data: { text?: string; reasoning?: string; usage?: UsageRecord } }
  | {
      type: 'tool_proposed';
      data: { name?: string; arguments?: JsonObject; tool_call_id?: string };
    }
  | { type: 'permission_required'; data: ApprovalRequest }
  | {
      type: 'directory_requested';
      data: { reason?: string; path?: string; writable?: boolean; primary?: boolean };
    }
  | {
      type: 'tool_requested';
      data: {
        name?: string;
        reason?: string;
        installable: boolean;
        version?: string;
        summary?: string;
        source?: string;
      };
    }
  | { type: 'plan_proposed'; data: { plan?: string } }
  | { type: 'team_proposed'; data: TeamProposal }
  | {
      type: 'connector_requested';
      data: { request: 'grant' | 'connect'; connector?: string; worker?: string; reason?: string };
    }
  | { type: 'items_proposed'; data: WorkItemsProposal }
  | {
      type: 'question_requested';
      data: {
        question?: string;
        options?: QuestionOption[];
        allow_text: boolean;
        multi?: boolean;
        header?: string;
        questions?: SubQuestion[];
      };
    }
  | {
      type: 'tool_finished';
      data: {
        name?: string;
        tool_call_id?: string;
        status?: string;
        result_preview?: string;
        reason?: string;
        sandbox?: SandboxRecord;
        superseded_worker_call?: string;
        display?: ToolFinishedDisplay;
        standing_rule?: string;
        reviewer_reason?: string;
        allow_anyway?: boolean;
        approval_origin?: string;
        approval_note?: string;
        reviewer_paused?: string;
      };
    }
  | { type: 'turn_end'; data: { status?: string; text?: string } }
  | { type: 'mode_notice'; data: { mode?: string; title?: string; text?: string } }
  | { type: 'model_changed'; data: { model?: string; text?: string } }
  | {
      type: 'memory_saved';
      data: { id?: number; summary?: string; content?: string; previous?: string };
    }
  | { type: 'continuation'; data: { text?: string } }
  | { type: 'compacting'; data: Record<string, never> }
  | { type: 'compacted'; data: { text?: string } }
  | { type: 'interrupted'; data: Record<string, never> }
  | {
      type: 'error';
      data: { error?: string; error_code?: string; request_id?: string; retryable?: boolean };
    }
  | { type: 'input_rejected'; data: { error?: string } }
  | { type: 'turn_done'; data: Record<string, never> };

export type SessionFrameType = SessionFrame['type'];
export type FrameData<T extends SessionFrameType> = Extract<SessionFrame, { type: T }>['data'];

function readSandbox(value: unknown): SandboxRecord | undefined {
  const o = asObject(value);
  if (!o) return undefined;
  return compact({
    state: asText(o.state),
    provider: asText(o.provider),
    network: asText(o.network),
    sites: asTextList(o.sites),
    session_sites: asTextList(o.session_sites),
    folders: asList(o.folders)
      ?.filter(isObject)
      .map((f) =>
        compact({
          path: asText(f.path),
          writable: asBoolean(f.writable),
          exists: asBoolean(f.exists),
        }),
      ),
    logins: asList(o.logins),
  });
}

// Token counts that are not numbers, or are negative, read as 0.
export function readUsage(value: unknown): UsageRecord | undefined {
  const o = asObject(value);
  if (!o) return undefined;
  const count = (v: unknown) => {
    const n = asNumber(v);
    return n !== undefined && n > 0 ? n : 0;
  };
  return compact({
    model: asText(o.model),
    input: count(o.input),
    output: count(o.output),
    cache_read: count(o.cache_read),
    cache_write: count(o.cache_write),
  });
}

function readSource(value: unknown): TurnSource | undefined {
  const o = asObject(value);
  if (!o) return undefined;
  // The board connector carries more fields than the ones typed here; they
  // are kept for the views that read them.
  return {
    ...o,
    ...compact({ ts: asNumber(o.ts), text: asText(o.text), connector: asText(o.connector) }),
  };
}

export function readApprovalRequest(value: unknown): ApprovalRequest {
  const d = asObject(value) ?? {};
  const network = asObject(d.network_request);
  const escalation = asObject(d.escalation);
  const destination = asObject(d.mcp_destination);
  const worker = asObject(d.worker_call);
  return compact({
    tool_call_id: asText(d.tool_call_id),
    name: asText(d.name),
    arguments: asObject(d.arguments),
    reason: asText(d.reason),
    category: asText(d.category),
    standing_target: asText(d.standing_target),
    search_provider: asText(d.search_provider),
    fetch_provider: asText(d.fetch_provider),
    site_wall: asText(d.site_wall),
    network_request: network
      ? compact({
          reason: asText(network.reason),
          evidence: asBoolean(network.evidence),
          hosts: asList(network.hosts)?.filter(isObject),
        })
      : undefined,
    provenance: asText(d.provenance),
    reviewer_unsure: asText(d.reviewer_unsure),
    escalation: escalation
      ? compact({ kind: asText(escalation.kind), reason: asText(escalation.reason) })
      : undefined,
    readonly_ok: asBoolean(d.readonly_ok),
    mcp_destination: destination
      ? compact({ transport: asText(destination.transport), host: asText(destination.host) })
      : undefined,
    worker_call:
      worker && 'tool' in worker ? (worker as JsonObject & { tool: unknown }) : undefined,
  });
}

function readTeamProposal(d: JsonObject): TeamProposal {
  return compact({
    title: d.title,
    summary: d.summary,
    groups: d.groups,
    planned_items: d.planned_items,
    tool_call_id: asText(d.tool_call_id),
    members: asList(d.members)?.filter(isObject) as TeamMemberProposal[] | undefined,
    enable_chat: asBoolean(d.enable_chat),
    note: asText(d.note),
    offer: asObject(d.offer) as Record<string, string[]> | undefined,
    other_connected: asTextList(d.other_connected),
    lead_mode: asText(d.lead_mode),
    model_options: asObject(d.model_options) as Record<string, string[]> | undefined,
    runnable_models: asList(d.runnable_models)?.filter(isObject) as TeamProposal['runnable_models'],
    lead_model: asText(d.lead_model),
  });
}

function readItemsProposal(d: JsonObject): WorkItemsProposal {
  return compact({
    tool_call_id: asText(d.tool_call_id),
    title: d.title,
    summary: d.summary,
    targets: d.targets,
    external_actions: d.external_actions,
    activities: d.activities,
    workstreams: d.workstreams,
    final_acceptance: d.final_acceptance,
    items: asList(d.items)?.filter(isObject),
    note: asText(d.note),
  });
}

function readOptions(value: unknown): QuestionOption[] | undefined {
  return asList(value)?.filter((o): o is QuestionOption => typeof o === 'string' || isObject(o));
}

function readDisplay(value: unknown): ToolFinishedDisplay | undefined {
  const o = asObject(value);
  if (!o) return undefined;
  const team = asObject(o.team_created);
  return compact({
    team_created: team
      ? compact({ team_id: asText(team.team_id), workers: asList(team.workers) })
      : undefined,
    hidden_by_filters: asNumber(o.hidden_by_filters),
  });
}

const readers: { [T in SessionFrameType]: (d: JsonObject) => FrameData<T> } = {
  sandbox_preparing: (d) => compact({ provider: asText(d.provider) }),
  sandbox_ready: () => ({}),
  ready: (d) => {
    const trust = asObject(d.command_trust);
    return compact({
      sandbox: readSandbox(d.sandbox),
      model: asText(d.model),
      mode: asText(d.mode),
      command_trust: trust
        ? compact({
            required: asBoolean(trust.required),
            workspace: asText(trust.workspace),
            requested_commands: asTextList(trust.requested_commands),
          })
        : undefined,
      workspace: asText(d.workspace),
      temp_workspace: asBoolean(d.temp_workspace),
      running: asBoolean(d.running),
    });
  },
  turn_start: (d) =>
    compact({ source: readSource(d.source), input: asText(d.input), display: asText(d.display) }),
  assistant_delta: (d) => compact({ text: asText(d.text) }),
  reasoning_delta: (d) => compact({ text: asText(d.text) }),
  assistant_message: (d) =>
    compact({ text: asText(d.text), reasoning: asText(d.reasoning), usage: readUsage(d.usage) }),
  tool_proposed: (d) =>
    compact({
      name: asText(d.name),
      arguments: asObject(d.arguments),
      tool_call_id: asText(d.tool_call_id),
    }),
  permission_required: (d) => readApprovalRequest(d),
  directory_requested: (d) =>
    compact({
      reason: asText(d.reason),
      path: asText(d.path),
      writable: asBoolean(d.writable),
      primary: asBoolean(d.primary),
    }),
  tool_requested: (d) =>
    compact({
      name: asText(d.name),
      reason: asText(d.reason),
      installable: d.installable === true,
      version: asText(d.version),
      summary: asText(d.summary),
      source: asText(d.source),
    }),
  plan_proposed: (d) => compact({ plan: asText(d.plan) }),
  team_proposed: (d) => readTeamProposal(d),
  connector_requested: (d) =>
    compact({
      request: d.request === 'grant' ? ('grant' as const) : ('connect' as const),
      connector: asText(d.connector),
      worker: asText(d.worker),
      reason: asText(d.reason),
    }),
  items_proposed: (d) => readItemsProposal(d),
  question_requested: (d) =>
    compact({
      question: asText(d.question),
      options: readOptions(d.options),
      allow_text: d.allow_text !== false,
      multi: asBoolean(d.multi),
      header: asText(d.header),
      questions: asList(d.questions)
        ?.filter(isObject)
        .map((q) =>
          compact({
            question: asText(q.question),
            header: asText(q.header),
            options: readOptions(q.options),
            allow_text: asBoolean(q.allow_text),
            multi: asBoolean(q.multi),
          }),
        ),
    }),
  tool_finished: (d) =>
    compact({
      name: asText(d.name),
      tool_call_id: asText(d.tool_call_id),
      status: asText(d.status),
      result_preview: asText(d.result_preview),
      reason: asText(d.reason),
      sandbox: readSandbox(d.sandbox),
      superseded_worker_call: asText(d.superseded_worker_call),
      display: readDisplay(d.display),
      standing_rule: asText(d.standing_rule),
      reviewer_reason: asText(d.reviewer_reason),
      allow_anyway: asBoolean(d.allow_anyway),
      approval_origin: asText(d.approval_origin),
      approval_note: asText(d.approval_note),
      reviewer_paused: asText(d.reviewer_paused),
    }),
  turn_end: (d) => compact({ status: asText(d.status), text: asText(d.text) }),
  mode_notice: (d) =>
    compact({ mode: asText(d.mode), title: asText(d.title), text: asText(d.text) }),
  model_changed: (d) => compact({ model: asText(d.model), text: asText(d.text) }),
  memory_saved: (d) => {
    // The id is a number; a numeric text is accepted as one.
    const id =
      asNumber(d.id) ?? (typeof d.id === 'string' && d.id.trim() !== '' ? Number(d.id) : undefined);
    return compact({
      id: id !== undefined && Number.isFinite(id) ? id : undefined,
      summary: asText(d.summary),
      content: asText(d.content),
      previous: asText(d.previous),
    });
  },
  continuation: (d) => compact({ text: asText(d.text) }),
  compacting: () => ({}),
  compacted: (d) => compact({ text: asText(d.text) }),
  interrupted: () => ({}),
  error: (d) =>
    compact({
      error: asText(d.error),
      error_code: asText(d.error_code),
      request_id: asText(d.request_id),
      retryable: asBoolean(d.retryable),
    }),
  input_rejected: (d) => compact({ error: asText(d.error) }),
  turn_done: () => ({}),
};

export const sessionFrameTypes = Object.keys(readers) as SessionFrameType[];

// Reads one parsed server message. Anything that is not an object with a
// known `type` gives null; an absent or non-object `data` reads as empty.
export function readSessionFrame(value: unknown): SessionFrame | null {
  if (!isObject(value) || typeof value.type !== 'string') return null;
  const type = value.type as SessionFrameType;
  if (!Object.prototype.hasOwnProperty.call(readers, type)) return null;
  const data = asObject(value.data) ?? {};
  const read = readers[type] as (d: JsonObject) => unknown;
  return { type, data: read(data) } as SessionFrame;
}

// Reads one message text; a text that is no JSON gives null.
export function parseSessionFrame(text: string): SessionFrame | null {
  try {
    return readSessionFrame(JSON.parse(text));
  } catch {
    return null;
  }
}

// ---------------------------------------------------------------- events socket

export interface AutomationRunStarted {
  type: 'automation_run_started';
  data: { task_title?: string; session_id?: string; workspace?: string; agent: string };
}
export type EventsFrame = AutomationRunStarted;

export function readEventsFrame(value: unknown): EventsFrame | null {
  if (!isObject(value) || value.type !== 'automation_run_started') return null;
  const d = asObject(value.data) ?? {};
  return {
    type: 'automation_run_started',
    data: compact({
      task_title: asText(d.task_title),
      session_id: asText(d.session_id),
      workspace: asText(d.workspace),
      agent: asText(d.agent) || 'trelvin',
    }),
  };
}

// ---------------------------------------------------------------- client frames

export const approvalDecisions = [
  'once',
  'deny',
  'this_run',
  'always_command',
  'always_domain',
  'always_site',
  'always_task',
  'always_tool',
  'always_trust',
  'readonly_session',
] as const;
export type ApprovalDecision = (typeof approvalDecisions)[number];

export type Attachment =
  | { kind: 'image' | 'pdf'; name: string; mime: string; data_url: string }
  | { kind: 'text'; name: string; mime: string; text: string };

export interface TeamMemberAnswer {
  persona: string;
  name?: string;
  connectors: string[];
  approval_guidance?: string;
  model?: string;
}

export type ClientFrame =
  | {
      type: 'user_message';
      text: string;
      model?: string;
      attachments?: Attachment[];
      skill?: string;
    }
  | { type: 'approval'; decision: string }
  | { type: 'allow_anyway'; name: string; arguments: JsonObject }
  | { type: 'directory_response'; granted: boolean; path?: string; writable: boolean }
  | { type: 'tool_response'; approved: boolean }
  | { type: 'plan_response'; approved: boolean; mode?: string; feedback?: string }
  | {
      type: 'team_response';
      approved: boolean;
      feedback?: string;
      enable_chat?: boolean;
      members?: TeamMemberAnswer[];
    }
  | { type: 'connector_response'; approved: boolean }
  | { type: 'items_response'; approved: boolean; feedback?: string }
  | { type: 'question_response'; answer: string }
  | { type: 'interrupt' }
  | { type: 'retry' }
  | { type: 'set_mode'; mode: string }
  | { type: 'set_model'; model: string };

export type ClientFrameType = ClientFrame['type'];

export function userMessageFrame(
  text: string,
  attachments?: Attachment[] | null,
  model?: string | null,
  skill?: string | null,
): ClientFrame {
  return compact({
    type: 'user_message' as const,
    text,
    model: model ? model : undefined,
    attachments: attachments && attachments.length ? attachments : undefined,
    skill: skill ? skill : undefined,
  });
}

export function approvalMessage(decision: string): ClientFrame {
  return { type: 'approval', decision };
}

export function allowAnywayMessage(name: string, args?: JsonObject | null): ClientFrame {
  return { type: 'allow_anyway', name, arguments: args ?? {} };
}

export function directoryResponseMessage(
  granted: boolean,
  path?: string | null,
  writable = false,
): ClientFrame {
  const trimmed = typeof path === 'string' ? path.trim() : '';
  return compact({
    type: 'directory_response' as const,
    granted,
    path: trimmed ? trimmed : undefined,
    writable: Boolean(writable),
  });
}

export function toolResponseMessage(approved: boolean): ClientFrame {
  return { type: 'tool_response', approved };
}

export function planResponseMessage(
  approved: boolean,
  mode?: string | null,
  feedback?: string | null,
): ClientFrame {
  return compact({
    type: 'plan_response' as const,
    approved,
    mode: mode ? mode : undefined,
    feedback: feedback ? feedback : undefined,
  });
}

export function teamResponseMessage(
  approved: boolean,
  feedback?: string | null,
  enableChat?: boolean | null,
  members?: TeamMemberAnswer[] | null,
): ClientFrame {
  return compact({
    type: 'team_response' as const,
    approved,
    feedback: feedback ? feedback : undefined,
    enable_chat: typeof enableChat === 'boolean' ? enableChat : undefined,
    members: members ?? undefined,
  });
}

// One member of a team answer: the name only when set (trimmed), the
// guidance and the model only when given.
export function teamMemberAnswer(member: {
  persona: string;
  name?: string | null;
  connectors?: string[] | null;
  approvalGuidance?: string | null;
  model?: string | null;
}): TeamMemberAnswer {
  const name = member.name?.trim();
  return compact({
    persona: member.persona,
    name: name ? name : undefined,
    connectors: member.connectors ?? [],
    approval_guidance:
      typeof member.approvalGuidance === 'string' ? member.approvalGuidance : undefined,
    model: member.model ? member.model : undefined,
  });
}

export function connectorResponseMessage(approved: boolean): ClientFrame {
  return { type: 'connector_response', approved };
}

export function itemsResponseMessage(approved: boolean, feedback?: string | null): ClientFrame {
  return compact({
    type: 'items_response' as const,
    approved,
    feedback: feedback ? feedback : undefined,
  });
}

export function questionResponseMessage(answer: string): ClientFrame {
  return { type: 'question_response', answer };
}

export function interruptMessage(): ClientFrame {
  return { type: 'interrupt' };
}

export function retryMessage(): ClientFrame {
  return { type: 'retry' };
}

export function setModeMessage(mode: string): ClientFrame {
  return { type: 'set_mode', mode };
}

export function setModelMessage(model: string): ClientFrame {
  return { type: 'set_model', model };
}

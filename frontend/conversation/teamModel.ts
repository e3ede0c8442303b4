// What the team view computes from the team summary, or, when the server has
// none, from the board and the session list: tasks, workers, worker rows and
// their filter, durations and token totals.
import { isObject, type JsonObject } from '../shell/api';
import { boardItems, type Board } from './board';
import { textOf as text } from '../shell/api/read';

export const workerStateOrder = ['waiting', 'review', 'working', 'queued', 'done'] as const;
export type WorkerGroup = (typeof workerStateOrder)[number] | 'canceled';

export interface TeamTokenCounts {
  input?: number;
  output?: number;
  cache_read?: number;
  cache_write?: number;
  [field: string]: unknown;
}

export interface TeamTask extends JsonObject {
  id: number;
  title?: string;
  state?: string;
  group?: string;
  status?: string;
  waiting?: unknown;
  blocker?: string;
  assignee?: string;
  step?: { done?: number; total?: number };
  pr?: unknown;
  updated?: number;
  elapsed_s?: number;
  timing?: JsonObject;
  timing_partial?: boolean;
  tokens?: TeamTokenCounts;
  usage_partial?: boolean;
}

export interface TeamWorker extends JsonObject {
  actor: string;
  role?: string;
  session_id: string;
  model?: string;
  workspace?: string;
  running?: boolean;
  tokens?: TeamTokenCounts;
  usage_partial?: boolean;
  items?: number[];
}

export interface TeamSummary extends JsonObject {
  lead_session?: string;
  space?: string;
  items: TeamTask[];
  workers: TeamWorker[];
  lead: { running?: boolean; tokens?: TeamTokenCounts };
  totals: {
    done?: number;
    total?: number;
    elapsed_s?: number;
    tokens?: TeamTokenCounts | number;
    asks_answered?: number;
    asks_waiting?: number;
    tokens_by_kind?: TeamTokenCounts;
  };
  counts: { waiting?: number; working?: number; review?: number; queued?: number };
  generated_at?: number;
  pending_requests?: Array<{
    id: string;
    session_id?: string;
    worker?: string;
    title?: string;
    represented_by_task?: unknown;
  }>;
}

export const num = (value: unknown): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : 0;

export function usageTotal(usage: unknown): number {
  if (typeof usage === 'number') return Math.max(0, num(usage));
  if (!isObject(usage)) return 0;
  return (
    Math.max(0, num(usage.input)) +
    Math.max(0, num(usage.output)) +
    Math.max(0, num(usage.cache_read)) +
    Math.max(0, num(usage.cache_write))
  );
}

export function asSummary(value: unknown): TeamSummary | null {
  if (
    !isObject(value) ||
    !Array.isArray(value.items) ||
    !Array.isArray(value.workers) ||
    !isObject(value.lead) ||
    !isObject(value.totals) ||
    !isObject(value.counts)
  )
    return null;
  return value as unknown as TeamSummary;
}

// ---- fallback without a summary ----

function fallbackGroup(item: JsonObject): string {
  if (item.waiting !== undefined && item.waiting !== null && item.waiting !== false)
    return 'waiting';
  if (item.state === 'in_progress') return 'working';
  if (item.state === 'blocked') return 'waiting';
  if (item.state === 'open') return 'queued';
  return text(item.state);
}

export function fallbackTasks(board: Board | null | undefined): TeamTask[] {
  return boardItems(board).map((item) => ({
    ...item,
    group: fallbackGroup(item),
    updated: 0,
    elapsed_s: 0,
    tokens: { input: 0, output: 0, cache_read: 0, cache_write: 0 },
  }));
}

export function fallbackWorkers(
  sessions: readonly JsonObject[],
  leadSession: string,
  tasks: readonly TeamTask[],
): TeamWorker[] {
  return sessions
    .filter(
      (s) => isObject(s.team) && s.team.lead_session === leadSession && text(s.team.actor) !== '',
    )
    .map((s) => {
      const team = s.team as JsonObject;
      const actor = text(team.actor);
      return {
        actor,
        role: text(s.agent),
        session_id: text(s.session_id),
        model: text(s.model),
        workspace: text(s.workspace),
        running: s.liveness === 'working',
        tokens: { input: 0, output: 0, cache_read: 0, cache_write: 0 },
        usage_partial: true,
        items: tasks.filter((task) => task.assignee === actor).map((task) => task.id),
      };
    });
}

// ---- worker rows ----

export interface WorkerRow {
  id: string;
  name: string;
  role: string;
  machine: string;
  task: string;
  attention: boolean;
  working: boolean;
  // The records the row was built from, for callers that open them.
  session: JsonObject | null;
  worker: JsonObject | null;
}

export function buildWorkerRows(
  sessions: unknown,
  summary: unknown,
  machineLabel: string,
): WorkerRow[] {
  const sessionList = Array.isArray(sessions) ? sessions.filter(isObject) : [];
  const summaryRecord = isObject(summary) ? summary : {};
  const workers = Array.isArray(summaryRecord.workers)
    ? summaryRecord.workers.filter(isObject)
    : [];
  const tasks = Array.isArray(summaryRecord.items) ? summaryRecord.items.filter(isObject) : [];
  const ids: string[] = [];
  for (const id of [
    ...sessionList.map((s) => text(s.session_id)),
    ...workers.map((w) => text(w.session_id)),
  ])
    if (id && !ids.includes(id)) ids.push(id);
  return ids.map((id) => {
    const session = sessionList.find((s) => text(s.session_id) === id) ?? null;
    const worker = workers.find((w) => text(w.session_id) === id) ?? null;
    const team = isObject(session?.team) ? session.team : {};
    const name = text(worker?.actor) || text(team.actor) || text(session?.agent) || id;
    const itemIds = Array.isArray(worker?.items) ? worker.items : [];
    const open = tasks.filter(
      (task) =>
        (itemIds.includes(task.id) || (name !== '' && task.assignee === name)) &&
        task.group !== 'done' &&
        task.group !== 'canceled',
    );
    const task =
      open
        .map((entry) => [text(entry.title), text(entry.status)].filter(Boolean).join(' · '))
        .filter(Boolean)
        .join(' · ') || text(team.current_item);
    return {
      id,
      name,
      role: text(worker?.role) || text(session?.agent),
      machine: text(session?.machine_name) || machineLabel,
      task,
      attention:
        session?.attention === true ||
        open.some((entry) => entry.group === 'waiting') ||
        team.status === 'blocked' ||
        team.status === 'waiting',
      working:
        typeof worker?.running === 'boolean' ? worker.running : session?.liveness === 'working',
      session,
      worker,
    };
  });
}

export interface WorkerFilter {
  role?: string;
  attention?: boolean;
  query?: string;
}

export function filterWorkerRows(rows: readonly WorkerRow[], filter: WorkerFilter): WorkerRow[] {
  const needle = (filter.query ?? '').trim().toLocaleLowerCase();
  return rows.filter(
    (row) =>
      (!filter.role || row.role === filter.role) &&
      (!filter.attention || row.attention) &&
      [row.name, row.role, row.machine, row.task].join(' ').toLocaleLowerCase().includes(needle),
  );
}

// ---- durations ----

export type DurationParts =
  | { key: 'teamview.hours_minutes'; values: { hours: number; minutes: number } }
  | { key: 'teamview.seconds' | 'teamview.minutes'; values: { count: number } };

export function durationParts(seconds: number): DurationParts {
  const s = num(seconds);
  if (s >= 3600)
    return {
      key: 'teamview.hours_minutes',
      values: { hours: Math.floor(s / 3600), minutes: Math.floor((s % 3600) / 60) },
    };
  if (s < 60) return { key: 'teamview.seconds', values: { count: Math.max(0, Math.round(s)) } };
  return { key: 'teamview.minutes', values: { count: Math.max(0, Math.round(s / 60)) } };
}

export const workerPageSize = 8;
export const largeTeamWorkers = 30;

export function lastWorkerPage(rows: number): number {
  return Math.max(0, Math.ceil(rows / workerPageSize) - 1);
}

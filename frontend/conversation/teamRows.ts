// One row per worker of a team, built from the lead's worker sessions and the
// team summary, and the filter the team rail and team view apply to them.
import { isObject, type JsonObject } from '../shell/api';

export interface WorkerRow {
  id: string;
  name: string;
  role: string;
  machine: string;
  task: string;
  attention: boolean;
  working: boolean;
  session: JsonObject | null;
  worker: JsonObject | null;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const records = (value: unknown): JsonObject[] =>
  Array.isArray(value) ? value.filter(isObject) : [];

function sessionId(record: JsonObject): string {
  return text(record.session_id) || text(record.id);
}

function itemGroup(item: JsonObject): string {
  return text(item.group) || text(item.state) || text(item.status);
}

export function buildWorkerRows(
  workerSessions: unknown,
  summary: unknown,
  defaultMachine: string,
): WorkerRow[] {
  const sessions = records(workerSessions);
  const summaryRecord = isObject(summary) ? summary : {};
  const workers = records(summaryRecord.workers);
  const items = records(summaryRecord.items);
  const ids: string[] = [];
  for (const record of [...workers, ...sessions]) {
    const id = sessionId(record);
    if (id && !ids.includes(id)) ids.push(id);
  }
  return ids.map((id) => {
    const worker = workers.find((w) => sessionId(w) === id) ?? null;
    const session = sessions.find((s) => sessionId(s) === id) ?? null;
    const team = isObject(session?.team) ? session.team : {};
    const name = text(worker?.actor) || text(team.actor) || text(session?.agent) || id;
    const open = items.filter((item) => {
      const group = itemGroup(item);
      if (group === 'done' || group === 'canceled') return false;
      return (
        text(item.worker) === id ||
        text(item.session_id) === id ||
        (name !== '' && text(item.assignee).split(':')[0] === name)
      );
    });
    const task =
      open.length > 0
        ? open
            .map((item) =>
              [text(item.title), text(item.status) || itemGroup(item)].filter(Boolean).join(' '),
            )
            .join(' · ')
        : text(session?.current_item) ||
          text(isObject(session?.current_item) ? session.current_item.title : '');
    const teamStatus = text(team.status);
    const attention =
      session?.needs_attention === true ||
      session?.attention === true ||
      open.some((item) => itemGroup(item) === 'waiting') ||
      teamStatus === 'blocked' ||
      teamStatus === 'waiting';
    const working =
      typeof worker?.running === 'boolean' ? worker.running : text(session?.liveness) === 'working';
    return {
      id,
      name,
      role: text(worker?.role) || text(team.role_name) || text(team.title),
      machine: text(worker?.machine) || text(session?.machine_name) || defaultMachine,
      task,
      attention,
      working,
      session,
      worker,
    };
  });
}

export interface WorkerFilter {
  query?: string;
  role?: string;
  attention?: boolean;
}

export function filterWorkerRows(rows: readonly WorkerRow[], filter: WorkerFilter): WorkerRow[] {
  const needle = (filter.query ?? '').trim().toLowerCase();
  return rows.filter((row) => {
    if (filter.role && row.role !== filter.role) return false;
    if (filter.attention && !row.attention) return false;
    if (!needle) return true;
    return [row.name, row.role, row.machine, row.task].join(' ').toLowerCase().includes(needle);
  });
}

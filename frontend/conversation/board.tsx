// The task board's states, their order and texts, attachment references and
// the one-line summaries the conversation views make of board activity.
import type { TFunction } from 'i18next';
import { isObject, type JsonObject } from '../shell/api';
import './board.css';

export type BoardState = 'open' | 'in_progress' | 'blocked' | 'review' | 'done' | 'canceled';

export interface BoardItem extends JsonObject {
  id: number;
  title?: string;
  state?: string;
  assignee?: string;
  waiting?: unknown;
  creator?: string;
  description?: string;
  criteria?: string;
  refs?: unknown;
  timeline?: unknown;
}

export interface BoardEvent extends JsonObject {
  seq?: number;
  kind?: string;
  actor?: string;
  assignee?: string;
  to?: string;
  ts?: string | number;
  body?: string;
  refs?: unknown;
}

export interface Board {
  space?: string;
  items?: unknown;
  [field: string]: unknown;
}

type Translate = TFunction | ((key: string, options?: Record<string, unknown>) => string);

export const finishedStates: readonly string[] = ['done', 'canceled'];

export const isFinished = (state: unknown) =>
  typeof state === 'string' && finishedStates.includes(state);

// The rail's groups, most urgent first.
export const boardStateGroups: ReadonlyArray<{ state: BoardState; key: string }> = [
  { state: 'blocked', key: 'board.state_blocked' },
  { state: 'review', key: 'board.state_awaiting_review' },
  { state: 'in_progress', key: 'board.state_in_progress' },
  { state: 'open', key: 'board.state_queued' },
  { state: 'done', key: 'board.state_done' },
  { state: 'canceled', key: 'board.state_canceled' },
];

export const boardStateLabels: Readonly<Record<string, string>> = {
  open: 'board.state_queued',
  in_progress: 'board.state_in_progress',
  blocked: 'board.state_blocked',
  review: 'board.state_in_review',
  done: 'board.state_done',
  canceled: 'board.state_canceled',
};

export function boardStateLabel(state: string, t: Translate): string {
  const key = boardStateLabels[state];
  return key ? String(t(key)) : state;
}

export type DotState = 'blocked' | 'working' | 'review' | 'done' | 'idle';

// The dot of an item; one that waits on the user always shows as blocked.
export function stateDot(state: unknown, waiting = false): DotState {
  if (waiting) return 'blocked';
  if (state === 'blocked') return 'blocked';
  if (state === 'in_progress') return 'working';
  if (state === 'review') return 'review';
  if (state === 'done') return 'done';
  return 'idle';
}

export function StateDot({ state, waiting }: { state: unknown; waiting?: boolean }) {
  return <span className={`board-dot board-dot-${stateDot(state, waiting)}`} aria-hidden="true" />;
}

export function boardItems(board: Board | null | undefined): BoardItem[] {
  const items = board && Array.isArray(board.items) ? board.items : [];
  return items.filter(
    (item): item is BoardItem =>
      isObject(item) && typeof item.id === 'number' && Number.isInteger(item.id) && item.id > 0,
  );
}

// ---- attachments ----

export const attachmentScheme = 'attachment://';

export interface AttachmentRef {
  name: string;
  label: string;
  image: boolean;
}

export function parseAttachmentRef(ref: string): AttachmentRef | null {
  if (!ref.startsWith(attachmentScheme)) return null;
  const rest = ref.slice(attachmentScheme.length);
  const hash = rest.indexOf('#');
  const name = hash >= 0 ? rest.slice(0, hash) : rest;
  const label = hash >= 0 ? rest.slice(rest.lastIndexOf('#') + 1) : name;
  return { name, label, image: /\.(png|jpe?g|gif|webp)$/i.test(name) };
}

export const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((entry): entry is string => typeof entry === 'string') : [];

export const webLinks = (refs: unknown) =>
  textList(refs).filter((ref) => /^https?:\/\//i.test(ref));

// ---- summaries of board activity ----

export interface BoardUpdateRow {
  item?: number | string | null;
  kind?: string;
  from?: string;
  to?: string;
  title?: string;
  assignee?: string;
  actor?: string;
  refs?: unknown;
  [key: string]: unknown;
}

// A board actor is a name, optionally followed by ":" and a detail.
export function boardActorName(value: unknown): string {
  if (typeof value !== 'string' || !value) return '';
  const colon = value.indexOf(':');
  return colon >= 0 ? value.slice(0, colon) : value;
}

const summaryStateKeys: Record<string, string> = {
  open: 'teamview.state_queued',
  in_progress: 'teamview.state_working',
  review: 'teamview.state_review',
  done: 'teamview.state_done',
  canceled: 'teamview.state_canceled',
};

export function boardStateText(state: string, t: Translate): string {
  const key = summaryStateKeys[state];
  if (key) return String(t(key));
  return String(t(`board.state_${state}`, { defaultValue: state }));
}

function rowName(row: BoardUpdateRow): string {
  return (
    boardActorName(row.assignee) ||
    boardActorName(row.actor) ||
    (typeof row.title === 'string' ? row.title : '') ||
    (row.item === undefined || row.item === null ? '' : String(row.item))
  );
}

export function summarizeBoardRows(rows: readonly BoardUpdateRow[], t: Translate): string {
  if (rows.length === 0) return String(t('teamview.checked'));
  const groups: Array<{ kind: string; names: string[] }> = [];
  for (const row of rows) {
    const kind = row.kind === 'moved' ? row.to || 'changed' : String(row.kind ?? '');
    let group = groups.find((entry) => entry.kind === kind);
    if (!group) {
      group = { kind, names: [] };
      groups.push(group);
    }
    const name = rowName(row);
    if (name && !group.names.includes(name)) group.names.push(name);
  }
  const texts = groups.map((group) => {
    const verb = String(
      t(`teamview.update_${group.kind}`, { defaultValue: String(t('teamview.update_changed')) }),
    );
    const parts = [group.names.slice(0, 3).join(', '), verb];
    if (group.names.length > 3)
      parts.push(String(t('teamview.more', { count: group.names.length - 3 })));
    return parts.filter(Boolean).join(' · ');
  });
  let line = texts.slice(0, 3).join(' · ');
  if (texts.length > 3) line += ` · ${String(t('teamview.more', { count: texts.length - 3 }))}`;
  return line;
}

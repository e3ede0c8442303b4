// Texts about the rows of a team board update: who did something, the
// board's state names, and the one-line summary of a run of rows.
import type { TFunction } from 'i18next';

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

type Translate = TFunction | ((key: string, options?: Record<string, unknown>) => string);

// A board actor is a name, optionally followed by ":" and a detail.
export function boardActorName(value: unknown): string {
  if (typeof value !== 'string' || !value) return '';
  const colon = value.indexOf(':');
  return colon >= 0 ? value.slice(0, colon) : value;
}

const stateKeys: Record<string, string> = {
  open: 'teamview.state_queued',
  in_progress: 'teamview.state_working',
  review: 'teamview.state_review',
  done: 'teamview.state_done',
  canceled: 'teamview.state_canceled',
};

export function boardStateLabel(state: string, t: Translate): string {
  const key = stateKeys[state];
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
  const groups: Array<{ verb: string; names: string[] }> = [];
  for (const row of rows) {
    const verb = row.kind === 'moved' ? row.to || 'changed' : String(row.kind ?? '');
    let group = groups.find((entry) => entry.verb === verb);
    if (!group) {
      group = { verb, names: [] };
      groups.push(group);
    }
    const name = rowName(row);
    if (name && !group.names.includes(name)) group.names.push(name);
  }
  const texts = groups.map((group) => {
    const verbText = String(
      t(`teamview.update_${group.verb}`, {
        defaultValue: String(t('teamview.update_changed')),
      }),
    );
    const parts = [group.names.slice(0, 3).join(', '), verbText];
    if (group.names.length > 3)
      parts.push(String(t('teamview.more', { count: group.names.length - 3 })));
    return parts.filter(Boolean).join(' · ');
  });
  let line = texts.slice(0, 3).join(' · ');
  if (texts.length > 3) line += ` · ${String(t('teamview.more', { count: texts.length - 3 }))}`;
  return line;
}

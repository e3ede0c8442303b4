// How the transcript list becomes what the view draws: rows of single items
// and collapsible turns of agent work, and the lines inside a turn.
import type {
  ApprovalItem,
  AssistantItem,
  ToolItem,
  TranscriptItem,
  TurnSource,
} from '../shell/api';
import { groupBoardUpdates } from './transcriptModel';

export type TurnItem = ToolItem | AssistantItem | ApprovalItem;

export type TranscriptRow =
  | { turn: TurnItem[]; live: boolean }
  | { item: TranscriptItem; i: number; sources?: TurnSource[]; steps?: TranscriptItem[] };

export type TurnLine =
  | { type: 'narr'; text: string }
  | { type: 'step'; tool: ToolItem; approval?: ApprovalItem }
  | { type: 'ask'; approval: ApprovalItem };

const waitingKinds = new Set(['approval', 'dirreq', 'planreq', 'question']);

function isTurnItem(item: TranscriptItem): item is TurnItem {
  if (item.kind === 'tool' || item.kind === 'assistant') return true;
  return item.kind === 'approval' && item.resolved !== undefined;
}

function isWaiting(item: TranscriptItem): boolean {
  return waitingKinds.has(item.kind) && (item as { resolved?: unknown }).resolved === undefined;
}

export function transcriptRows(
  items: readonly TranscriptItem[],
  running: boolean,
): TranscriptRow[] {
  const rows: TranscriptRow[] = [];
  let pending: TurnItem[] = [];
  const flush = (live: boolean) => {
    if (pending.length === 0) return;
    const list = pending;
    pending = [];
    if (live && list.some((item) => item.kind !== 'assistant')) {
      rows.push({ turn: list, live: true });
      return;
    }
    let end = list.length;
    while (end > 0 && list[end - 1].kind === 'assistant') end -= 1;
    if (end > 0) rows.push({ turn: list.slice(0, end), live: false });
    for (const item of list.slice(end)) rows.push({ item, i: -1 });
  };
  for (const row of groupBoardUpdates(items)) {
    const { item } = row;
    if (isTurnItem(item)) {
      pending.push(item);
      continue;
    }
    // Requests that still wait are shown above the composer, not here, and
    // they do not end the stretch of work around them.
    if (isWaiting(item)) continue;
    flush(false);
    const single: TranscriptRow = { item, i: row.index };
    if (row.sources) single.sources = row.sources;
    if (row.steps) single.steps = row.steps;
    rows.push(single);
  }
  flush(running);
  return rows;
}

export function turnLines(items: readonly TurnItem[]): TurnLine[] {
  const lines: TurnLine[] = [];
  // The place in `items` of the tool item behind each step line.
  const stepIndex = new Map<TurnLine, number>();
  items.forEach((item, index) => {
    if (item.kind === 'tool') {
      const step: TurnLine = { type: 'step', tool: item };
      stepIndex.set(step, index);
      lines.push(step);
    } else if (item.kind === 'assistant' && item.text !== '') {
      lines.push({ type: 'narr', text: item.text });
    }
  });
  items.forEach((item, index) => {
    if (item.kind !== 'approval') return;
    let best: (TurnLine & { type: 'step' }) | null = null;
    let bestDistance = Number.POSITIVE_INFINITY;
    for (const line of lines) {
      if (line.type !== 'step' || line.approval || line.tool.name !== item.name) continue;
      const distance = Math.abs((stepIndex.get(line) ?? 0) - index);
      if (distance < bestDistance) {
        best = line;
        bestDistance = distance;
      }
    }
    if (best && item.resolved !== 'deny') {
      best.approval = item;
      return;
    }
    let position = 0;
    for (let k = 0; k < index; k++) if (items[k].kind !== 'approval') position += 1;
    lines.splice(Math.min(position, lines.length), 0, { type: 'ask', approval: item });
  });
  return lines;
}

// The index of the notice that may offer "Retry": only a failure at the very
// end, followed by nothing but informational notices.
export function lastRetriableNotice(items: readonly TranscriptItem[]): number {
  for (let i = items.length - 1; i >= 0; i--) {
    const item = items[i];
    if (item.kind !== 'notice') return -1;
    if (item.retriable) return i;
    if (item.tone !== 'info') return -1;
  }
  return -1;
}

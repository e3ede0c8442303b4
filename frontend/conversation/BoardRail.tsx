// The session's board as the right rail shows it: its items grouped by
// state, each opening the item. The board pages own the full board.
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { isObject, type JsonObject } from '../shell/api';

export interface RailBoard {
  space?: string;
  items?: unknown;
  [field: string]: unknown;
}

const stateOrder = ['in_progress', 'review', 'open', 'done', 'canceled'];

export function boardStateText(state: string, t: TFunction): string {
  const fixed: Record<string, string> = {
    open: 'teamview.state_queued',
    in_progress: 'teamview.state_working',
    review: 'teamview.state_review',
    done: 'teamview.state_done',
    canceled: 'teamview.state_canceled',
  };
  return fixed[state] ? t(fixed[state]) : t(`board.state_${state}`, { defaultValue: state });
}

export function BoardRail({
  board,
  onExpand,
  onOpenItem,
}: {
  board: RailBoard | null;
  onExpand?: () => void;
  onOpenItem?: (item: JsonObject) => void;
}) {
  const { t } = useTranslation();
  const items = Array.isArray(board?.items) ? board.items.filter(isObject) : [];
  const states: string[] = [];
  for (const item of items) {
    const state = typeof item.state === 'string' ? item.state : 'open';
    if (!states.includes(state)) states.push(state);
  }
  states.sort((a, b) => {
    const ia = stateOrder.indexOf(a);
    const ib = stateOrder.indexOf(b);
    return (ia < 0 ? stateOrder.length : ia) - (ib < 0 ? stateOrder.length : ib);
  });
  if (items.length === 0)
    return (
      <button type="button" className="rail-empty-link" onClick={() => onExpand?.()}>
        {t('rail.board_expand')}
      </button>
    );
  return (
    <div className="board-rail">
      {states.map((state) => (
        <div key={state} className="board-rail-group">
          <div className="rail-caption">{boardStateText(state, t)}</div>
          {items
            .filter((item) => (typeof item.state === 'string' ? item.state : 'open') === state)
            .map((item, index) => (
              <button
                key={typeof item.id === 'string' ? item.id : index}
                type="button"
                className="rail-row"
                onClick={() => onOpenItem?.(item)}
              >
                <span className="rail-row-name">
                  {typeof item.title === 'string' ? item.title : String(item.id ?? '')}
                </span>
              </button>
            ))}
        </div>
      ))}
    </div>
  );
}

// The session's task board in the right rail: the unfinished items grouped
// by state, most urgent first, with the finished ones behind a toggle.
import { memo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualRows } from '../shell/VirtualRows';
import {
  boardItems,
  boardStateGroups,
  isFinished,
  StateDot,
  type Board,
  type BoardItem,
} from './board';
import './board.css';

// One row, drawn again only when its item changes (a board fetched again
// keeps the items that did not change, see shareUnchanged).
const BoardRailRow = memo(function BoardRailRow({
  item,
  onOpenItem,
  onExpand,
}: {
  item: BoardItem;
  onOpenItem?: (id: number) => void;
  onExpand: () => void;
}) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      className="board-rail-row"
      title={t('board.open_item')}
      onClick={() => (onOpenItem ? onOpenItem(item.id) : onExpand())}
    >
      <StateDot state={item.state} />
      <span className="board-rail-id">#{item.id}</span>
      <span className="board-rail-title">{item.title ?? ''}</span>
      {item.assignee ? <span className="board-rail-assignee">{item.assignee}</span> : null}
    </button>
  );
});

export function BoardRail({
  board,
  onExpand,
  onOpenItem,
}: {
  board: Board | null | undefined;
  onExpand: () => void;
  onOpenItem?: (id: number) => void;
}) {
  const { t } = useTranslation();
  const [showFinished, setShowFinished] = useState(false);
  const items = boardItems(board);
  const finished = items.filter((item) => isFinished(item.state)).length;
  const groups = boardStateGroups
    .filter((group) => showFinished || !isFinished(group.state))
    .map((group) => ({ ...group, items: items.filter((item) => item.state === group.state) }))
    .filter((group) => group.items.length > 0);
  return (
    <div className="board-rail" data-testid="board-rail">
      {groups.length === 0 && <div className="board-empty">{t('board.no_active_work')}</div>}
      {groups.map((group) => (
        <div key={group.state} className="board-rail-group" data-state={group.state}>
          <div className="rail-caption">{t(group.key)}</div>
          <VirtualRows
            className="board-rail-rows"
            count={group.items.length}
            rowKey={(index) => group.items[index].id}
            estimateSize={28}
            renderRow={(index) => (
              <BoardRailRow item={group.items[index]} onOpenItem={onOpenItem} onExpand={onExpand} />
            )}
          />
        </div>
      ))}
      {finished > 0 && (
        <button
          type="button"
          className="btn-link board-finished-toggle"
          onClick={() => setShowFinished((shown) => !shown)}
        >
          {showFinished ? t('board.hide_finished') : t('board.finished_show', { count: finished })}
        </button>
      )}
    </div>
  );
}

// One task of a team with its board item, its worker and what waits on it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  shownError,
  accepted,
  addBoardComment,
  fetchBoardAttachment,
  fetchBoardItem,
  moveBoardItem,
  type JsonObject,
} from '../shell/api';
import { type BoardItem, num, type TeamTask, type TeamWorker } from '../conversation';
import { BoardItemDetail } from './BoardItemDetail';
import { UsageBreakdown } from './teamUsage';
import './work.css';
import { useMountedRef } from '../shell/useMountedRef';

export function TeamTaskDetail({
  task,
  leadSession,
  workers,
  onWorker,
  onRefresh,
}: {
  task: TeamTask | null;
  leadSession: string;
  workers: readonly TeamWorker[];
  onWorker: (worker: TeamWorker) => void;
  onRefresh: () => void;
}) {
  const { t } = useTranslation();
  const [detail, setDetail] = useState<BoardItem | null>(null);
  const [error, setError] = useState('');
  const live = useMountedRef();
  const taskId = task?.id;
  const updated = task?.updated;
  const load = useCallback(async () => {
    if (taskId === undefined) return;
    try {
      const answer = await fetchBoardItem(leadSession, taskId);
      if (!live.current) return;
      if ('error' in answer) setError(t('teamview.load_error'));
      else {
        setDetail(answer as unknown as BoardItem);
        setError('');
      }
    } catch {
      if (live.current) setError(t('teamview.load_error'));
    }
  }, [taskId, leadSession, live, t]);
  useEffect(() => {
    void load();
  }, [load, updated]);
  // One action at a time: a second click before the answer sends nothing.
  const acting = useRef(false);
  const [busy, setBusy] = useState(false);
  const act = async (run: () => Promise<JsonObject>): Promise<boolean> => {
    if (acting.current) return false;
    acting.current = true;
    setBusy(true);
    try {
      try {
        accepted(await run());
      } catch (reason) {
        if (live.current) setError(shownError(reason, t('teamview.action_error')));
        return false;
      }
      await load().catch(() => undefined);
      onRefresh();
      return true;
    } finally {
      acting.current = false;
      if (live.current) setBusy(false);
    }
  };
  const loadAttachment = useCallback(
    (name: string) => fetchBoardAttachment(leadSession, name),
    [leadSession],
  );
  const workerOf = (actor: unknown) => workers.find((w) => w.actor === actor && actor);
  const related: TeamWorker[] = [];
  if (detail) {
    const names = [detail.assignee];
    for (const event of Array.isArray(detail.timeline) ? detail.timeline : [])
      if (event && typeof event === 'object') names.push(event.actor, event.assignee);
    for (const name of names) {
      const worker = workerOf(name);
      if (worker && !related.includes(worker)) related.push(worker);
    }
  }
  return (
    <div className="team-task-detail" data-testid="team-task-detail">
      <h3>{task?.title || t('teamview.task_unavailable')}</h3>
      {task && num(task.elapsed_s) > 0 && (
        <>
          <UsageBreakdown values={task.timing} kind="time" partial={task.timing_partial === true} />
          <UsageBreakdown
            values={task.tokens}
            kind="tokens"
            partial={task.usage_partial === true}
          />
        </>
      )}
      {error && (
        <p className="inbox-error" role="alert">
          {error}
        </p>
      )}
      {detail && (
        <BoardItemDetail
          hideTitle
          detail={detail}
          loadAttachment={loadAttachment}
          onShowWorker={
            workerOf(detail.assignee)
              ? () => onWorker(workerOf(detail.assignee) as TeamWorker)
              : undefined
          }
          onTransition={(id, to, comment) =>
            act(() => moveBoardItem(leadSession, id, to, comment ?? ''))
          }
          onAddNote={(id, body) => act(() => addBoardComment(leadSession, id, body))}
          busy={busy}
        />
      )}
      {related.length > 0 && (
        <div className="team-related">
          <h4>{t('teamview.related_conversations')}</h4>
          {related.map((worker) => (
            <button
              key={worker.session_id}
              type="button"
              className="inbox-session-chip"
              onClick={() => onWorker(worker)}
            >
              {worker.actor} ↗
            </button>
          ))}
        </div>
      )}
    </div>
  );
}

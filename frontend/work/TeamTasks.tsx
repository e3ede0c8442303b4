// The rows of a team's work tab: the totals line, the heading of the tasks that
// wait for the user, and one task's row.
import { memo } from 'react';
import { useTranslation } from 'react-i18next';
import type { JsonObject } from '../shell/api';
import {
  StateDot,
  formatTokenCount,
  num,
  usageTotal,
  type TeamSummary,
  type TeamTask,
} from '../conversation';
import { DurationText } from './teamUsage';
import './work.css';
import { textOf as text } from '../shell/api/read';
import { dateAndTime } from '../shell/text/clock';

export function TeamTotalsLine({ summary }: { summary: TeamSummary }) {
  const { t } = useTranslation();
  const totals = summary.totals ?? {};
  const tokens = usageTotal(totals.tokens);
  const waiting = num(totals.asks_waiting);
  const asks = num(totals.asks_answered) + waiting;
  return (
    <div className="team-totals" data-testid="team-totals">
      {t('teamview.done_count', { done: num(totals.done), total: num(totals.total) })}
      {' · '}
      <DurationText seconds={num(totals.elapsed_s)} />
      {' · '}
      {t('teamview.tokens_count', { count: tokens, value: formatTokenCount(tokens) })}
      {' · '}
      {t('teamview.asks_count', { count: asks })}
      {waiting > 0 ? ` ${t('teamview.asks_waiting', { count: waiting })}` : ''}
    </div>
  );
}

export function TeamWaitingHeading({ count, asks }: { count: number; asks: number }) {
  const { t } = useTranslation();
  return (
    <h3 className="team-waiting-heading">
      {count > 0
        ? t('teamview.waiting_count', { count })
        : asks > 0
          ? t('teamview.answer_needed')
          : t('teamview.nothing_waiting')}
    </h3>
  );
}

export function hasWaiting(task: TeamTask): boolean {
  return task.waiting !== undefined && task.waiting !== null && task.waiting !== false;
}

// Drawn again only when its task, the clock or its machine changes.
export const TeamTaskRow = memo(function TeamTaskRow({
  task,
  onOpen,
  machine,
  now,
}: {
  task: TeamTask;
  onOpen: (id: number) => void;
  machine?: string | null;
  now: number;
}) {
  const { t } = useTranslation();
  const group = text(task.group);
  const waiting = group === 'waiting';
  const preview =
    hasWaiting(task) && typeof task.waiting === 'object'
      ? text((task.waiting as JsonObject).preview)
      : '';
  const status =
    preview ||
    (waiting ? text(task.blocker) : '') ||
    text(task.status) ||
    t(`teamview.state_${group}`);
  const step = task.step && typeof task.step === 'object' ? task.step : null;
  const updated = num(task.updated);
  return (
    <button
      type="button"
      className="team-task-row"
      data-testid="team-task-row"
      onClick={() => onOpen(task.id)}
    >
      <StateDot state={task.state} waiting={waiting} />
      <span className="team-grow">
        <span className="team-task-title" dir="auto">
          {task.title ?? ''}
        </span>
        <br />
        <span className={waiting ? 'team-task-status-waiting' : 'team-small'}>{status}</span>
      </span>
      {task.assignee ? (
        <span
          className="team-small"
          title={`${task.assignee} · ${machine || t('teamview.this_machine')}`}
        >
          {task.assignee} · {machine || t('teamview.this_machine')}
        </span>
      ) : null}
      {step ? (
        <span className="team-pill">
          {Math.min(num(step.done) + 1, num(step.total))}/{num(step.total)}
        </span>
      ) : null}
      {task.pr ? <span className="team-pill">PR</span> : null}
      <span
        className="team-small"
        title={updated ? dateAndTime(new Date(updated * 1000)) : undefined}
      >
        {updated ? <DurationText seconds={Math.max(0, now - updated)} /> : '—'}
      </span>
    </button>
  );
});

// The team of a lead session: its tasks by state, its workers, the requests
// that wait for the user, one task with its board item, and the quick look
// above the lead's composer.
import { memo, useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualRows } from '../shell/VirtualRows';
import {
  shownError,
  accepted,
  addBoardComment,
  fetchBoardAttachment,
  fetchBoardItem,
  fetchInbox,
  moveBoardItem,
  resolveInboxItem,
  type InboxItem,
  type JsonObject,
} from '../shell/api';
import { Icon } from '../shell/icons';
import {
  StateDot,
  type Board,
  type BoardItem,
  formatTokenCount,
  WorkerSearchField,
  InboxItemCard,
  asSummary,
  buildWorkerRows,
  fallbackTasks,
  fallbackWorkers,
  filterWorkerRows,
  lastWorkerPage,
  largeTeamWorkers,
  num,
  usageTotal,
  workerPageSize,
  workerStateOrder,
  type TeamSummary,
  type TeamTask,
  type TeamWorker,
  type WorkerFilter,
} from '../conversation';
import { BoardItemDetail } from './BoardItemDetail';
import { TeamStats } from './TeamStats';
import { TeamWorkerPane } from './TeamWorkerPane';
import { DurationText, UsageBreakdown } from './teamUsage';
import './work.css';
import { useEscapeLayer } from '../shell/layers/escapeLayers';
import { useMountedRef } from '../shell/useMountedRef';
import { textOf as text } from '../shell/api/read';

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

function hasWaiting(task: TeamTask): boolean {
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
        <span className="team-task-title">{task.title ?? ''}</span>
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
        title={updated ? new Date(updated * 1000).toLocaleString() : undefined}
      >
        {updated ? <DurationText seconds={Math.max(0, now - updated)} /> : '—'}
      </span>
    </button>
  );
});

export function TeamWorkerList({
  summary,
  sessions,
  onWorker,
  machine,
  filter,
  onFilter,
  page,
  onPage,
}: {
  summary: TeamSummary;
  sessions: readonly JsonObject[];
  onWorker: (worker: TeamWorker) => void;
  machine?: string | null;
  filter: WorkerFilter;
  onFilter: (filter: WorkerFilter) => void;
  page: number;
  onPage: (page: number) => void;
}) {
  const { t } = useTranslation();
  const workerIds = new Set(summary.workers.map((w) => w.session_id));
  const rows = filterWorkerRows(
    buildWorkerRows(
      sessions.filter((s) => workerIds.has(text(s.session_id))),
      summary,
      machine || t('teamview.this_machine'),
    ),
    filter,
  );
  const shownPage = Math.min(Math.max(0, page), lastWorkerPage(rows.length));
  const start = shownPage * workerPageSize;
  const pageRows = rows.slice(start, start + workerPageSize);
  return (
    <div className="team-worker-list" data-testid="team-worker-list">
      <WorkerSearchField
        value={filter.query ?? ''}
        onChange={(query) => {
          onFilter({ ...filter, query });
          onPage(0);
        }}
      />
      {(filter.role || filter.attention) && (
        <div className="team-small">
          {filter.role || t('teamview.needs_attention')}{' '}
          <button
            type="button"
            className="btn-link"
            onClick={() => {
              onFilter({ query: filter.query });
              onPage(0);
            }}
          >
            {t('teamview.clear_filter')}
          </button>
        </div>
      )}
      <div className="team-small">{t('teamview.worker_matches', { count: rows.length })}</div>
      {pageRows.map((row) => (
        <button
          key={row.id}
          type="button"
          className="team-worker-row"
          data-testid="team-worker-row"
          onClick={() => row.worker && onWorker(row.worker as TeamWorker)}
        >
          <span
            className={`board-dot board-dot-${row.attention ? 'blocked' : row.working ? 'working' : 'idle'}`}
            aria-hidden="true"
          />
          <span className="team-grow">
            {row.name}
            {row.role ? <span className="team-small"> · {row.role}</span> : null}
            <br />
            <span className="team-small">{row.task || t('teamview.idle')}</span>
          </span>
          <span className="team-small">{row.machine}</span>
          <span className="team-small">{formatTokenCount(usageTotal(row.worker?.tokens))}</span>
        </button>
      ))}
      {rows.length > workerPageSize && (
        <div className="team-pager">
          <button
            type="button"
            className="btn btn-small"
            aria-label={t('teamview.previous_workers')}
            disabled={shownPage === 0}
            onClick={() => onPage(shownPage - 1)}
          >
            ‹
          </button>
          <span data-testid="team-worker-range">
            {t('teamview.worker_range', {
              start: start + 1,
              end: Math.min(start + workerPageSize, rows.length),
              count: rows.length,
            })}
          </span>
          <button
            type="button"
            className="btn btn-small"
            aria-label={t('teamview.next_workers')}
            disabled={(shownPage + 1) * workerPageSize >= rows.length}
            onClick={() => onPage(shownPage + 1)}
          >
            ›
          </button>
        </div>
      )}
    </div>
  );
}

type PendingRequest = NonNullable<TeamSummary['pending_requests']>[number];

export function TeamPendingRequests({
  requests,
  onRefresh,
}: {
  requests: readonly PendingRequest[];
  onRefresh: () => void;
}) {
  const { t } = useTranslation();
  const [shown, setShown] = useState<InboxItem | null>(null);
  const [error, setError] = useState('');
  const live = useMountedRef();
  const open = async (request: PendingRequest) => {
    setError('');
    try {
      const items = await fetchInbox(text(request.session_id) || null, 'pending');
      if (!live.current) return;
      setShown(items.find((item) => item.id === request.id) ?? null);
    } catch {
      if (live.current) setError(t('teamview.load_error'));
    }
    onRefresh();
  };
  // A failure is passed on to the card, which shows it where the user acted.
  const resolve = async (id: string, resolution: string, machine: string | null) => {
    await resolveInboxItem(id, resolution, machine);
    if (!live.current) return;
    if (id === shown?.id) setShown(null);
    onRefresh();
  };
  const stillListed = shown && requests.some((request) => request.id === shown.id);
  return (
    <div className="team-pending" data-testid="team-pending">
      <h4>{t('teamview.pending_requests', { count: requests.length })}</h4>
      {requests.map((request) => (
        <button
          key={request.id}
          type="button"
          className="team-request-row"
          onClick={() => void open(request)}
        >
          <StateDot state="blocked" />
          <span>
            {text(request.worker)} · {text(request.title)}
          </span>
        </button>
      ))}
      {error && (
        <p className="inbox-error" role="alert">
          {error}
        </p>
      )}
      {shown && stillListed && (
        <InboxItemCard
          item={shown}
          compact
          onResolve={(id, resolution, machine) => resolve(id, resolution, machine)}
        />
      )}
    </div>
  );
}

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
  const act = async (run: () => Promise<JsonObject>): Promise<boolean> => {
    if (acting.current) return false;
    acting.current = true;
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

export interface WorkerPaneInput {
  worker: TeamWorker;
  tasks: TeamTask[];
  machine: string | null;
  machineName: string | null;
  leadSession: string;
  onOpenTask: (id: number) => void;
  onRefresh: () => void;
}

export interface TeamViewProps {
  summary: unknown;
  board: Board | null | undefined;
  initialItem?: number | null;
  initialWorkerId?: string | null;
  initialWorkerFilter?: WorkerFilter | null;
  onOpenFullSession?: (sessionId: string) => void;
  openKey?: unknown;
  sessionId: string;
  sessions: readonly JsonObject[];
  machine?: string | null;
  machineName?: string | null;
  onClose: () => void;
  onRefresh: () => void;
  // The worker pane and the statistics are views of their own; a caller may
  // hand in others.
  renderWorkerPane?: (input: WorkerPaneInput) => ReactNode;
  renderStats?: (summary: TeamSummary) => ReactNode;
}

function defaultWorkerPane(input: WorkerPaneInput): ReactNode {
  return (
    <TeamWorkerPane
      worker={input.worker}
      tasks={input.tasks}
      onTask={input.onOpenTask}
      machine={input.machine}
      machineName={input.machineName}
      onRefresh={input.onRefresh}
    />
  );
}

type Tab = 'work' | 'workers' | 'stats';

export function TeamView(props: TeamViewProps) {
  const { t } = useTranslation();
  const {
    board,
    initialItem,
    initialWorkerId,
    initialWorkerFilter,
    openKey,
    sessionId,
    sessions,
    machine,
    machineName,
    onClose,
    onRefresh,
  } = props;
  const summary = asSummary(props.summary);
  const [tab, setTab] = useState<Tab>(initialWorkerFilter ? 'workers' : 'work');
  const [filter, setFilter] = useState<WorkerFilter>(initialWorkerFilter ?? {});
  const [page, setPage] = useState(0);
  const [taskId, setTaskId] = useState<number | null>(initialItem ?? null);
  const [workerId, setWorkerId] = useState<string | null>(initialWorkerId ?? null);
  const filterKey = JSON.stringify(initialWorkerFilter ?? null);
  useEffect(() => {
    setTab(initialWorkerFilter ? 'workers' : 'work');
    setFilter(initialWorkerFilter ?? {});
    setPage(0);
    setTaskId(initialItem ?? null);
    setWorkerId(initialWorkerId ?? null);
    // The filter is compared by its content, not its identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- as said above
  }, [initialItem, initialWorkerId, filterKey, sessionId, openKey]);

  // Escape closes the team view when it is the topmost layer (a dialog opened
  // from it closes first) and the key was not typed into one of its fields.
  useEscapeLayer(true, (event) => {
    const target = event.target as HTMLElement | null;
    const tag = target?.tagName;
    if (tag === 'INPUT' || tag === 'TEXTAREA' || target?.isContentEditable) return false;
    onClose();
  });

  const tasks: TeamTask[] = summary ? summary.items : fallbackTasks(board);
  const workers: TeamWorker[] = summary
    ? summary.workers
    : fallbackWorkers(sessions, sessionId, tasks);
  const worker = workerId ? (workers.find((w) => w.session_id === workerId) ?? null) : null;
  const task = taskId !== null ? (tasks.find((entry) => entry.id === taskId) ?? null) : null;
  const openTask = useCallback((id: number) => {
    setTaskId(id);
    setWorkerId(null);
  }, []);
  const openWorker = (next: TeamWorker) => {
    setWorkerId(next.session_id);
    setTaskId(null);
  };
  const selected = taskId !== null || workerId !== null;
  const shownTab: Tab = summary ? tab : 'work';
  const waiting = num(summary?.counts.waiting);

  const groups = (now: number, rowMachine: string | null, counted: boolean) =>
    workerStateOrder.map((group) => {
      const inGroup = tasks.filter((entry) => entry.group === group);
      if (!counted && inGroup.length === 0) return null;
      const heading = (
        <>
          {t(`teamview.state_${group}`)}
          {counted ? ` ${inGroup.length}` : ''}
        </>
      );
      const rows = (
        <VirtualRows
          className="team-group-rows"
          count={inGroup.length}
          rowKey={(index) => inGroup[index].id}
          estimateSize={52}
          renderRow={(index) => (
            <TeamTaskRow task={inGroup[index]} onOpen={openTask} machine={rowMachine} now={now} />
          )}
        />
      );
      if (group === 'done' && counted)
        return (
          <details key={group} className="team-group" data-group={group}>
            <summary>{heading}</summary>
            {rows}
          </details>
        );
      return (
        <div key={group} className="team-group" data-group={group}>
          <h4>{heading}</h4>
          {rows}
        </div>
      );
    });

  let body: ReactNode;
  if (taskId !== null)
    body = (
      <TeamTaskDetail
        key={taskId}
        task={task}
        leadSession={sessionId}
        workers={workers}
        onWorker={openWorker}
        onRefresh={onRefresh}
      />
    );
  else if (workerId !== null)
    body = worker ? (
      (props.renderWorkerPane ?? defaultWorkerPane)({
        worker,
        tasks: tasks.filter((entry) => (worker.items ?? []).includes(entry.id)),
        machine:
          text(sessions.find((s) => s.session_id === worker.session_id)?.machine) ||
          machine ||
          null,
        machineName: machineName ?? null,
        leadSession: sessionId,
        onOpenTask: openTask,
        onRefresh,
      })
    ) : (
      <p className="team-small">{t('teamview.load_error')}</p>
    );
  else if (!summary)
    body = (
      <>
        <p className="team-small">{t('teamview.summary_unavailable')}</p>
        {groups(Date.now() / 1000, null, false)}
      </>
    );
  else if (shownTab === 'work') {
    const pending = summary.pending_requests ?? [];
    const unrepresented = pending.some((request) => !request.represented_by_task);
    body = (
      <>
        <TeamWaitingHeading
          count={unrepresented ? 0 : waiting}
          asks={num(summary.totals.asks_waiting)}
        />
        <TeamTotalsLine summary={summary} />
        {pending.length > 0 && <TeamPendingRequests requests={pending} onRefresh={onRefresh} />}
        {num(summary.totals.total) === 0 && <p className="team-small">{t('teamview.no_tasks')}</p>}
        {groups(num(summary.generated_at), machineName ?? null, true)}
      </>
    );
  } else if (shownTab === 'workers')
    body = (
      <>
        <h3>{t('teamview.workers_count', { count: workers.length })}</h3>
        <TeamTotalsLine summary={summary} />
        <TeamWorkerList
          summary={summary}
          sessions={sessions}
          onWorker={openWorker}
          machine={machineName}
          filter={filter}
          onFilter={setFilter}
          page={page}
          onPage={setPage}
        />
      </>
    );
  else body = props.renderStats ? props.renderStats(summary) : <TeamStats summary={summary} />;

  return (
    <div className="team-view" data-testid="team-view">
      <div className="team-view-header">
        {selected ? (
          <button
            type="button"
            className="btn-link"
            onClick={() => {
              setTaskId(null);
              setWorkerId(null);
            }}
          >
            ← {t('teamview.title')}
          </button>
        ) : (
          <div className="team-tabs" role="tablist">
            {(summary ? (['work', 'workers', 'stats'] as Tab[]) : (['work'] as Tab[])).map(
              (name) => (
                <button
                  key={name}
                  type="button"
                  role="tab"
                  aria-selected={shownTab === name}
                  className={`team-tab${shownTab === name ? ' team-tab-active' : ''}`}
                  onClick={() => setTab(name)}
                >
                  {t(`teamview.${name}`)}
                  {name === 'work' && waiting > 0 && <span className="inbox-badge">{waiting}</span>}
                </button>
              ),
            )}
          </div>
        )}
        {worker && taskId === null && props.onOpenFullSession && (
          <button
            type="button"
            className="btn btn-small"
            onClick={() => props.onOpenFullSession?.(worker.session_id)}
          >
            {t('teamview.full_session')}
          </button>
        )}
        <button
          type="button"
          className="ocean-icon-button team-close"
          aria-label={t('teamview.close')}
          title={t('teamview.close')}
          onClick={onClose}
        >
          <Icon name="x" size={16} />
        </button>
      </div>
      {body}
    </div>
  );
}

export function TeamQuickLook({
  summary: given,
  onOpen,
  machine,
}: {
  summary: unknown;
  onOpen: (taskId?: number) => void;
  machine?: string | null;
}) {
  const { t } = useTranslation();
  const summary = asSummary(given);
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPress = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [open]);
  useEscapeLayer(open, () => {
    setOpen(false);
    button.current?.focus();
  });
  if (!summary) return null;
  const counts = summary.counts;
  const asksWaiting = num(summary.totals.asks_waiting);
  const dot =
    num(counts.waiting) > 0 || asksWaiting > 0
      ? 'blocked'
      : summary.lead.running === true || summary.workers.some((w) => w.running === true)
        ? 'working'
        : 'idle';
  const now = num(summary.generated_at);
  const large = summary.workers.length > largeTeamWorkers;
  const listed = workerStateOrder
    .filter((group) => !large || group === 'waiting')
    .flatMap((group) => summary.items.filter((task) => task.group === group));
  const roles: string[] = [];
  for (const worker of summary.workers) {
    const role = text(worker.role);
    if (!roles.includes(role)) roles.push(role);
  }
  return (
    <div className="team-quick-look" ref={box}>
      <button
        ref={button}
        type="button"
        className="team-quick-button"
        aria-label={t('teamview.quick_look')}
        aria-expanded={open}
        onClick={() => setOpen((shown) => !shown)}
      >
        <Icon name="team" size={14} />
        <span className={`board-dot board-dot-${dot}`} data-testid="team-quick-dot" />
        <span>
          {t('teamview.counts', {
            working: num(counts.working),
            review: num(counts.review),
            queued: num(counts.queued),
          })}
        </span>
      </button>
      {open && (
        <div
          className="team-quick-pop"
          data-testid="team-quick-pop"
          role="dialog"
          aria-label={t('teamview.quick_look')}
        >
          <TeamWaitingHeading count={num(counts.waiting)} asks={asksWaiting} />
          <TeamTotalsLine summary={summary} />
          {listed.map((task) => (
            <TeamTaskRow
              key={task.id}
              task={task}
              machine={machine}
              now={now}
              onOpen={(id) => {
                setOpen(false);
                onOpen(id);
              }}
            />
          ))}
          {large &&
            roles.map((role) => {
              const members = summary.workers.filter((w) => text(w.role) === role);
              return (
                <button
                  key={`role-${role}`}
                  type="button"
                  className="team-request-row"
                  data-testid="team-quick-role"
                  onClick={() => {
                    setOpen(false);
                    onOpen();
                  }}
                >
                  {role} × {members.length}{' '}
                  {t('teamview.working_count', {
                    count: members.filter((w) => w.running === true).length,
                  })}
                </button>
              );
            })}
          <button
            type="button"
            className="btn-link"
            onClick={() => {
              setOpen(false);
              onOpen();
            }}
          >
            {t('teamview.open_view')} →
          </button>
        </div>
      )}
    </div>
  );
}

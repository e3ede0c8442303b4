// The team of a lead session, its tabs of tasks, workers and statistics, and
// the quick look above the lead's composer.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualRows } from '../shell/VirtualRows';
import { type JsonObject } from '../shell/api';
import { Icon } from '../shell/icons';
import {
  type Board,
  asSummary,
  fallbackTasks,
  fallbackWorkers,
  largeTeamWorkers,
  num,
  workerStateOrder,
  type TeamSummary,
  type TeamTask,
  type TeamWorker,
  type WorkerFilter,
} from '../conversation';
import { TeamStats } from './TeamStats';
import { TeamWorkerPane } from './TeamWorkerPane';
import './work.css';
import { useEscapeLayer } from '../shell/layers/escapeLayers';
import { textOf as text } from '../shell/api/read';
import { TeamTaskRow, TeamTotalsLine, TeamWaitingHeading } from './TeamTasks';
import { TeamWorkerList } from './TeamWorkerList';
import { TeamPendingRequests } from './TeamPendingRequests';
import { TeamTaskDetail } from './TeamTaskDetail';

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

// The computer of a worker's session: the lead's own when it lists that
// session, since session ids are unique only on the computer that made them
// (another computer may list a session of the same id); else the computer
// that lists it, else the lead's.
function workerMachine(
  sessions: readonly JsonObject[],
  session: string,
  lead: string | null,
): string | null {
  const on = (s: JsonObject) => text(s.machine) || null;
  if (sessions.some((s) => s.session_id === session && on(s) === lead)) return lead;
  return on(sessions.find((s) => s.session_id === session) ?? {}) || lead;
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
        machine: workerMachine(sessions, worker.session_id, machine ?? null),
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
        {pending.length > 0 && (
          <TeamPendingRequests requests={pending} machine={machine ?? null} onRefresh={onRefresh} />
        )}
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
            <span className="back-arrow" aria-hidden="true">
              ←
            </span>{' '}
            {t('teamview.title')}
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

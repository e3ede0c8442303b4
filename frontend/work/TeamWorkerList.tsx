// The workers of a team, by state, searchable and paged when the team is large.
import { useTranslation } from 'react-i18next';
import type { JsonObject } from '../shell/api';
import {
  formatTokenCount,
  WorkerSearchField,
  buildWorkerRows,
  filterWorkerRows,
  lastWorkerPage,
  usageTotal,
  workerPageSize,
  type TeamSummary,
  type TeamWorker,
  type WorkerFilter,
} from '../conversation';
import './work.css';
import { textOf as text } from '../shell/api/read';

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
            <bdi>{row.name}</bdi>
            {row.role ? (
              <span className="team-small">
                {' · '}
                <bdi>{row.role}</bdi>
              </span>
            ) : null}
            <br />
            <span className="team-small" dir="auto">
              {row.task || t('teamview.idle')}
            </span>
          </span>
          <span className="team-small" dir="auto">
            {row.machine}
          </span>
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

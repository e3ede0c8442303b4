import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { formatTokenCount, num, usageTotal, type TeamSummary } from '../conversation';
import { DurationText, UsageBreakdown } from './teamUsage';
import { dateAndTime } from '../shell/text/clock';
import './work.css';

export const chartWidth = 500;
export const chartHeight = 130;
const chartFloor = 120;
const chartSteps = 40;
export const roleColours = 5;

interface UsagePoint {
  role: string;
  ts: number;
  tokens: number;
}

const usagePoints = (value: unknown): UsagePoint[] =>
  Array.isArray(value)
    ? value
        .filter((p): p is Record<string, unknown> => !!p && typeof p === 'object')
        .map((p) => ({ role: String(p.role ?? ''), ts: num(p.ts), tokens: num(p.tokens) }))
    : [];

const firstSeen = (values: string[]) => [...new Set(values)];

// The stacked areas of cumulative tokens by role: for 41 sample times from
// the first point to the last, each role's running total is stacked on the
// roles seen before it, scaled to the team's total.
export function stackedAreas(
  points: unknown,
  total: number,
): { roles: string[]; paths: string[]; from: number; to: number } | null {
  const list = usagePoints(points);
  if (list.length === 0) return null;
  const from = list[0].ts;
  const raw = (points as Record<string, unknown>[])[(points as unknown[]).length - 1];
  const to = typeof raw?.ts === 'number' && Number.isFinite(raw.ts) ? raw.ts : from + 1;
  const roles = firstSeen(list.map((p) => p.role));
  // Points may add up to more than the reported total (late or repeated
  // points); the scale takes the larger, so that no area leaves the drawing.
  const pointed = list.reduce((sum, p) => sum + Math.max(0, p.tokens), 0);
  const scale = Math.max(1, total, pointed);
  const times = Array.from(
    { length: chartSteps + 1 },
    (_, i) => from + ((to - from) * i) / chartSteps,
  );
  const below = times.map(() => 0);
  const paths = roles.map((role) => {
    const own = list.filter((p) => p.role === role);
    const upper = times.map((time, i) => {
      const cumulative = own.filter((p) => p.ts <= time).reduce((sum, p) => sum + p.tokens, 0);
      return below[i] + cumulative;
    });
    const point = (stacked: number, i: number) =>
      `${(i / chartSteps) * chartWidth},${chartFloor - Math.min(1, Math.max(0, stacked / scale)) * chartFloor}`;
    const top = upper.map(point);
    const bottom = below.map(point).reverse();
    upper.forEach((value, i) => (below[i] = value));
    return `M${top.join(' L')} L${bottom.join(' L')} Z`;
  });
  return { roles, paths, from, to };
}

// The kinds of request the table has names for; another kind the server
// may add shows under a neutral label, never as a raw key.
const askKinds = new Set(['approvals', 'questions', 'reviews', 'staffing', 'grants']);

export function StatCard({ label, value }: { label: string; value: React.ReactNode }) {
  return (
    <div className="team-stat-card">
      <small>{label}</small>
      <b>{value}</b>
    </div>
  );
}

interface RankEntry {
  label: string;
  value: number;
  workers: { actor: string; tokens: number }[];
}

const localTime = (seconds: number) => dateAndTime(new Date(seconds * 1000));

// Where a team's tokens and time went, and how often it needed the user.
export function TeamStats({ summary }: { summary: TeamSummary }) {
  const { t } = useTranslation();
  const [mode, setMode] = useState<'worker' | 'role'>('worker');
  const [chart, setChart] = useState(false);
  const [openRole, setOpenRole] = useState<string | null>(null);

  const totals = summary.totals ?? {};
  const totalTokens = usageTotal(totals.tokens);
  const leadTokens = usageTotal(summary.lead?.tokens);
  const answered = num(totals.asks_answered);
  const waiting = num(totals.asks_waiting);
  const done = num(totals.done);
  const elapsed = num(totals.elapsed_s);
  const workers = (summary.workers ?? []).map((w) => ({
    actor: String(w.actor ?? ''),
    role: String(w.role ?? ''),
    tokens: usageTotal(w.tokens),
  }));

  let entries: RankEntry[] =
    mode === 'worker'
      ? workers.map((w) => ({ label: w.actor, value: w.tokens, workers: [] }))
      : firstSeen(workers.map((w) => w.role)).map((role) => {
          const members = workers.filter((w) => w.role === role);
          return {
            label: role,
            value: members.reduce((sum, w) => sum + w.tokens, 0),
            workers: members.map((w) => ({ actor: w.actor, tokens: w.tokens })),
          };
        });
  entries = [...entries].sort((a, b) => b.value - a.value);
  const allEntries = entries.length;
  const topFive = mode === 'worker' && allEntries > 30;
  if (topFive) entries = entries.slice(0, 5);
  const largest = Math.max(1, ...entries.map((e) => e.value));

  const areas = chart ? stackedAreas(summary.usage_points, totalTokens) : null;
  const asks =
    summary.asks && typeof summary.asks === 'object'
      ? (summary.asks as Record<string, unknown>)
      : {};
  const timing =
    summary.timing && typeof summary.timing === 'object'
      ? (summary.timing as Record<string, unknown>)
      : null;
  const workerSeconds = timing
    ? (num(timing.model_ms) + num(timing.tool_ms) + num(timing.waited_ms)) / 1000
    : 0;
  const ratio = elapsed === 0 ? '0' : (workerSeconds / elapsed).toFixed(1);

  return (
    <div className="team-stats" data-testid="team-stats">
      <div className="team-stat-cards">
        <StatCard label={t('teamview.tokens')} value={formatTokenCount(totalTokens)} />
        <StatCard label={t('teamview.elapsed')} value={<DurationText seconds={elapsed} />} />
        <StatCard label={t('teamview.needed_you')} value={answered + waiting} />
        <StatCard label={t('teamview.tasks')} value={`${done} / ${num(totals.total)}`} />
      </div>

      <section>
        <div className="team-split-bar" data-testid="lead-share">
          <span
            className="team-split-lead"
            style={{ width: `${(leadTokens / Math.max(1, totalTokens)) * 100}%` }}
          />
          <span className="team-split-workers" />
        </div>
        <p className="team-small">
          {t('teamview.lead')} {formatTokenCount(leadTokens)}
          {' · '}
          {t('teamview.workers')} {formatTokenCount(totalTokens - leadTokens)}
        </p>
        <UsageBreakdown
          values={totals.tokens_by_kind}
          kind="tokens"
          partial={summary.usage_partial === true}
        />
      </section>

      <section>
        <h4>{t('teamview.where_tokens')}</h4>
        <div className="team-stat-toggles toggle-group" role="group">
          <button type="button" aria-pressed={mode === 'worker'} onClick={() => setMode('worker')}>
            {t('teamview.by_worker')}
          </button>
          <button type="button" aria-pressed={mode === 'role'} onClick={() => setMode('role')}>
            {t('teamview.by_role')}
          </button>
        </div>
        {topFive && <p className="team-small">{t('teamview.top_five', { count: allEntries })}</p>}
        <ul className="team-rank" data-testid="team-rank">
          {entries.map((entry) => {
            const body = (
              <>
                <span className="team-rank-label">{entry.label}</span>
                <span className="team-rank-track">
                  <span style={{ width: `${(entry.value / largest) * 100}%` }} />
                </span>
                <span className="team-rank-value">{formatTokenCount(entry.value)}</span>
              </>
            );
            return (
              <li key={entry.label}>
                {mode === 'role' ? (
                  <button
                    type="button"
                    className="team-rank-row"
                    aria-expanded={openRole === entry.label}
                    onClick={() =>
                      setOpenRole((open) => (open === entry.label ? null : entry.label))
                    }
                  >
                    {body}
                  </button>
                ) : (
                  <div className="team-rank-row">{body}</div>
                )}
                {mode === 'role' && openRole === entry.label && (
                  <ul className="team-rank-members">
                    {entry.workers.map((w) => (
                      <li key={w.actor}>
                        {w.actor}
                        {' · '}
                        {formatTokenCount(w.tokens)}
                      </li>
                    ))}
                  </ul>
                )}
              </li>
            );
          })}
        </ul>
      </section>

      <section>
        <button type="button" className="btn btn-small" onClick={() => setChart((shown) => !shown)}>
          {chart ? t('teamview.hide_chart') : t('teamview.show_chart')}
        </button>
        {chart &&
          (areas ? (
            <figure className="team-chart">
              <svg
                viewBox={`0 0 ${chartWidth} ${chartHeight}`}
                width={chartWidth}
                height={chartHeight}
                role="img"
                aria-label={t('teamview.tokens_over_time')}
              >
                {areas.paths.map((d, index) => (
                  <path
                    key={areas.roles[index]}
                    d={d}
                    className={`team-role-${index % roleColours}`}
                  />
                ))}
              </svg>
              <figcaption>
                <div className="team-chart-legends">
                  {areas.roles.map((role, index) => (
                    <span key={role} className="team-chart-legend">
                      <span
                        className={`board-dot team-role-${index % roleColours}`}
                        aria-hidden="true"
                      />{' '}
                      {role === 'lead' ? t('teamview.lead') : role}
                    </span>
                  ))}
                </div>
                <div className="team-small team-chart-range">
                  {localTime(areas.from)} — {localTime(areas.to)}
                </div>
              </figcaption>
            </figure>
          ) : (
            <p className="team-small">{t('teamview.no_usage')}</p>
          ))}
      </section>

      <section>
        <h4>{t('teamview.needed_you')}</h4>
        <table className="team-asks">
          <thead>
            <tr>
              <th />
              <th>{t('teamview.answered')}</th>
              <th>{t('teamview.waiting')}</th>
            </tr>
          </thead>
          <tbody>
            {Object.entries(asks).map(([kind, counts]) => {
              const record =
                counts && typeof counts === 'object' ? (counts as Record<string, unknown>) : {};
              return (
                <tr key={kind}>
                  <th scope="row">
                    {askKinds.has(kind) ? t(`teamview.ask_${kind}`) : t('teamview.ask_other')}
                  </th>
                  <td>{num(record.answered)}</td>
                  <td>{num(record.waiting)}</td>
                </tr>
              );
            })}
          </tbody>
        </table>
        {typeof summary.median_answer_s === 'number' && (
          <p className="team-small">
            {t('teamview.median_answer')} <DurationText seconds={summary.median_answer_s} />
          </p>
        )}
        {done > 0 && (
          <p className="team-small">
            {t('teamview.asks_per_task', { value: ((answered + waiting) / done).toFixed(1) })}
          </p>
        )}
      </section>

      <section>
        <h4>{t('teamview.where_time')}</h4>
        <UsageBreakdown
          values={summary.timing}
          kind="time"
          partial={summary.timing_partial === true}
        />
        {timing && (
          <p className="team-small" data-testid="time-line">
            <DurationText seconds={elapsed} /> {t('teamview.elapsed')}
            {' · '}
            <DurationText seconds={workerSeconds} /> {t('teamview.worker_time')}
            {' · '}
            {ratio}×
          </p>
        )}
      </section>
    </div>
  );
}

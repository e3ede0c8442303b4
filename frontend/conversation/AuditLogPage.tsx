import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { VirtualRows } from '../shell/VirtualRows';
import { fetchAuditEvents, type AuditFilters } from '../shell/api';
import { PageHeading } from '../shell/icons';
import './conversation.css';
import './audit.css';

// One event of the server's audit trail. Every field may be missing; the
// server has sanitized the arguments before it stored them.
export interface AuditEvent {
  id?: unknown;
  tool?: unknown;
  connector?: unknown;
  stage?: unknown;
  status?: unknown;
  timestamp?: unknown;
  session_id?: unknown;
  approval?: unknown;
  resource?: unknown;
  args?: unknown;
  reason?: unknown;
  result_preview?: unknown;
}

export const panelCardClass = 'panel-card';
export const panelInputClass = 'panel-input';
export const panelButtonClass = 'btn btn-primary';

export const auditLimit = 150;

function text(value: unknown): string | undefined {
  if (typeof value === 'string') return value === '' ? undefined : value;
  if (typeof value === 'number' || typeof value === 'boolean') return String(value);
  return undefined;
}

// The arguments as key=value pairs: a text as it stands, any other value as
// its JSON text.
export function formatKeyValues(record: Record<string, unknown>): string {
  return Object.entries(record)
    .map(([key, value]) => {
      let shown: string;
      if (typeof value === 'string') shown = value;
      else {
        try {
          shown = JSON.stringify(value) ?? String(value);
        } catch {
          shown = String(value);
        }
      }
      return `${key}=${shown}`;
    })
    .join('  ');
}

export function AuditEventCard({ ev }: { ev: AuditEvent }) {
  const { t } = useTranslation();
  const stage = text(ev.stage);
  const status = text(ev.status);
  const approval = text(ev.approval);
  const resource = text(ev.resource);
  const args =
    typeof ev.args === 'object' && ev.args !== null && !Array.isArray(ev.args)
      ? (ev.args as Record<string, unknown>)
      : null;
  const note = text(ev.reason) ?? text(ev.result_preview);
  let second = `${t('audit.session')} ${text(ev.session_id) ?? '-'}`;
  if (approval) second += ` · ${approval}`;
  if (status) second += ` · ${status}`;
  return (
    <div className={`${panelCardClass} audit-card`} data-testid="audit-event">
      <div className="audit-line">
        <span className="audit-tool" dir="auto">
          {text(ev.tool) ?? ''}
        </span>{' '}
        <span className="audit-faint">
          <bdi>{text(ev.connector) ?? t('audit.fallback_tool')}</bdi> ·{' '}
          {stage ?? status ?? t('audit.fallback_event')} · {text(ev.timestamp) ?? ''}
        </span>
      </div>
      <div className="audit-meta">{second}</div>
      {resource && <div className="audit-meta">{t('audit.resource', { value: resource })}</div>}
      {args && Object.keys(args).length > 0 && (
        <div className="audit-args">{formatKeyValues(args)}</div>
      )}
      {note && (
        <div className="audit-faint audit-note" dir="auto">
          {note}
        </div>
      )}
    </div>
  );
}

export function AuditLogPage() {
  const { t } = useTranslation();
  // null until the first list arrived: "no events" is said only of a list
  // the server answered.
  const [events, setEvents] = useState<AuditEvent[] | null>(null);
  // The last load failed: the events last read (if any) stay, marked so.
  const [failed, setFailed] = useState(false);
  const [session, setSession] = useState('');
  const [connector, setConnector] = useState('');
  const [tool, setTool] = useState('');
  const filters = useRef({ session, connector, tool });
  filters.current = { session, connector, tool };
  const generation = useRef(0);

  // Each load replaces the list; an answer overtaken by a newer load is
  // dropped, so the list always matches the last filters asked for.
  const load = useCallback(() => {
    const mine = ++generation.current;
    const { session: s, connector: c, tool: tl } = filters.current;
    const query: AuditFilters = { limit: auditLimit };
    if (s.trim()) query.session_id = s.trim();
    if (c.trim()) query.connector = c.trim();
    if (tl.trim()) query.tool = tl.trim();
    fetchAuditEvents(query).then(
      (list) => {
        if (mine !== generation.current) return;
        setEvents(list.filter((e) => typeof e === 'object' && e !== null) as AuditEvent[]);
        setFailed(false);
      },
      () => {
        if (mine === generation.current) setFailed(true);
      },
    );
  }, []);

  useEffect(() => {
    load();
    return () => {
      generation.current += 1;
    };
  }, [load]);

  return (
    <div className="dazaze-page audit-page" data-testid="audit-page">
      <PageHeading title={t('audit.title')} subtitle={t('audit.sub')} />
      <div className="audit-filters">
        <input
          className={panelInputClass}
          value={session}
          placeholder={t('audit.placeholder_session')}
          aria-label={t('audit.placeholder_session')}
          onChange={(event) => setSession(event.target.value)}
        />
        <input
          className={panelInputClass}
          value={connector}
          placeholder={t('audit.placeholder_connector')}
          aria-label={t('audit.placeholder_connector')}
          onChange={(event) => setConnector(event.target.value)}
        />
        <input
          className={panelInputClass}
          value={tool}
          placeholder={t('audit.placeholder_tool')}
          aria-label={t('audit.placeholder_tool')}
          onChange={(event) => setTool(event.target.value)}
        />
        <button type="button" className={panelButtonClass} onClick={load}>
          {t('audit.filter')}
        </button>
      </div>
      {failed && (
        <div className="audit-list">
          <div className={`${panelCardClass} audit-empty`} role="alert" data-testid="audit-failed">
            {events === null ? t('outcome.load_failed') : t('outcome.refresh_failed')}
          </div>
        </div>
      )}
      {events === null ? null : events.length === 0 ? (
        !failed && (
          <div className="audit-list">
            <div className={`${panelCardClass} audit-empty`}>{t('audit.no_events')}</div>
          </div>
        )
      ) : (
        <VirtualRows
          className="audit-list"
          count={events.length}
          rowKey={(index) => `${index}:${text(events[index].id) ?? ''}`}
          estimateSize={110}
          renderRow={(index) => <AuditEventCard ev={events[index]} />}
        />
      )}
    </div>
  );
}

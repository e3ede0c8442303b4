// The cards for messages that reach a session from outside: a chat message
// of a connected app, a run of team board updates with the lead's steps in
// response, and the note that a team was created.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import type { TurnSource } from '../shell/api';
import { ConnectorBadge, hexToRgba, lookupConnectorLogo } from '../shell/icons';
import { TaskChip } from '../shell/markdown';
import { boardActorName, boardStateText, summarizeBoardRows, type BoardUpdateRow } from './board';
import { TurnHead } from './TurnView';
import { dateOnly, shortTime } from '../shell/text/clock';

const cardColour = '#6b7280';
const cardSoftColour = hexToRgba(cardColour, 0.12) || 'var(--line)';

// The age of a timestamp (Unix seconds) as a short relative text.
export function messageAge(ts: unknown, t: TFunction): string {
  if (typeof ts !== 'number' || !Number.isFinite(ts)) return '';
  const age = Date.now() - ts * 1000;
  if (age < 45_000) return t('inbox.rel_just_now');
  const minutes = Math.round(age / 60_000);
  if (minutes < 60) return t('inbox.rel_minutes_ago', { count: minutes });
  const hours = Math.round(age / 3_600_000);
  if (hours < 24) return t('inbox.rel_hours_ago', { count: hours });
  const days = Math.round(age / 86_400_000);
  if (days < 7) return t('inbox.rel_days_ago', { count: days });
  return dateOnly(new Date(ts * 1000));
}

export function clockTime(ts: unknown): string {
  if (typeof ts !== 'number' || !Number.isFinite(ts)) return '';
  return shortTime(new Date(ts * 1000));
}

export function ConnectorMessageCard({ source }: { source: TurnSource }) {
  const { t } = useTranslation();
  const [hover, setHover] = useState(false);
  const [focus, setFocus] = useState(false);
  const { key, entry } = lookupConnectorLogo(source.connector);
  const ids = [source.channel_id ?? '', source.sender_id ?? ''].join(' · ');
  return (
    <div className="connector-card" data-brand={key}>
      <div
        className="connector-card-head"
        title={ids}
        tabIndex={0}
        style={{ background: cardSoftColour }}
        onMouseEnter={() => setHover(true)}
        onMouseLeave={() => setHover(false)}
        onFocus={() => setFocus(true)}
        onBlur={() => setFocus(false)}
        data-testid="connector-card-head"
      >
        <ConnectorBadge
          connector={{ logo: source.connector, brand_color: cardColour }}
          size={20}
          title={entry.label}
        />
        {hover || focus ? (
          <span className="connector-card-ids">{ids}</span>
        ) : (
          <>
            <span className="connector-card-channel" style={{ color: cardColour }}>
              {source.channel_name}
            </span>
            <span>·</span>
            <span>{source.sender_name}</span>
            <span className="connector-card-via">
              {t('inbox.connector_via', { label: entry.label })}
            </span>
          </>
        )}
        <time className="connector-card-time" title={clockTime(source.ts)}>
          {messageAge(source.ts, t)}
        </time>
      </div>
      <div className="connector-card-body">{source.text}</div>
    </div>
  );
}

interface BoardRecord {
  rows?: unknown;
  check_in?: unknown;
}

const boardOf = (source: TurnSource): BoardRecord =>
  source.board && typeof source.board === 'object' ? (source.board as BoardRecord) : {};
const rowsOf = (source: TurnSource): BoardUpdateRow[] => {
  const rows = boardOf(source).rows;
  return Array.isArray(rows)
    ? rows.filter((row): row is BoardUpdateRow => Boolean(row) && typeof row === 'object')
    : [];
};
const hasTask = (row: BoardUpdateRow) => row.item !== undefined && row.item !== null;
const isWebLink = (value: unknown): value is string =>
  typeof value === 'string' && /^https?:\/\//i.test(value);

function BoardGroupLine({ rows, space }: { rows: BoardUpdateRow[]; space: string | undefined }) {
  const { t } = useTranslation();
  const last = rows[rows.length - 1];
  const moves = rows.filter((row) => row.kind === 'moved');
  const from = moves.length ? moves[0].from : undefined;
  const to = moves.length ? moves[moves.length - 1].to : undefined;
  const title =
    last.title ||
    (last.kind === 'chat'
      ? t('teamview.chat')
      : t('teamview.task', { id: hasTask(last) ? String(last.item) : '' }));
  const links = [
    ...new Set(rows.flatMap((row) => (Array.isArray(row.refs) ? row.refs : [])).filter(isWebLink)),
  ];
  const waiting = rows.some((row) => row.kind === 'waiting');
  return (
    <div className={`team-update-line${waiting ? ' team-update-waiting' : ''}`}>
      {hasTask(last) ? <TaskChip id={String(last.item)} space={space} content={title} /> : title}
      {' · '}
      {from ? `${boardStateText(from, t)} → ` : ''}
      {to ? boardStateText(to, t) : summarizeBoardRows(rows, t)}
      {to ? ` · ${boardActorName(last.assignee) || boardActorName(last.actor)}` : ''}
      {links.map((link) => (
        <a key={link} href={link} target="_blank" rel="noopener noreferrer">
          {' '}
          {'· '}
          {t('teamview.evidence')}
        </a>
      ))}
    </div>
  );
}

export function TeamUpdate({
  sources,
  children,
  defaultOpen = false,
}: {
  sources: TurnSource[];
  children?: ReactNode;
  defaultOpen?: boolean;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(defaultOpen);
  const rows = sources.flatMap(rowsOf);
  const groups: BoardUpdateRow[][] = [];
  const keys: string[] = [];
  for (const row of rows) {
    const key = hasTask(row) ? `item:${String(row.item)}` : `kind:${String(row.kind ?? '')}`;
    const at = keys.indexOf(key);
    if (at >= 0) groups[at].push(row);
    else {
      keys.push(key);
      groups.push([row]);
    }
  }
  const lastTs = sources[sources.length - 1]?.ts;
  const stamp = typeof lastTs === 'number' && lastTs > 0 ? new Date(lastTs * 1000) : null;
  const space = sources[0]?.channel_id;
  return (
    <div className="team-update" data-testid="team-update">
      <TurnHead open={open} onToggle={() => setOpen((v) => !v)}>
        <span className="turn-label">
          {rows.length > 0 || sources.length > 1
            ? `${
                sources.length > 1
                  ? t('teamview.updates', { count: sources.length })
                  : t('teamview.update')
              } · `
            : ''}
          {summarizeBoardRows(rows, t)}
        </span>
        {stamp && (
          <time className="team-update-time" dateTime={stamp.toISOString()}>
            {shortTime(stamp)}
          </time>
        )}
      </TurnHead>
      {open && (
        <div className="turn-body">
          {sources.map((source, index) =>
            boardOf(source).check_in === true ? (
              <p key={index} className="team-update-text">
                {source.text}
              </p>
            ) : null,
          )}
          {groups.map((group, index) => (
            <BoardGroupLine key={index} rows={group} space={space} />
          ))}
          {children}
        </div>
      )}
    </div>
  );
}

export function TeamCreatedNote({ workers }: { workers: unknown[] }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const list = workers.map((w) => {
    const record = (typeof w === 'object' && w !== null ? w : {}) as Record<string, unknown>;
    return { actor: String(record.actor ?? ''), persona: String(record.persona ?? '') };
  });
  const roles = new Set(list.map((w) => w.persona)).size;
  return (
    <div className="team-update" data-testid="team-created">
      <TurnHead open={open} onToggle={() => setOpen((v) => !v)}>
        <span className="turn-label">{t('teamview.created', { count: list.length, roles })}</span>
      </TurnHead>
      {open && (
        <div className="turn-body">
          {list.map((w, index) => (
            <div key={index}>
              {w.actor} · {w.persona}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

// Plain forms of the cards for messages that reach a session from outside:
// a chat message of a connected app, a run of team board updates, and the
// note that a team was created. They show the essentials (who, where, what)
// until the work views provide their richer board summaries.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TurnSource } from '../shell/api';
import { TurnHead } from './TurnView';

function clockTime(ts: unknown): string {
  if (typeof ts !== 'number' || !Number.isFinite(ts)) return '';
  return new Date(ts * 1000).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });
}

export function ConnectorMessageCard({ source }: { source: TurnSource }) {
  const ids = [source.channel_id, source.sender_id].filter(Boolean).join(' · ');
  return (
    <div className="connector-card" data-brand={source.connector ?? ''}>
      <div className="connector-card-head" title={ids} tabIndex={0}>
        <span className="connector-card-channel">{source.channel_name || source.channel_id}</span>
        {source.sender_name ? <span> · {source.sender_name}</span> : null}
        <span className="connector-card-via">{source.connector}</span>
        <time className="connector-card-time">{clockTime(source.ts)}</time>
      </div>
      <div className="connector-card-body">{source.text}</div>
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
  const label =
    sources.length > 1 ? t('teamview.updates', { count: sources.length }) : t('teamview.update');
  return (
    <div className="team-update" data-testid="team-update">
      <TurnHead open={open} onToggle={() => setOpen((v) => !v)}>
        <span className="turn-label">{label}</span>
      </TurnHead>
      {open && (
        <div className="turn-body">
          {sources.map((source, index) =>
            source.text ? (
              <p key={index} className="team-update-text">
                {source.text}
              </p>
            ) : null,
          )}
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

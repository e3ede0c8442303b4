// The team section of the right rail: the lead's workers with their state,
// a search for large teams, team chat and the token use of the whole team.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { JsonObject } from '../shell/api';
import { Icon } from '../shell/icons/Icon';
import { buildWorkerRows, filterWorkerRows, type WorkerFilter, type WorkerRow } from './teamModel';
import { formatTokenCount, totalTokens, type TokenUsage } from './transcriptModel';

export const largeTeam = 8;

export interface TeamRailProps {
  members: unknown;
  summary: unknown;
  usage?: TokenUsage | null;
  machine?: string | null;
  chatEnabled?: boolean;
  unread?: number;
  onChat?: () => void;
  onWorker?: (session: JsonObject) => void;
  onTeam?: () => void;
  onWorkers?: (filter: WorkerFilter | null) => void;
  open?: boolean;
  onToggle?: () => void;
  embedded?: boolean;
}

export function WorkerSearchField({
  value,
  onChange,
}: {
  value: string;
  onChange: (value: string) => void;
}) {
  const { t } = useTranslation();
  return (
    <label className="team-search">
      <Icon name="search" size={14} />
      <input
        type="search"
        value={value}
        aria-label={t('teamview.search_workers_label')}
        placeholder={t('teamview.search_workers')}
        onChange={(event) => onChange(event.target.value)}
      />
    </label>
  );
}

function WorkerButton({
  row,
  detailed,
  onWorker,
}: {
  row: WorkerRow;
  detailed: boolean;
  onWorker?: (session: JsonObject) => void;
}) {
  const { t } = useTranslation();
  const state = row.attention ? 'attention' : row.working ? 'working' : 'idle';
  const label =
    state === 'attention'
      ? t('teamview.needs_attention')
      : state === 'working'
        ? t('teamview.state_working')
        : t('teamview.idle');
  return (
    <button
      type="button"
      className="team-worker"
      data-state={state}
      disabled={!row.session}
      title={t('teamview.open_worker_pane', { name: row.name })}
      onClick={() => row.session && onWorker?.(row.session)}
    >
      <span className={`team-dot team-dot-${state}`} aria-hidden="true" />
      <span className="team-worker-name" dir="auto">
        {row.name}
      </span>
      {detailed && (row.role || row.machine) && (
        <span className="team-worker-meta">
          {[row.role, row.machine].filter(Boolean).join(' · ')}
        </span>
      )}
      <span className={`team-worker-state${state === 'attention' ? ' team-warn' : ''}`}>
        {label}
      </span>
    </button>
  );
}

function MoreLink({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button type="button" className="team-more" onClick={onClick}>
      {label}
      <Icon name="chevronRight" size={12} />
    </button>
  );
}

export function TeamRail({
  members,
  summary,
  usage,
  machine,
  chatEnabled = false,
  unread = 0,
  onChat,
  onWorker,
  onTeam,
  onWorkers,
  open = true,
  onToggle,
  embedded = false,
}: TeamRailProps) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [chatNotice, setChatNotice] = useState(false);
  const [foldedRoles, setFoldedRoles] = useState<Record<string, boolean>>({});
  const [tokensOpen, setTokensOpen] = useState(false);
  const rows = buildWorkerRows(members, summary, machine || t('teamview.this_machine'));
  const large = rows.length > largeTeam;
  const showWorkers = (filter: WorkerFilter | null) => onWorkers?.(filter);

  const chatButton = chatEnabled ? (
    <button
      type="button"
      className="team-icon-button"
      title={t('rail.team_chat')}
      aria-label={t('rail.team_chat')}
      data-testid="team-chat-open"
      onClick={() => onChat?.()}
    >
      <Icon name="chat" size={14} />
      {unread > 0 && <span className="team-badge">{unread}</span>}
    </button>
  ) : (
    <button
      type="button"
      className="team-icon-button"
      title={t('teamview.chat_off')}
      aria-label={t('teamview.chat_off')}
      onClick={() => setChatNotice((shown) => !shown)}
    >
      <Icon name="chat" size={14} />
    </button>
  );

  let body = null;
  if (open) {
    if (!large) {
      body = rows.map((row) => (
        <WorkerButton key={row.id} row={row} detailed={false} onWorker={onWorker} />
      ));
    } else if (query.trim()) {
      const matches = filterWorkerRows(rows, { query });
      body = (
        <>
          <div className="team-caption" role="status">
            {t('teamview.worker_matches', { count: matches.length })}
          </div>
          {matches.slice(0, 6).map((row) => (
            <WorkerButton key={row.id} row={row} detailed onWorker={onWorker} />
          ))}
          {matches.length > 6 && (
            <MoreLink
              label={t('teamview.view_matches', { count: matches.length })}
              onClick={() => showWorkers({ query: query.trim() })}
            />
          )}
        </>
      );
    } else {
      const attention = rows.filter((row) => row.attention);
      const working = rows.filter((row) => row.working && !row.attention).length;
      const roles: string[] = [];
      for (const row of rows) if (!roles.includes(row.role)) roles.push(row.role);
      body = (
        <>
          <div className="team-caption">
            {t('teamview.roster_summary', { count: attention.length, working })}
          </div>
          {attention.length > 0 && (
            <>
              <div className="team-caption">{t('teamview.needs_attention')}</div>
              {attention.slice(0, 2).map((row) => (
                <WorkerButton key={row.id} row={row} detailed onWorker={onWorker} />
              ))}
              {attention.length > 2 && (
                <MoreLink
                  label={t('teamview.view_attention', { count: attention.length })}
                  onClick={() => showWorkers({ attention: true })}
                />
              )}
            </>
          )}
          <div className="team-caption">{t('teamview.workers_by_role')}</div>
          {roles.map((role) => {
            const ofRole = rows.filter((row) => row.role === role);
            const unfolded = foldedRoles[role] === true;
            return (
              <div key={role} className="team-role">
                <button
                  type="button"
                  className="team-role-head"
                  aria-expanded={unfolded}
                  onClick={() => setFoldedRoles((f) => ({ ...f, [role]: !unfolded }))}
                >
                  <Icon name={unfolded ? 'chevronDown' : 'chevronRight'} size={12} />
                  <span>{role}</span>
                  <span className="team-count">{ofRole.length}</span>
                </button>
                {unfolded && (
                  <>
                    {ofRole.slice(0, 4).map((row) => (
                      <WorkerButton key={row.id} row={row} detailed onWorker={onWorker} />
                    ))}
                    {ofRole.length > 4 && (
                      <MoreLink
                        label={t('teamview.view_workers', { count: ofRole.length })}
                        onClick={() => showWorkers({ role })}
                      />
                    )}
                  </>
                )}
              </div>
            );
          })}
          <MoreLink
            label={t('teamview.view_workers', { count: rows.length })}
            onClick={() => showWorkers(null)}
          />
        </>
      );
    }
  }

  const total = usage ? totalTokens(usage) : 0;
  return (
    <div className="team-rail" data-testid="team-rail">
      <div className="team-head">
        {embedded ? (
          <h3>
            {t('rail.team_title')} <span className="team-count">{rows.length}</span>
          </h3>
        ) : (
          <button type="button" className="team-toggle" aria-expanded={open} onClick={onToggle}>
            <Icon name={open ? 'chevronDown' : 'chevronRight'} size={12} />
            {t('rail.team_title')} <span className="team-count">{rows.length}</span>
          </button>
        )}
        <div className="team-actions">
          {chatButton}
          <button
            type="button"
            className="team-icon-button"
            title={t('teamview.open_view')}
            aria-label={t('teamview.open_view')}
            data-testid="team-view-open"
            onClick={() => onTeam?.()}
          >
            <Icon name="workList" size={14} />
          </button>
        </div>
      </div>
      {chatNotice && !chatEnabled && (
        <div className="team-notice" role="status">
          {t('teamview.chat_off')}
          <button type="button" className="team-more" onClick={() => setChatNotice(false)}>
            {t('teamview.dismiss')}
          </button>
        </div>
      )}
      {open && large && <WorkerSearchField value={query} onChange={setQuery} />}
      <div className="team-body">{body}</div>
      {total > 0 && usage && (
        <div className="team-tokens">
          <button
            type="button"
            className="team-role-head"
            aria-expanded={tokensOpen}
            onClick={() => setTokensOpen((o) => !o)}
          >
            <Icon name={tokensOpen ? 'chevronDown' : 'chevronRight'} size={12} />
            <span>{t('misc.rail.tokens')}</span>
            <span className="team-count">{formatTokenCount(total)}</span>
          </button>
          {tokensOpen &&
            Object.entries(usage.byModel).map(([model, u]) => (
              <div key={model} className="team-token-line">
                <span>{model.slice(model.lastIndexOf(':') + 1)}</span>
                <span>{formatTokenCount(u.input + u.output + u.cache_read + u.cache_write)}</span>
              </div>
            ))}
        </div>
      )}
    </div>
  );
}

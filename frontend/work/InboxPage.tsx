// Every request that waits for the user, across sessions and machines, with
// the reminder settings on a second tab.
import { memo, useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  fetchConnectors,
  fetchAllInbox,
  fetchInboxRouting,
  fetchPersonas,
  fetchRecentChannels,
  fetchUnroutedMessages,
  resolveInboxItem,
  type InboxItem,
  type JsonObject,
} from '../shell/api';
import { Icon, PageHeading } from '../shell/icons';
import { shareUnchanged } from '../shell/shareUnchanged';
import { VirtualRows } from '../shell/VirtualRows';
import {
  InboxItemCard,
  agentFilterLabel,
  filterInboxItems,
  inboxAgents,
  inboxKindFilters,
  type InboxKindFilter,
  type RecentChannel,
} from '../conversation';
import { InboxSetup } from './InboxSetup';
import { usePoll } from './usePoll';
import './work.css';
import { useMountedRef } from '../shell/useMountedRef';
import { textOf as text } from '../shell/api/read';

export const inboxPollMs = 4000;

export function bindingText(binding: JsonObject): string {
  return `${text(binding.channel)}:${text(binding.target)}`;
}

// The channel reminders also go to, null for none; undefined when the
// routing could not be read (which says nothing about where they go).
async function loadRouting(): Promise<string | null | undefined> {
  try {
    const bindings = await fetchInboxRouting();
    const first = bindings.find((b) => text(b.channel) !== '');
    return first ? bindingText(first) : null;
  } catch {
    return undefined;
  }
}

export function InboxPage({
  onOpenSession,
  onManageApps,
}: {
  onOpenSession: (
    sessionId: string,
    workspace: string,
    agent: string,
    machine: string | null,
  ) => void;
  onManageApps?: () => void;
}) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<'pending' | 'configure'>('pending');
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState(false);
  const [items, setItems] = useState<InboxItem[]>([]);
  // Another computer's requests could not be read on the last poll.
  const [remoteUnread, setRemoteUnread] = useState(false);
  const [personas, setPersonas] = useState<JsonObject[]>([]);
  // undefined until the routing was read once.
  const [routing, setRouting] = useState<string | null | undefined>(undefined);
  const [slackConnected, setSlackConnected] = useState(false);
  const [recent, setRecent] = useState<RecentChannel[]>([]);
  const [unrouted, setUnrouted] = useState(0);
  const [kind, setKind] = useState<InboxKindFilter>('all');
  const [agent, setAgent] = useState('all');
  const generation = useRef(0);
  const mounted = useMountedRef();

  const loadItems = useCallback(async () => {
    const at = ++generation.current;
    try {
      const all = await fetchAllInbox('pending');
      if (!mounted.current || at !== generation.current) return;
      // An answer equal to the last one keeps the list as it is: no render.
      setItems((previous) => shareUnchanged(previous, all.items));
      setRemoteUnread(all.unread);
      setError(false);
    } catch {
      if (!mounted.current || at !== generation.current) return;
      setError(true);
    } finally {
      if (mounted.current && at === generation.current) setLoading(false);
    }
  }, [mounted]);
  const loadRoutingText = useCallback(async () => {
    const value = await loadRouting();
    // A failed read keeps the route last read: it must not say that
    // reminders stay here only while they may go to a channel as well.
    if (mounted.current && value !== undefined) setRouting(value);
  }, [mounted]);
  const loadUnrouted = useCallback(async () => {
    // A failed read keeps the count last read rather than reading as none.
    const count = await fetchUnroutedMessages().then(
      (list) => list.length,
      () => undefined,
    );
    if (mounted.current && count !== undefined) setUnrouted(count);
  }, [mounted]);

  // The poll waits for all three reads, so a slow server holds the next
  // turn back instead of stacking reads every 4 s.
  usePoll(() => Promise.all([loadItems(), loadUnrouted(), loadRoutingText()]), inboxPollMs);

  useEffect(() => {
    fetchPersonas().then(
      (list) => mounted.current && setPersonas(list),
      () => undefined,
    );
    fetchConnectors().then(
      (list) =>
        mounted.current &&
        setSlackConnected(list.some((c) => c.name === 'slack' && c.connected === true)),
      () => undefined,
    );
    fetchRecentChannels().then(
      (list) => mounted.current && setRecent(list as RecentChannel[]),
      () => mounted.current && setRecent([]),
    );
  }, [mounted]);

  const resolve = useCallback(
    async (id: string, resolution: string, machine: string | null) => {
      try {
        await resolveInboxItem(id, resolution, machine);
      } finally {
        // Either way the list shows what the server holds; a failure is
        // passed on to the card, which says so.
        await loadItems();
      }
    },
    [loadItems],
  );

  const agents = inboxAgents(items);
  const shownAgent = agents.includes(agent) ? agent : 'all';
  const filtered = filterInboxItems(items, kind, shownAgent);
  const routeName = routing ? text(recent.find((r) => r.channel === routing)?.name) : '';

  // "Requests will appear here" reads as an empty list, so it is said only
  // once the list has loaded empty; above listed requests it would be wrong.
  const emptyNote =
    loading || error || items.length > 0 || routing === undefined
      ? null
      : slackConnected
        ? t('inbox.delivered_here_only')
        : t('inbox.delivered_here_only_connect_slack');
  return (
    <div className="dazaze-page inbox-page" data-testid="inbox-page">
      <PageHeading title={t('inbox.title')} subtitle={t('inbox.sub')} level={1} />
      <div className="inbox-tabs" role="tablist">
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'pending'}
          className={`inbox-tab${tab === 'pending' ? ' inbox-tab-active' : ''}`}
          onClick={() => {
            setTab('pending');
            void loadRoutingText();
            void loadItems();
          }}
        >
          {t('inbox.tab_pending')}
          {items.length > 0 && <span className="inbox-badge">{items.length}</span>}
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'configure'}
          className={`inbox-tab${tab === 'configure' ? ' inbox-tab-active' : ''}`}
          onClick={() => setTab('configure')}
        >
          {t('inbox.tab_configure')}
          {unrouted > 0 && <span className="inbox-badge">{unrouted}</span>}
        </button>
      </div>
      {tab === 'configure' ? (
        <InboxSetup onManageApps={() => onManageApps?.()} />
      ) : (
        <>
          <div className="inbox-routing" data-testid="inbox-routing">
            {routing ? (
              <>
                {t('inbox.also_delivered_to')}{' '}
                <b title={routing}>{routeName ? `#${routeName}` : routing}</b>{' '}
                {t('inbox.replies_resolve')}
              </>
            ) : (
              emptyNote
            )}{' '}
            <button type="button" className="btn-link" onClick={() => setTab('configure')}>
              {t('inbox.configure_arrow')}
            </button>
          </div>
          <div className="inbox-filters" role="group">
            {inboxKindFilters.map((filter) => (
              <button
                key={filter.value}
                type="button"
                className={`inbox-filter${kind === filter.value ? ' inbox-filter-active' : ''}`}
                aria-pressed={kind === filter.value}
                onClick={() => setKind(filter.value)}
              >
                {t(filter.key)}
              </button>
            ))}
            {agents.length > 0 && (
              <>
                <span className="inbox-filter-separator" aria-hidden="true" />
                {['all', ...agents].map((value) => (
                  <button
                    key={`agent-${value}`}
                    type="button"
                    className={`inbox-filter${shownAgent === value ? ' inbox-filter-active' : ''}`}
                    aria-pressed={shownAgent === value}
                    onClick={() => setAgent(value)}
                  >
                    {value === 'all' ? t('inbox.all_fernwicks') : agentFilterLabel(value, personas)}
                  </button>
                ))}
              </>
            )}
          </div>
          {/* Told above whatever is listed: this computer's requests may be
              there while another computer's are missing. */}
          {!loading && !error && remoteUnread ? (
            <p className="dazaze-page-empty" role="status" data-testid="inbox-remote-unread">
              {t('inbox.remote_unread')}
            </p>
          ) : null}
          <div className="inbox-list">
            {loading ? (
              <p className="dazaze-page-empty">Checking for requests…</p>
            ) : error ? (
              <p className="dazaze-page-empty" role="alert">
                Couldn’t check your requests.{' '}
                <button type="button" className="btn btn-small" onClick={() => void loadItems()}>
                  Try again
                </button>
              </p>
            ) : filtered.length === 0 ? (
              <p className="dazaze-page-empty inbox-empty">
                <Icon name="check" size={16} />{' '}
                {items.length === 0
                  ? t('inbox.nothing_pending')
                  : t('inbox.nothing_pending_filter')}
              </p>
            ) : null}
          </div>
          {!loading && (
            <VirtualRows
              className="inbox-list"
              count={filtered.length}
              rowKey={(index) => `${filtered[index].machine ?? ''}/${filtered[index].id}`}
              estimateSize={140}
              renderRow={(index) => (
                <InboxRow
                  item={filtered[index]}
                  personas={personas}
                  onOpen={onOpenSession}
                  onResolve={resolve}
                />
              )}
            />
          )}
        </>
      )}
    </div>
  );
}

// One card of the list, drawn again only when its own item (or the personas
// it names) changes; a poll that changes one item redraws one card.
const InboxRow = memo(function InboxRow({
  item,
  personas,
  onOpen,
  onResolve,
}: {
  item: InboxItem;
  personas: readonly JsonObject[];
  onOpen: (sessionId: string, workspace: string, agent: string, machine: string | null) => void;
  onResolve: (id: string, resolution: string, machine: string | null) => Promise<void>;
}) {
  return (
    <InboxItemCard
      item={item}
      chip={<SessionChip item={item} personas={personas} onOpen={onOpen} />}
      onResolve={onResolve}
    />
  );
});

export function SessionChip({
  item,
  personas,
  onOpen,
}: {
  item: InboxItem;
  personas: readonly JsonObject[];
  onOpen: (sessionId: string, workspace: string, agent: string, machine: string | null) => void;
}) {
  const { t } = useTranslation();
  const sessionId = text(item.session_id);
  const available = item.session_exists !== false && sessionId !== '';
  const persona = personas.find((p) => p.id === item.session_agent);
  const icon = persona?.icon === 'chat' ? 'chat' : persona?.icon === 'code' ? 'code' : 'logo';
  const title = text(item.session_title) || sessionId;
  const machine = text(item.machine_name);
  return (
    <button
      type="button"
      className="inbox-session-chip"
      data-testid="inbox-session-chip"
      disabled={!available}
      title={available ? t('inbox.open_session', { label: title }) : t('inbox.session_unavailable')}
      onClick={() =>
        available &&
        onOpen(
          sessionId,
          text(item.session_workspace),
          text(item.session_agent) || 'trelvin',
          text(item.machine) || null,
        )
      }
    >
      <Icon name={icon} size={14} />
      <span dir="auto">{title}</span>
      {item.machine ? (
        <span className="inbox-chip-machine" title={`on ${machine}`}>
          ⌂ {machine}
        </span>
      ) : null}
    </button>
  );
}

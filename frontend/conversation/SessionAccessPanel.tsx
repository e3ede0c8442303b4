// What an agent may reach in one session: its sources (connected apps on or
// off for the session), the chat channels it listens to, its folders and,
// when sandboxed, its web sites. Every change goes to the server that holds
// the session, and the panel shows what the server answers.
import { useCallback, useEffect, useRef, useState, type ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import {
  shownError,
  accepted,
  cloudChangedEvent,
  fetchCloudStatus,
  fetchConnectors,
  fetchMachines,
  fetchRecentChannels,
  fetchSessionConnections,
  fetchSubscriptions,
  getSessionMachine,
  setSessionConnection,
  subscribeChannel,
  unsubscribeChannel,
  type ApiAnswer,
} from '../shell/api';
import { TaggedText } from '../shell/i18n/TaggedText';
import { currentLanguage } from '../shell/i18n/i18n';
import { ConnectorBadge } from '../shell/icons/ConnectorIcon';
import { Icon } from '../shell/icons/Icon';
import {
  accessSummary,
  channelConnector,
  channelFromDraft,
  connectorCandidates,
  connectorDisplay,
  connectorsByName,
  connectorTitle,
  hasChannels,
  readConnections,
  type ConnectorMap,
  type ConnectorRecord,
  type SessionConnections,
  type SessionSandbox,
} from './accessModel';
import { ConnectorConnectForm, type Connector } from '../connections';
import { AccessChannelPicker, type RecentChannelRecord } from './connectorPieces';
import { SessionSitesPanel } from './SessionSitesPanel';
import { AddFolderForm, RootRow, useSessionRoots } from './SessionRoots';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import { usePoll } from '../shell/usePoll';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import './access.css';

export const connectorPollMs = 2500;
export const cloudPollMs = 5000;

export interface ChannelSubscription {
  session_id?: string;
  channel: string;
  channel_name?: string;
  collision?: boolean;
}

export interface HeldBy {
  machine_id?: string;
  title?: string;
  session_id?: string;
}

interface HeldBox {
  holder: HeldBy;
  movable: boolean;
  channel: string;
}

export interface SessionAccessPanelProps {
  sessionId: string;
  personaId?: string | null;
  projectScoped?: boolean;
  workspace?: string | null;
  branch?: string | null;
  scratchPrimary?: boolean;
  openKey?: number;
  onOpenIntegrations?: () => void;
  sandbox?: SessionSandbox | null;
  onSandbox?: (sandbox: SessionSandbox) => void;
  onOpenSandboxSettings?: () => void;
  embedded?: boolean;
}

type View =
  { kind: 'main' } | { kind: 'connect'; name: string } | { kind: 'channels'; name: string };

function readSubscriptions(list: readonly ApiAnswer[]): ChannelSubscription[] {
  return list
    .filter((s) => typeof s.channel === 'string')
    .map((s) => s as unknown as ChannelSubscription);
}

export function SessionAccessPanel(props: SessionAccessPanelProps) {
  const { sessionId, personaId } = props;
  const { t } = useTranslation();
  const machineId = getSessionMachine(sessionId);
  const [connections, setConnections] = useState<SessionConnections | null>(null);
  const [connectors, setConnectors] = useState<ConnectorMap>(() => new Map());
  const [subscriptions, setSubscriptions] = useState<ChannelSubscription[]>([]);
  const [recent, setRecent] = useState<RecentChannelRecord[]>([]);
  const [view, setView] = useState<View>({ kind: 'main' });
  const [toEnable, setToEnable] = useState<string | null>(null);
  const [searchOpen, setSearchOpen] = useState(false);
  const [search, setSearch] = useState('');
  const [draft, setDraft] = useState('');
  const [channelError, setChannelError] = useState<string | null>(null);
  const [held, setHeld] = useState<HeldBox | null>(null);
  const [folderFormOpen, setFolderFormOpen] = useState(false);
  const [cloud, setCloud] = useState<ApiAnswer | null>(null);
  const [rootsTrigger] = useState(0);
  const roots = useSessionRoots(sessionId, rootsTrigger);
  const box = useRef<HTMLElement>(null);

  // A read that fails keeps what was read last (nothing before the first)
  // and says so: a session whose sources could not be read is not shown as
  // one without sources. Only the newest read of each list is applied.
  const [connectionsFailed, setConnectionsFailed] = useState(false);
  const [subscriptionsFailed, setSubscriptionsFailed] = useState(false);
  const connectionReads = useRef(0);
  const subscriptionReads = useRef(0);
  const loadConnections = useCallback(async () => {
    const mine = ++connectionReads.current;
    try {
      const answer = readConnections(accepted(await fetchSessionConnections(sessionId, personaId)));
      if (mine !== connectionReads.current) return;
      setConnections(answer);
      setConnectionsFailed(false);
    } catch {
      if (mine === connectionReads.current) setConnectionsFailed(true);
    }
  }, [sessionId, personaId]);
  useEffect(() => {
    void loadConnections();
  }, [loadConnections]);

  const loadSubscriptions = useCallback(async () => {
    const mine = ++subscriptionReads.current;
    try {
      const list = readSubscriptions(await fetchSubscriptions(machineId));
      if (mine !== subscriptionReads.current) return;
      setSubscriptions(list);
      setSubscriptionsFailed(false);
    } catch {
      if (mine === subscriptionReads.current) setSubscriptionsFailed(true);
    }
  }, [machineId]);

  useEffect(() => {
    fetchConnectors(machineId).then(
      (list) => setConnectors(connectorsByName(list as ConnectorRecord[])),
      () => undefined,
    );
    void loadSubscriptions();
    fetchRecentChannels(machineId).then(
      (list) => setRecent(list as RecentChannelRecord[]),
      () => setRecent([]),
    );
    // Loaded once for the panel's life: the rail gives each session a new
    // panel, so the machine never changes under it.
  }, [machineId, loadSubscriptions]);

  const lastOpenKey = useRef(props.openKey);
  useEffect(() => {
    if (props.openKey === lastOpenKey.current) return;
    lastOpenKey.current = props.openKey;
    const timer = setTimeout(() => box.current?.scrollIntoView?.({ block: 'nearest' }), 30);
    return () => clearTimeout(timer);
  }, [props.openKey]);

  // A refused or dropped switch is said under the sources; the reloaded
  // list shows what the server kept.
  const sourceWrite = useWrite();
  const toggle = async (connector: string, enabled: boolean) => {
    await sourceWrite.run(
      () => setSessionConnection(sessionId, connector, enabled),
      t('outcome.write_failed'),
    );
    await loadConnections();
  };

  const runSourceWrite = sourceWrite.run;
  const completeConnect = useCallback(
    async (name: string) => {
      setView({ kind: 'main' });
      if (toEnable === name) {
        setToEnable(null);
        await runSourceWrite(
          () => setSessionConnection(sessionId, name, true),
          t('outcome.write_failed'),
        );
      }
      await loadConnections();
    },
    [toEnable, sessionId, loadConnections, runSourceWrite, t],
  );

  // One subscribe at a time: a double click on "Add" or "Move here" sends once.
  const [adding, setAdding] = useState(false);
  const addingNow = useRef(false);
  const addChannel = async (connector: string, move: boolean, given?: string) => {
    const channel = given ?? channelFromDraft(draft, connector);
    if (!channel || addingNow.current) return;
    addingNow.current = true;
    setAdding(true);
    let answer: ApiAnswer;
    try {
      answer = await subscribeChannel(sessionId, channel, { move });
    } catch {
      answer = {};
    } finally {
      addingNow.current = false;
      setAdding(false);
    }
    if (answer.ok) {
      setHeld(null);
      setChannelError(null);
      setDraft('');
      await loadSubscriptions();
      return;
    }
    const error = typeof answer.error === 'string' ? answer.error : '';
    const holder = answer.held_by as HeldBy | undefined;
    if (error === 'held' && holder && typeof holder === 'object')
      setHeld({ holder, movable: answer.move_allowed !== false, channel });
    else setHeld(null);
    if (error === 'held') setChannelError(null);
    else setChannelError(error || t('access.channel_add_error'));
  };

  // Sources never read are not summed up as "no sources".
  const summary =
    connections === null && connectionsFailed
      ? t('outcome.load_failed')
      : accessSummary(
          {
            connections,
            connectors,
            projectScoped: props.projectScoped === true,
            scratchPrimary: props.scratchPrimary === true,
            workspace: props.workspace ?? '',
            rootCount: roots.roots.length,
          },
          t,
        );

  let body: ReactElement;
  if (view.kind === 'connect') {
    const c = connectors.get(view.name) ?? { name: view.name };
    body = (
      <ConnectorConnectWait
        c={c}
        cloud={cloud}
        machineId={machineId}
        onCloud={setCloud}
        onDone={() => void completeConnect(view.name)}
        onBack={() => {
          setView({ kind: 'main' });
          setToEnable(null);
        }}
      />
    );
  } else if (view.kind === 'channels') {
    const name = view.name;
    body = (
      <ChannelList
        label={connectorTitle(name, connectors)}
        channels={subscriptions.filter(
          (s) => s.session_id === sessionId && channelConnector(s.channel) === name,
        )}
        recent={recent}
        draft={draft}
        onDraft={(value) => {
          setDraft(value);
          setChannelError(null);
          setHeld(null);
        }}
        onAdd={() => void addChannel(name, false)}
        onMove={() => held && void addChannel(name, true, held.channel)}
        machineId={machineId}
        held={held}
        adding={adding}
        loadFailed={subscriptionsFailed}
        error={channelError}
        onRemove={(channel) => {
          setChannelError(null);
          // The list shown afterwards is the server's; a refusal is said.
          void unsubscribeChannel(sessionId, channel)
            .then(accepted)
            .catch((reason: unknown) =>
              setChannelError(shownError(reason, t('outcome.write_failed'))),
            )
            .then(loadSubscriptions);
        }}
        onBack={() => setView({ kind: 'main' })}
      />
    );
  } else {
    const list = connections?.connected ?? [];
    const candidates = searchOpen
      ? connectorCandidates(connectors, connections, search, currentLanguage())
      : [];
    body = (
      <>
        <div className="access-block">
          <div className="access-label">{t('access.sources')}</div>
          {connectionsFailed && (
            <div className="access-error" role="alert" data-testid="access-sources-failed">
              {t('outcome.load_failed')}
            </div>
          )}
          {list.length === 0
            ? connections !== null && (
                <div className="access-muted">{t('access.no_connectors')}</div>
              )
            : list.map((c) => {
                const record = connectors.get(c.connector);
                const count = subscriptions.filter(
                  (s) => s.session_id === sessionId && channelConnector(s.channel) === c.connector,
                ).length;
                return (
                  <div key={c.connector} className="access-source" data-testid="access-source">
                    <ConnectorBadge
                      connector={connectorDisplay(c.connector, 'connector', connectors)}
                      size={24}
                    />
                    <div className="access-source-text">
                      <span className="access-row-title">
                        {connectorTitle(c.connector, connectors)}
                        {c.detail ? ` · ${c.detail}` : ''}
                      </span>
                      {hasChannels(record) ? (
                        <button
                          type="button"
                          className="access-link"
                          onClick={() => {
                            setDraft('');
                            setChannelError(null);
                            setHeld(null);
                            setView({ kind: 'channels', name: c.connector });
                          }}
                        >
                          {t('access.channels_link', { count })}
                        </button>
                      ) : null}
                    </div>
                    <ToggleSwitch
                      checked={c.enabled}
                      disabled={sourceWrite.busy}
                      title={t('access.toggle_title')}
                      onChange={(next) => void toggle(c.connector, next)}
                    />
                  </div>
                );
              })}
          <WriteError write={sourceWrite} testId="access-sources-error" />
          <div className="access-links">
            <button
              type="button"
              className="access-link"
              data-testid="access-add-source"
              onClick={() => setSearchOpen(true)}
            >
              {t('access.add_source')}
            </button>
            <span aria-hidden="true">·</span>
            <button
              type="button"
              className="access-link"
              data-testid="access-manage"
              onClick={() => props.onOpenIntegrations?.()}
            >
              {`${t('access.manage_all')} →`}
            </button>
          </div>
          {searchOpen && (
            <div className="access-search">
              <input
                type="search"
                autoFocus
                data-testid="access-add-search"
                value={search}
                placeholder={t('access.search_placeholder')}
                onChange={(event) => setSearch(event.target.value)}
                onKeyDown={(event) => {
                  if (event.key === 'Escape') {
                    event.preventDefault();
                    setSearchOpen(false);
                    setSearch('');
                  }
                }}
              />
              {candidates.length === 0 ? (
                <div className="access-muted">{t('access.no_match')}</div>
              ) : (
                candidates.map((c) => (
                  <button
                    key={c.name}
                    type="button"
                    className="access-candidate"
                    data-testid={`access-add-${c.name}`}
                    onClick={() => {
                      setSearchOpen(false);
                      setSearch('');
                      setToEnable(c.name as string);
                      setView({ kind: 'connect', name: c.name as string });
                    }}
                  >
                    <ConnectorBadge
                      connector={connectorDisplay(c.name as string, 'connector', connectors)}
                      size={20}
                    />
                    {connectorTitle(c.name as string, connectors)}
                  </button>
                ))
              )}
            </div>
          )}
        </div>
        {(connections?.recommended.length ?? 0) > 0 && (
          <div className="access-block">
            <div className="access-label">{t('access.recommended')}</div>
            {connections!.recommended.map((r) => (
              <div key={r.connector} className="access-source">
                <ConnectorBadge
                  connector={connectorDisplay(r.connector, 'connector', connectors)}
                  size={24}
                />
                <div className="access-source-text">
                  <span className="access-row-title">
                    {connectorTitle(r.connector, connectors)}
                    {r.tier === 'core' && (
                      <span className="access-tag">{t('access.core_tag')}</span>
                    )}
                  </span>
                  {r.reason && (
                    <span className="access-muted access-cut" title={r.reason}>
                      {r.reason}
                    </span>
                  )}
                </div>
                <button
                  type="button"
                  className={r.tier === 'core' ? 'access-accent' : 'access-quiet'}
                  onClick={() => {
                    if (connectors.has(r.connector))
                      setView({ kind: 'connect', name: r.connector });
                    else props.onOpenIntegrations?.();
                  }}
                >
                  {t('connector.connect')}
                </button>
              </div>
            ))}
          </div>
        )}
        <div className="access-block" data-testid="drawer-directories">
          <div className="access-label">{t('access.folders')}</div>
          {roots.roots.map((root) => (
            <RootRow
              key={root.path}
              root={root}
              busy={roots.busy}
              scratchPrimary={props.scratchPrimary}
              branch={root.primary ? props.branch : null}
              onToggle={(r) => void roots.toggleAccess(r)}
              onRemove={(path) => void roots.removeRoot(path)}
            />
          ))}
          {folderFormOpen ? (
            <AddFolderForm
              busy={roots.busy}
              startOpen
              onAdd={(path, writable) => roots.addRoot(path, writable)}
              onDismiss={() => setFolderFormOpen(false)}
            />
          ) : (
            <button type="button" className="access-link" onClick={() => setFolderFormOpen(true)}>
              {`+ ${t('access.give_folder')}`}
            </button>
          )}
          {roots.loadFailed && (
            <div className="access-error" role="alert" data-testid="access-roots-failed">
              {t('outcome.load_failed')}
            </div>
          )}
          {roots.error && (
            <div className="access-error" role="alert">
              {roots.error}
            </div>
          )}
        </div>
        <SessionSitesPanel
          sessionId={sessionId}
          sandbox={props.sandbox}
          onSandbox={props.onSandbox}
          onOpenSettings={props.onOpenSandboxSettings}
        />
      </>
    );
  }

  return (
    <section
      ref={box}
      className={`access-panel${props.embedded ? ' access-embedded' : ''}`}
      data-testid="access-section"
    >
      <div className="access-head">
        <h3>{t('access.section_title')}</h3>
        <div className="access-muted" data-testid="access-summary">
          {summary}
        </div>
      </div>
      <div role="region" aria-label={t('access.region_label')} className="access-body">
        {body}
      </div>
    </section>
  );
}

export function ConnectorConnectWait({
  c,
  cloud,
  machineId,
  onCloud,
  onDone,
  onBack,
}: {
  c: ConnectorRecord;
  cloud: ApiAnswer | null;
  machineId: string | null;
  onCloud: (status: ApiAnswer | null) => void;
  onDone: () => void;
  onBack: () => void;
}) {
  const { t } = useTranslation();
  const name = typeof c.name === 'string' ? c.name : '';
  const title = typeof c.title === 'string' && c.title ? c.title : name;
  const done = useRef(onDone);
  done.current = onDone;
  const cloudSink = useRef(onCloud);
  cloudSink.current = onCloud;

  // While this view is open: the connector list is asked again until the
  // connector reads as connected, and the cloud status is kept fresh for
  // the form. Both go through the page's one poll, so a slow server has one
  // read of each in flight and a late answer never overwrites a newer one.
  const finished = useRef(false);
  usePoll(
    async (current) => {
      const list = await fetchConnectors(machineId);
      if (!current() || finished.current) return;
      if (list.some((x) => x.name === name && x.connected === true)) {
        finished.current = true;
        done.current();
      }
    },
    connectorPollMs,
    true,
    { restartKey: `${machineId ?? ''}\n${name}`, immediate: false },
  );
  // A cloud status that cannot be read is said, so the form's "Checking…"
  // does not stand for ever; the last status read stays in the form.
  const [cloudFailed, setCloudFailed] = useState(false);
  usePoll(
    async (current) => {
      try {
        const status = await fetchCloudStatus();
        if (!current() || finished.current) return;
        setCloudFailed(false);
        cloudSink.current(status);
      } catch {
        if (current() && !finished.current) setCloudFailed(true);
      }
    },
    cloudPollMs,
    true,
    { wakeOn: [cloudChangedEvent] },
  );

  return (
    <div className="access-block">
      <button
        type="button"
        className="access-back"
        aria-label={t('access.back_to_sources')}
        title={t('access.back_to_sources')}
        onClick={onBack}
      >
        <Icon name="arrowLeft" size={14} />
        <span>{t('access.connect_title', { title })}</span>
      </button>
      {typeof c.blurb === 'string' && c.blurb && <p className="access-muted">{c.blurb}</p>}
      {cloudFailed && (
        <p className="access-muted" role="status" data-testid="access-cloud-failed">
          {t('dazaze.account_retry')}
        </p>
      )}
      <ConnectorConnectForm
        c={{ ...c, name, title } as Connector}
        cloud={cloud}
        onConnected={() => done.current()}
      />
      <p className="access-muted">{t('access.scope_note', { title })}</p>
    </div>
  );
}

export function ChannelList({
  label,
  channels,
  recent,
  draft,
  onDraft,
  onAdd,
  onMove,
  machineId,
  held,
  adding = false,
  loadFailed = false,
  error,
  onRemove,
  onBack,
}: {
  label: string;
  channels: readonly ChannelSubscription[];
  recent: readonly RecentChannelRecord[];
  draft: string;
  onDraft: (value: string) => void;
  onAdd: () => void;
  onMove: () => void;
  machineId: string | null;
  held: HeldBox | null;
  adding?: boolean;
  loadFailed?: boolean;
  error: string | null;
  onRemove: (channel: string) => void;
  onBack: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="access-block">
      <button type="button" className="access-back" onClick={onBack}>
        <Icon name="arrowLeft" size={14} />
        <span>{t('access.channels_title', { label })}</span>
      </button>
      <div className="access-label">{t('access.subscribed', { count: channels.length })}</div>
      {loadFailed && (
        <div className="access-error" role="alert" data-testid="channels-failed">
          {t('outcome.load_failed')}
        </div>
      )}
      {channels.length === 0
        ? !loadFailed && <div className="access-muted">{t('access.no_channels', { label })}</div>
        : channels.map((s) => (
            <div key={s.channel} className="access-channel" title={s.channel}>
              <Icon name="plug" size={14} />
              <span>{s.channel_name ? `#${s.channel_name}` : s.channel}</span>
              {s.collision && (
                <span className="access-tag access-warn" title={t('access.collision_title')}>
                  ⚠
                </span>
              )}
              <button
                type="button"
                className="access-x"
                title={t('access.stop_listening')}
                aria-label={t('access.stop_listening')}
                onClick={() => onRemove(s.channel)}
              >
                ×
              </button>
            </div>
          ))}
      <div className="access-label">{t('access.add_channel')}</div>
      <div className="access-channel-add">
        <AccessChannelPicker
          value={draft}
          onChange={onDraft}
          recent={recent}
          onSubmit={onAdd}
          machineId={machineId}
        />
        <button
          type="button"
          className="access-accent"
          disabled={adding || !draft.trim()}
          onClick={onAdd}
        >
          {t('access.add_btn')}
        </button>
      </div>
      {held && <HeldNotice held={held} busy={adding} onMove={onMove} />}
      {error && (
        <div className="access-error" data-testid="channel-add-error" role="alert">
          {error}
        </div>
      )}
      <p className="access-muted">{t('access.channels_note')}</p>
    </div>
  );
}

// Names the machine of the session that holds a channel, looked up once for
// each held answer.
function HeldNotice({ held, busy, onMove }: { held: HeldBox; busy: boolean; onMove: () => void }) {
  const { t } = useTranslation();
  const machine = held.holder.machine_id;
  const local = !machine || machine === 'desktop';
  const [where, setWhere] = useState<string | null>(local ? t('onmachine.this_mac') : null);
  useEffect(() => {
    if (local) {
      setWhere(t('onmachine.this_mac'));
      return;
    }
    let alive = true;
    setWhere(null);
    fetchMachines().then(
      (answer) => {
        if (!alive) return;
        const names = new Map<string, string>();
        const list = Array.isArray(answer.machines) ? answer.machines : [];
        for (const m of list as ApiAnswer[]) {
          if (typeof m.id !== 'string' || typeof m.name !== 'string') continue;
          names.set(m.id, m.name);
          names.set(m.id.replace(/^cloud:/, ''), m.name);
        }
        setWhere(
          names.get(machine) ??
            names.get(machine.replace(/^cloud:/, '')) ??
            t('onmachine.access.another_machine'),
        );
      },
      () => alive && setWhere(t('onmachine.access.another_machine')),
    );
    return () => {
      alive = false;
    };
  }, [held, local, machine, t]);
  const holderName = held.holder.title || held.holder.session_id || '';
  return (
    <div className="access-held" data-testid="channel-held">
      <TaggedText
        i18nKey={held.movable ? 'onmachine.access.held_movable' : 'onmachine.access.held_fixed'}
        values={{ where: where ?? t('onmachine.access.another_machine') }}
        components={{ holder: <strong className="access-holder">{holderName}</strong> }}
      />
      {held.movable && (
        <button
          type="button"
          className="access-accent"
          data-testid="channel-move"
          disabled={busy}
          onClick={onMove}
        >
          {t('onmachine.access.move_here')}
        </button>
      )}
    </div>
  );
}

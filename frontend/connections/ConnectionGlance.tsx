// The overview of Slack or GitHub across machines: which machines hold the
// connection, and for Slack where each workspace's mentions go, who may post
// in it, the messages waiting on this computer and the subscribed channels;
// for GitHub the configuration list. The cloud keeps the routing, people and
// subscriptions; the workspaces come from this computer's record when the
// app is connected here, else from the first remote machine that holds it.
// The page loads when it opens and after each of its own changes; it does
// not poll.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  accepted,
  addPerson,
  allowConnectorUser,
  answerFailure,
  shownError,
  disallowConnectorUser,
  fetchCloudConnections,
  readCloudMachines,
  fetchCloudStatus,
  fetchCloudSubscriptions,
  fetchConnectors,
  fetchMachinePersonas,
  fetchMachines,
  fetchPeople,
  fetchSlackStatus,
  fetchSubscriptions,
  isCloudMode,
  isObject,
  removeCloudSubscription,
  removePerson,
  resultWords,
  setConnectionRouting,
  unsubscribeChannel,
  type Machine,
} from '../shell/api';
import { ConnectorBadge } from '../shell/icons';
import { useWrite } from '../shell/useWrite';
import { AddConnectionModal } from './ConnectForm';
import { GithubConfigurations } from './GithubConfigurations';
import { SlackHowItWorks } from './SlackHowItWorks';
import { ParkedMessageRow, SlackListening } from './relayPieces';
import { readWorkspaces, slackRelayState } from './slackModel';
import {
  desktopHolder,
  fernwickMissing,
  glanceHolders,
  glanceScopes,
  glanceTitle,
  holderIds,
  machineRoute,
  ofScope,
  readChannelSubscriptions,
  readCloudConnection,
  computerGlyph,
  readCloudSubscriptions,
  readMachines,
  readPeople,
  scopePeople,
  scopeRouting,
  sourceLabel,
  unlistedLocal,
  type CloudConnection,
  type CloudSubscription,
  type GlanceHolder,
  type GlanceScope,
  type PersonEntry,
} from './glanceModel';
import {
  listOf,
  readConnectors,
  type ChannelSubscription,
  type CloudStatus,
  type Connector,
  type ParkedMessage,
  type RelayStatus,
  type Translate,
} from './model';
import './connections.css';
import './slack.css';
import './glance.css';

export { ParkedMessageRow } from './relayPieces';

export function slackRelayText(relay: RelayStatus | null | undefined, t: Translate): string {
  return slackRelayState(relay, t).text;
}

export function GlanceLocalListening({
  subs,
  onChanged,
}: {
  subs: readonly ChannelSubscription[];
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  return <SlackListening subs={subs} tag={t('connglance.this_mac_only')} onChanged={onChanged} />;
}

interface Fernwick {
  id: string;
  name: string;
  icon: string;
}

// A fernwick's icon is either the name of one of the page's icons ("chat",
// "code") or a mark of its own such as an emoji; a plain option can show
// only the second kind.
function markOf(icon: string): boolean {
  return icon !== '' && !/^[A-Za-z][\w-]*$/.test(icon);
}

function readFernwicks(list: unknown): Fernwick[] {
  return listOf<unknown>(list)
    .filter(isObject)
    .filter((p) => typeof p.id === 'string' && p.id !== '')
    .map((p) => ({
      id: p.id as string,
      name: typeof p.name === 'string' && p.name ? p.name : (p.id as string),
      icon: typeof p.icon === 'string' ? p.icon : '',
    }));
}

// This computer's machines and, in the desktop shell, the cloud account's:
// holders are named by cloud ids, which only the cloud's list carries. A
// list that could not be read (a refusal, a body that is not JSON, a dropped
// connection) is null, so that the page keeps the one it last read instead
// of taking the holders for unknown computers; a real signed-out answer of
// the cloud gives none.
async function loadMachines(
  hosted: boolean,
): Promise<{ local: Machine[] | null; cloud: Machine[] | null }> {
  const [local, cloud] = await Promise.all([
    fetchMachines()
      .then((answer) => readMachines(accepted(answer).machines))
      .catch(() => null),
    hosted
      ? Promise.resolve([])
      : readCloudMachines().then(
          (answer) => (answer.session === 'ok' ? readMachines(answer.machines) : []),
          () => null,
        ),
  ]);
  return { local, cloud };
}

// The app's record on a computer: null when it lists none, undefined when its
// list could not be read (which says nothing about where the app is).
async function connectorOf(
  connector: string,
  machine?: string | null,
): Promise<Connector | null | undefined> {
  return fetchConnectors(machine).then(
    (list) => readConnectors(list).find((c) => c.name === connector) ?? null,
    () => undefined,
  );
}

function parkedOf(record: Connector | null, scope: string): ParkedMessage[] {
  return listOf<ParkedMessage>(record?.unauthorized).filter(
    (m) =>
      isObject(m) && (typeof m.id === 'string' || typeof m.id === 'number') && m.team_id === scope,
  );
}

function RoutingRow({
  scope,
  holders,
  routing,
  fernwicks,
  holderOf,
  onRoute,
}: {
  scope: GlanceScope;
  holders: readonly GlanceHolder[];
  routing: { machine: string; persona: string };
  fernwicks: Fernwick[] | undefined;
  holderOf: (id: string) => GlanceHolder;
  onRoute: (scope: string, machine: string, persona?: string) => void;
}) {
  const { t } = useTranslation();
  const missing = fernwickMissing(routing.persona, fernwicks);
  const shownPersona = missing ? '' : routing.persona;
  const list = fernwicks ?? [];
  // A routed machine or fernwick that no list offers (yet) is still shown,
  // so the selects never claim another choice than the cloud's.
  const machines =
    routing.machine && !holders.some((h) => h.id === routing.machine)
      ? [...holders, holderOf(routing.machine)]
      : holders;
  const unlisted = shownPersona !== '' && !list.some((p) => p.id === shownPersona);
  return (
    <div className="conn-row glance-route">
      <span className="conn-label">{t('connglance.mentions_go_to')}</span>
      <select
        className="conn-input"
        aria-label={t('connconfig.label_machine')}
        value={routing.machine}
        onChange={(event) => onRoute(scope.id, event.target.value)}
      >
        {machines.map((h) => (
          <option key={h.id} value={h.id}>
            {`${h.glyph} ${h.name}`}
          </option>
        ))}
      </select>
      <span className="conn-faint">·</span>
      <select
        className="conn-input"
        aria-label={t('connconfig.label_fernwick')}
        value={shownPersona}
        onChange={(event) => onRoute(scope.id, '', event.target.value)}
      >
        <option value="">{t('connconfig.default_fernwick')}</option>
        {unlisted && <option value={shownPersona}>{shownPersona}</option>}
        {list.map((p) => (
          <option key={p.id} value={p.id}>
            {markOf(p.icon) ? `${p.icon} ${p.name}` : p.name}
          </option>
        ))}
      </select>
      <span className={missing ? 'conn-warn' : 'conn-faint'}>
        {missing
          ? t('connglance.fernwick_missing', {
              fernwick: routing.persona,
              machine: holderOf(routing.machine).name,
            })
          : t('connglance.one_session_per_thread')}
      </span>
    </div>
  );
}

function PeopleRow({
  people,
  input,
  onInput,
  onAdd,
  onRemove,
  removing,
}: {
  people: ReturnType<typeof scopePeople>;
  input: string;
  onInput: (text: string) => void;
  onAdd: () => void;
  onRemove: (member: string) => void;
  // Whether the removal of a person is on its way.
  removing: (member: string) => boolean;
}) {
  const { t } = useTranslation();
  return (
    <div className="conn-row conn-row-wrap glance-people">
      <span className="conn-label">{t('connector.people')}</span>
      <span className="conn-chips">
        {people.map((p) => {
          const shown = p.pinned ? t('slack.you') : p.name || p.member;
          return (
            <span className="conn-person" key={p.member} title={p.member}>
              <span>{shown}</span>
              {!p.pinned && (
                <button
                  type="button"
                  className="conn-x"
                  title={t('common.remove')}
                  aria-label={`${t('common.remove')} ${shown}`}
                  disabled={removing(p.member)}
                  aria-busy={removing(p.member)}
                  onClick={() => onRemove(p.member)}
                >
                  ×
                </button>
              )}
            </span>
          );
        })}
        <input
          type="text"
          className="conn-input glance-add"
          placeholder={t('connglance.add_person_placeholder')}
          value={input}
          onChange={(event) => onInput(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') onAdd();
          }}
        />
      </span>
    </div>
  );
}

export interface ConnectionGlanceProps {
  connector: string;
  onManage?: (connector: string) => void;
}

// Another connector is another page: nothing of the previous one's records,
// flags or fernwick lists carries over.
export function ConnectionGlance(props: ConnectionGlanceProps) {
  return <GlancePage key={props.connector} {...props} />;
}

function GlancePage({ connector, onManage }: ConnectionGlanceProps) {
  const { t } = useTranslation();
  const hosted = isCloudMode();
  const slack = connector === 'slack';
  const title = glanceTitle(connector);

  const [connection, setConnection] = useState<CloudConnection | null>(null);
  const [machines, setMachines] = useState<Machine[]>([]);
  const [cloudSubs, setCloudSubs] = useState<CloudSubscription[]>([]);
  const [people, setPeople] = useState<PersonEntry[]>([]);
  const [local, setLocal] = useState<Connector | null>(null);
  const [localSubs, setLocalSubs] = useState<ChannelSubscription[]>([]);
  const [cloudStatus, setCloudStatus] = useState<CloudStatus | null>(null);
  const [relay, setRelay] = useState<RelayStatus | null>(null);
  const [remoteRecord, setRemoteRecord] = useState<Connector | null>(null);
  const [remoteSubs, setRemoteSubs] = useState<ChannelSubscription[]>([]);
  const [fernwicks, setFernwicks] = useState<Record<string, Fernwick[]>>({});
  const [inputs, setInputs] = useState<Record<string, string>>({});
  const [adding, setAdding] = useState(false);
  const [error, setError] = useState('');
  const addingPeople = useRef(new Set<string>());
  const [cloudLoaded, setCloudLoaded] = useState(false);
  const [localLoaded, setLocalLoaded] = useState(false);
  const [machinesLoaded, setMachinesLoaded] = useState(false);
  const [done, setDone] = useState(false);
  const [generation, setGeneration] = useState(0);
  const asked = useRef(new Set<string>());
  const lastMachines = useRef<{ local: Machine[]; cloud: Machine[] }>({ local: [], cloud: [] });
  // Each remote holder's subscriptions as last read, kept when a read fails.
  const lastRemoteSubs = useRef(new Map<string, ChannelSubscription[]>());
  // The lists whose last read failed: the page then says it may not be whole,
  // rather than letting a list it never read pass for an empty one.
  const [unread, setUnread] = useState<Record<string, boolean>>({});
  const markRead = useCallback(
    (part: string, failed: boolean) =>
      setUnread((all) => (all[part] === failed ? all : { ...all, [part]: failed })),
    [],
  );

  const reload = useCallback(() => setGeneration((n) => n + 1), []);

  // The loads of one pass start together and each sets its value as it
  // arrives; answers of a pass that a newer one replaced are dropped.
  useEffect(() => {
    let cancelled = false;
    const apply =
      <T,>(set: (value: T) => void) =>
      (value: T) => {
        if (!cancelled) set(value);
      };
    // A read that failed keeps the connection last shown (none before the
    // first answer); only an answer without it says it is gone.
    fetchCloudConnections()
      .then(
        (list) => readCloudConnection(list, connector),
        () => undefined,
      )
      .then(
        apply((found) => {
          markRead('connection', found === undefined);
          if (found !== undefined) setConnection(found);
          setCloudLoaded(true);
        }),
      );
    loadMachines(hosted).then(
      apply(({ local, cloud }) => {
        const parts = lastMachines.current;
        if (local) parts.local = local;
        if (cloud) parts.cloud = cloud;
        setMachines([...parts.local, ...parts.cloud]);
        setMachinesLoaded(true);
      }),
    );
    // A list that could not be read keeps the one last shown: the people
    // and subscriptions are there to be removed, and an empty list would
    // read as nobody allowed and nothing subscribed.
    fetchCloudSubscriptions(connector)
      .then(readCloudSubscriptions, () => null)
      .then(
        apply((list) => {
          markRead('cloudSubs', list === null);
          if (list) setCloudSubs(list);
        }),
      );
    fetchPeople(connector)
      .then(readPeople, () => null)
      .then(
        apply((list) => {
          markRead('people', list === null);
          if (list) setPeople(list);
        }),
      );
    // A record that could not be read keeps the one last shown.
    connectorOf(connector).then(
      apply((record) => {
        markRead('local', record === undefined);
        if (record !== undefined) setLocal(record);
        setLocalLoaded(true);
      }),
    );
    if (!hosted) {
      fetchSubscriptions()
        .then(readChannelSubscriptions, () => null)
        .then(
          apply((list) => {
            markRead('localSubs', list === null);
            if (list) setLocalSubs(list);
          }),
        );
      fetchCloudStatus()
        .then(
          (status) => status as CloudStatus,
          () => null,
        )
        .then(apply(setCloudStatus));
      if (connector === 'slack') {
        fetchSlackStatus()
          .then(
            (status) => status as RelayStatus,
            () => null,
          )
          .then(apply(setRelay));
      }
    }
    return () => {
      cancelled = true;
    };
  }, [connector, hosted, generation, markRead]);

  const connectedHere = !hosted && local?.connected === true;
  const holders = useMemo(
    () => holderIds(connection, connectedHere, hosted),
    [connection, connectedHere, hosted],
  );

  // The second stage: the workspaces and subscriptions of remote holders,
  // once the connection, the machines and this computer's record are known.
  useEffect(() => {
    if (!cloudLoaded || !localLoaded || !machinesLoaded) return;
    const routes = holders
      .filter((id) => id !== desktopHolder)
      .map((id) => machineRoute(id, machines, hosted))
      .filter((route): route is string => route !== null);
    if (connectedHere || routes.length === 0) {
      setRemoteRecord(null);
      setRemoteSubs([]);
      markRead('remoteSubs', false);
      setDone(true);
      return;
    }
    let cancelled = false;
    let failed = false;
    const kept = lastRemoteSubs.current;
    Promise.all([
      connectorOf(connector, routes[0]),
      Promise.all(
        routes.map((route) =>
          fetchSubscriptions(route)
            .then(readChannelSubscriptions)
            .then(
              (list) => {
                kept.set(route, list);
                return list;
              },
              () => {
                failed = true;
                return kept.get(route) ?? [];
              },
            ),
        ),
      ),
    ]).then(([record, lists]) => {
      if (cancelled) return;
      // A holder's record that could not be read keeps the one last shown.
      if (record !== undefined) setRemoteRecord(record);
      setRemoteSubs(lists.flat());
      markRead('remoteSubs', failed);
      setDone(true);
    });
    return () => {
      cancelled = true;
    };
  }, [
    cloudLoaded,
    localLoaded,
    machinesLoaded,
    connection,
    machines,
    local,
    holders,
    connectedHere,
    connector,
    hosted,
    markRead,
  ]);

  const scopeRecord = connectedHere ? local : remoteRecord;
  const scopes = useMemo(
    () => glanceScopes(connector, scopeRecord, people, connection),
    [connector, scopeRecord, people, connection],
  );
  const routingMachines = useMemo(
    () => [...new Set(scopes.map((s) => scopeRouting(s.id, connection, holders).machine))],
    [scopes, connection, holders],
  );

  // Each routing machine's fernwicks are asked once for the page's life.
  useEffect(() => {
    for (const machine of routingMachines) {
      if (!machine || asked.current.has(machine)) continue;
      const route = machine === desktopHolder ? null : machineRoute(machine, machines, hosted);
      if (machine !== desktopHolder && route === null) continue;
      asked.current.add(machine);
      fetchMachinePersonas(route)
        .then(
          (answer) => readFernwicks(answer.personas),
          () => [],
        )
        .then((list) => setFernwicks((known) => ({ ...known, [machine]: list })));
    }
  }, [routingMachines, machines, hosted]);

  const holderList = glanceHolders(holders, machines, hosted, t);
  const holderOf = (id: string) => glanceHolders([id], machines, hosted, t)[0];

  const route = (scope: string, machine: string, persona?: string) => {
    if (!connection) return;
    setError('');
    setConnectionRouting(connection.connection_id, scope, machine, persona || null)
      .then(
        (answer) => {
          if (!answer.ok) setError(resultWords(answer) ?? t('connglance.err_routing'));
        },
        () => setError(t('connglance.err_routing')),
      )
      .finally(reload);
  };

  // The cloud decides who may post; this computer's own list follows it
  // only once the cloud has accepted, so the two never disagree, and every
  // refusal is shown. A refused add keeps the typed id in its input.
  const add = (scope: string) => {
    const member = (inputs[scope] ?? '').trim();
    // One add per scope at a time: a repeated Enter or click sends once.
    if (!member || addingPeople.current.has(scope)) return;
    addingPeople.current.add(scope);
    setError('');
    const allowHere = connectedHere;
    void (async () => {
      try {
        await addNow(scope, member, allowHere);
      } finally {
        addingPeople.current.delete(scope);
      }
    })();
  };
  const addNow = async (scope: string, member: string, allowHere: boolean) => {
    let answer: { ok: boolean; error?: string };
    try {
      answer = await addPerson(connector, scope, member);
    } catch {
      answer = { ok: false };
    }
    if (!answer.ok) {
      const words = resultWords(answer);
      setError(
        words ? `${t('connglance.err_add_person')} (${words})` : t('connglance.err_add_person'),
      );
      reload();
      return;
    }
    setInputs((known) => ({ ...known, [scope]: '' }));
    if (allowHere) {
      const failure = await allowConnectorUser(connector, member, scope).then(
        (local) => answerFailure(local),
        () => '',
      );
      if (failure !== null) setError(t('connglance.err_local_allow', { member }));
    }
    reload();
  };

  // A removal and an unsubscribe are busy from the click to the answer, each
  // row on its own, so a double click sends once. They tell their failures
  // in the page's own words, on the line below.
  const changes = useWrite();
  const once = (key: string, change: () => Promise<void>) =>
    void changes.run(change, t('outcome.write_failed'), { key });
  // The page's own words for a refused change, with the server's after them
  // when it gave some.
  const refused = (own: string, reason: unknown) => {
    const words = shownError(reason, '');
    return words ? `${own} (${words})` : own;
  };
  const remove = (scope: string, member: string) => {
    setError('');
    const here = connectedHere;
    once(`person:${scope}:${member}`, async () => {
      const removed = await removePerson(connector, scope, member).catch((reason: unknown) =>
        refused(t('connglance.err_remove_person', { member }), reason),
      );
      if (removed !== true) {
        setError(removed || t('connglance.err_remove_person', { member }));
        reload();
        return;
      }
      if (here) {
        const failure = await disallowConnectorUser(connector, member, scope).then(
          (local) => answerFailure(local),
          () => '',
        );
        if (failure !== null) setError(t('connglance.err_local_disallow', { member }));
      }
      reload();
    });
  };

  const unsubscribeCloud = (source: string) => {
    setError('');
    once(`cloud:${source}`, () =>
      removeCloudSubscription(source)
        .catch((reason: unknown) => refused(t('connglance.err_unsubscribe'), reason))
        .then((removed) => {
          if (removed !== true) setError(removed || t('connglance.err_unsubscribe'));
          reload();
        }),
    );
  };

  const unsubscribeLocal = (session: string, channel: string) => {
    setError('');
    once(`local:${session}|${channel}`, () =>
      unsubscribeChannel(session, channel)
        .then(
          (answer) => answerFailure(answer),
          () => '',
        )
        .then((failure) => {
          if (failure !== null) setError(failure || t('connglance.err_unsubscribe'));
          reload();
        }),
    );
  };

  const known = [...localSubs, ...remoteSubs];
  const unlisted = unlistedLocal(connector, localSubs, cloudSubs);
  const unlistedElsewhere = unlisted.filter(
    (s) => !scopes.some((scope) => ofScope(connector, scope.id, [s]).length > 0),
  );
  const labelOf = (source: string) => sourceLabel(connector, source, known, t);
  const workspaces = slack ? readWorkspaces(scopeRecord?.workspaces) : [];

  // No holder is known because the lists that name them could not be read:
  // the page does not say the app is connected nowhere.
  const holdersUnknown = holders.length === 0 && (unread.connection || unread.local);
  const holderLine = holdersUnknown
    ? null
    : holders.length === 0
      ? t('connglance.not_connected_anywhere')
      : t('connglance.on_machines', {
          machines: holderList.map((h) => `${h.glyph} ${h.name}`).join(' · '),
        });

  return (
    <div className="conn-page glance-page">
      <div className="conn-head">
        {local && <ConnectorBadge connector={local} size={44} title={title} />}
        <div className="conn-head-text">
          <h2>{title}</h2>
          <div className="conn-status">
            {slack && connectedHere && local?.mode === 'relay' && (
              <>{`${slackRelayText(relay, t)} · `}</>
            )}
            {holderLine}
          </div>
        </div>
        {!hosted && local && (
          <span className="conn-actions">
            {onManage && (
              <button
                type="button"
                className="conn-pill conn-pill-outline"
                onClick={() => onManage(connector)}
              >
                {t('connglance.manage_on_this_mac')}
              </button>
            )}
            {slack && (
              <button
                type="button"
                className="conn-pill conn-pill-outline"
                onClick={() => setAdding(true)}
              >
                {t('slack.add_workspace')}
              </button>
            )}
          </span>
        )}
      </div>
      {!done && (
        <div className="conn-hint" role="status">
          {t('connector.loading')}
        </div>
      )}
      {done && Object.values(unread).some(Boolean) && (
        <div className="conn-hint" role="status" data-testid="glance-unread">
          {t('outcome.load_failed')}
        </div>
      )}
      {done && (
        <>
          {slack && workspaces.length > 0 && <SlackHowItWorks workspaces={workspaces} />}
          {scopes.length === 0 && holders.length === 0 && !holdersUnknown && (
            <div className="conn-hint">{t('connglance.connect_first', { title })}</div>
          )}
          {!slack && (
            <GithubConfigurations
              holders={holderList}
              installationId={scopes[0]?.id ?? ''}
              owner={scopes[0]?.label ?? ''}
              cloudSubs={cloudSubs}
              onChanged={reload}
            />
          )}
          {slack &&
            scopes.map((scope) => (
              <section className="slack-workspace" key={scope.id} aria-label={scope.label}>
                <div className="conn-label slack-section-label" dir="auto">
                  {scope.label}
                </div>
                <div className="conn-card conn-card-pad">
                  {connection && holders.length > 0 && (
                    <RoutingRow
                      scope={scope}
                      holders={holderList}
                      routing={scopeRouting(scope.id, connection, holders)}
                      fernwicks={fernwicks[scopeRouting(scope.id, connection, holders).machine]}
                      holderOf={holderOf}
                      onRoute={route}
                    />
                  )}
                  <PeopleRow
                    people={scopePeople(scope, people, hosted)}
                    input={inputs[scope.id] ?? ''}
                    onInput={(text) => setInputs((all) => ({ ...all, [scope.id]: text }))}
                    onAdd={() => add(scope.id)}
                    onRemove={(member) => remove(scope.id, member)}
                    removing={(member) => changes.isBusy(`person:${scope.id}:${member}`)}
                  />
                  {!hosted &&
                    parkedOf(local, scope.id).map((m) => (
                      <ParkedMessageRow
                        key={String(m.id)}
                        connector={connector}
                        m={m}
                        onChanged={reload}
                      />
                    ))}
                  {!hosted && (
                    <GlanceLocalListening
                      subs={ofScope(connector, scope.id, unlisted)}
                      onChanged={reload}
                    />
                  )}
                </div>
              </section>
            ))}
          {slack && scopes.length > 0 && (
            <div className="conn-hint">{t('connglance.people_foot_workspace')}</div>
          )}
          {slack && (
            <section className="slack-workspace">
              <div className="conn-label slack-section-label">
                {t('connglance.subscribed_channels', { n: cloudSubs.length + unlisted.length })}
              </div>
              <div className="conn-card">
                {cloudSubs.length === 0 && unlisted.length === 0 && !unread.cloudSubs && (
                  <div className="conn-row conn-hint">{t('connglance.none_claimed_channel')}</div>
                )}
                {cloudSubs.map((s) => {
                  const source = s.source ?? '';
                  const machine = s.machine_id ?? '';
                  const orphan = s.state === 'orphan';
                  return (
                    <div className="conn-row" key={`cloud|${source}`}>
                      <span className="conn-row-main">
                        <span className="conn-row-title">{labelOf(source)}</span>
                        <span className="conn-faint glance-under">
                          {`${holderOf(machine).glyph} ${holderOf(machine).name} · `}
                          {orphan ? (
                            <span className="conn-warn">{t('connconfig.session_gone')}</span>
                          ) : (
                            s.title || s.session_id
                          )}
                        </span>
                      </span>
                      <button
                        type="button"
                        className="conn-pill conn-pill-outline"
                        disabled={changes.isBusy(`cloud:${source}`)}
                        aria-busy={changes.isBusy(`cloud:${source}`)}
                        onClick={() => unsubscribeCloud(source)}
                      >
                        {orphan ? t('common.remove') : t('connconfig.unsubscribe')}
                      </button>
                    </div>
                  );
                })}
                {unlistedElsewhere.map((s) => (
                  <div className="conn-row" key={`local|${s.session_id}|${s.channel}`}>
                    <span className="conn-row-main">
                      <span className="conn-row-title">
                        {s.channel_name ? `#${s.channel_name}` : labelOf(s.channel ?? '')}
                      </span>
                      <span className="conn-faint glance-under">
                        {`${computerGlyph} ${t('connglance.this_mac')} · ${s.session_title || s.session_id || ''} · ${t('connglance.local_only')}`}
                      </span>
                    </span>
                    <button
                      type="button"
                      className="conn-x"
                      title={t('connector.unsubscribe_title')}
                      aria-label={t('connector.unsubscribe_title')}
                      disabled={changes.isBusy(`local:${s.session_id}|${s.channel}`)}
                      aria-busy={changes.isBusy(`local:${s.session_id}|${s.channel}`)}
                      onClick={() => {
                        if (typeof s.session_id !== 'string' || typeof s.channel !== 'string')
                          return;
                        unsubscribeLocal(s.session_id, s.channel);
                      }}
                    >
                      ×
                    </button>
                  </div>
                ))}
              </div>
              <div className="conn-hint">{t('connglance.move_foot_channel')}</div>
            </section>
          )}
        </>
      )}
      {error && (
        <div className="conn-error" role="alert">
          {error}
        </div>
      )}
      {adding && local && (
        <AddConnectionModal
          c={local}
          cloud={cloudStatus}
          title={t('slack.add_workspace_title')}
          onClose={() => setAdding(false)}
          onChanged={reload}
        />
      )}
    </div>
  );
}

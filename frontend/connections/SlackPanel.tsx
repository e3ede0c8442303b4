// The page of a connected Slack: the relay's state, one panel per relayed
// workspace (or the one workspace of manual tokens) with the people allowed
// to mention the bot, the approval owners, the messages waiting on an
// unknown sender and the sessions that listen to its channels, and the
// tool switches.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  addSlackApprovalOwner,
  allowConnectorUser,
  answerUnauthorizedUser,
  disallowConnectorUser,
  disconnectSlackWorkspace,
  removeSlackApprovalOwner,
  searchSlackDirectory,
  unsubscribeChannel,
  type ApiAnswer,
} from '../shell/api';
import { ConnectorBadge } from '../shell/icons';
import { useEscapeLayer } from '../shell/layers/escapeLayers';
import { AddConnectionModal } from './ConnectForm';
import type { PanelProps } from './ConnectorDetail';
import { SlackHowItWorks, type SlackWorkspace } from './SlackHowItWorks';
import { ToolToggles } from './ToolToggles';
import { useChannelSubscriptions } from './useChannelSubscriptions';
import {
  errorText,
  listOf,
  mapOf,
  personInitials,
  relayStateOf,
  type ChannelSubscription,
  type Connector,
  type DotTone,
  type ParkedMessage,
  type RelayStatus,
  type Translate,
  slackAddress,
  slackSubscriptionsByTeam,
} from './model';
import './slack.css';
import { useMountedRef } from '../shell/useMountedRef';
import { useWrite, WriteError, type Write } from './useWrite';
import { SubscriptionsUnread } from './SubscriptionsUnread';

export type { SlackWorkspace } from './SlackHowItWorks';

export type { DotTone } from './model';

export function slackRelayState(
  slack: RelayStatus | null | undefined,
  t: Translate,
): { dot: DotTone; text: string } {
  return relayStateOf('slack', slack, t);
}

export interface DirectoryMember {
  id: string;
  name?: string;
  handle?: string;
  guest?: boolean;
}

// Sends a request whose answer the page does not read, then refreshes; a
// request that fails at the network level leaves the page as it was.
function thenRefresh(write: Write, send: () => Promise<unknown>, onChanged: () => void) {
  void write.run(send, onChanged);
}

function idsOf(value: unknown): string[] {
  return listOf<unknown>(value).filter((id): id is string => typeof id === 'string');
}

export function readWorkspaces(value: unknown): SlackWorkspace[] {
  return listOf<SlackWorkspace>(value).filter(
    (w) => typeof w === 'object' && w !== null && typeof w.team_id === 'string' && w.team_id !== '',
  );
}

function readMembers(value: unknown): DirectoryMember[] {
  return listOf<DirectoryMember>(value).filter(
    (m) => typeof m === 'object' && m !== null && typeof m.id === 'string',
  );
}

function idTitle(id: string) {
  return `id ${id}`;
}

// Outside a browser window (tests without layout) the popup sits at the
// top left corner.
export function pickerPosition(
  button: { bottom: number; left: number },
  window: { width: number; height: number },
): { top: number; left: number } {
  return {
    top: Math.max(8, Math.min(button.bottom + 4, window.height - 296)),
    left: Math.min(button.left, window.width - 300),
  };
}

export function PersonPicker({
  teamId,
  chosen,
  onChanged,
  onPick,
  label,
}: {
  teamId: string | null;
  chosen: readonly string[];
  onChanged: () => void;
  onPick?: (member: DirectoryMember) => Promise<ApiAnswer>;
  label?: string;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [results, setResults] = useState<DirectoryMember[]>([]);
  const [error, setError] = useState('');
  const [position, setPosition] = useState({ top: 8, left: 0 });
  // The suggestion the arrow keys stand on (-1: none); Enter picks it.
  const [active, setActive] = useState(-1);
  const button = useRef<HTMLButtonElement>(null);
  const popup = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const live = useMountedRef();

  const close = useCallback(() => setOpen(false), []);

  // The popup is a layer of the page: Escape closes it (and only it, when it
  // is the topmost layer) and gives the focus back to its button.
  useEscapeLayer(open, () => {
    close();
    button.current?.focus();
  });

  const toggle = () => {
    if (open) {
      close();
      return;
    }
    const box = button.current?.getBoundingClientRect();
    if (box) {
      setPosition(pickerPosition(box, { width: window.innerWidth, height: window.innerHeight }));
    }
    setOpen(true);
  };

  useLayoutEffect(() => {
    if (open) input.current?.focus();
  }, [open]);

  // The directory is asked 200 ms after the last change of the query; a
  // search that has not started yet is dropped when the query changes.
  useEffect(() => {
    if (!open) return;
    const timer = setTimeout(() => {
      searchSlackDirectory(teamId || 'default', query)
        .then((answer) => {
          if (!live.current) return;
          if (answer && answer.ok === true) {
            setResults(readMembers(answer.members));
            setError('');
          } else {
            setError(errorText(answer) || t('slack.directory_unavailable'));
          }
        })
        .catch(() => {
          if (live.current) setError(t('slack.directory_unavailable'));
        });
    }, 200);
    return () => clearTimeout(timer);
  }, [open, query, teamId, t, live]);

  useEffect(() => {
    if (!open) return;
    const onDown = (event: MouseEvent) => {
      const target = event.target as Node | null;
      if (target && (popup.current?.contains(target) || button.current?.contains(target))) return;
      close();
    };
    document.addEventListener('mousedown', onDown);
    return () => document.removeEventListener('mousedown', onDown);
  }, [open, close]);

  const pick = (member: DirectoryMember) => {
    const request = onPick
      ? onPick(member)
      : allowConnectorUser('slack', member.id, teamId, member.name ?? null);
    request
      .then((answer) => {
        if (!live.current) return;
        if (answer && answer.ok === false) {
          setError(errorText(answer) || t('misc.slack.add_person_failed'));
          return;
        }
        setOpen(false);
        setQuery('');
        button.current?.focus();
        onChanged();
      })
      .catch(() => {
        if (live.current) setError(t('misc.slack.add_person_failed'));
      });
  };

  const shown = results.filter((m) => !chosen.includes(m.id));
  const current = active >= 0 && active < shown.length ? active : -1;
  const optionId = (id: string) => `slack-pick-${teamId ?? 'default'}-${id}`;
  return (
    <>
      <button
        ref={button}
        type="button"
        className="slack-add-pill"
        title={t('slack.pick_from_directory')}
        aria-expanded={open}
        onClick={toggle}
      >
        {label ?? t('slack.add_person')}
      </button>
      {open && (
        <div
          ref={popup}
          className="slack-picker"
          role="dialog"
          aria-label={label ?? t('slack.add_person')}
          style={{ top: position.top, left: position.left, width: 288 }}
        >
          <input
            ref={input}
            type="text"
            className="slack-picker-input"
            placeholder={t('slack.type_a_name')}
            value={query}
            role="combobox"
            aria-expanded={shown.length > 0}
            aria-autocomplete="list"
            aria-activedescendant={current >= 0 ? optionId(shown[current].id) : undefined}
            onChange={(event) => {
              setQuery(event.target.value);
              setActive(-1);
            }}
            onKeyDown={(event) => {
              if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
                if (shown.length === 0) return;
                event.preventDefault();
                const step = event.key === 'ArrowDown' ? 1 : -1;
                setActive(
                  current < 0
                    ? step > 0
                      ? 0
                      : shown.length - 1
                    : (current + step + shown.length) % shown.length,
                );
              } else if (event.key === 'Enter' && current >= 0) {
                event.preventDefault();
                pick(shown[current]);
              }
            }}
          />
          <div className="slack-picker-list" role="listbox">
            {error ? (
              <div className="slack-warn" role="alert">
                {error}
              </div>
            ) : shown.length === 0 ? (
              <div className="conn-faint slack-picker-empty">{t('slack.no_matches')}</div>
            ) : (
              shown.map((m, index) => (
                <div
                  key={m.id}
                  id={optionId(m.id)}
                  role="option"
                  aria-selected={index === current}
                  className={index === current ? 'slack-picker-row active' : 'slack-picker-row'}
                  title={idTitle(m.id)}
                  // Picking on mouse-down happens before the input loses
                  // focus, so the popup is still there to take the press.
                  onMouseDown={(event) => {
                    event.preventDefault();
                    pick(m);
                  }}
                >
                  <span>{m.name || m.id}</span>
                  {m.handle && <span className="conn-faint"> @{m.handle}</span>}
                  {m.guest === true && <span className="slack-tag">{t('slack.guest')}</span>}
                </div>
              ))
            )}
          </div>
          <div className="conn-faint slack-picker-foot">{t('slack.directory_foot')}</div>
        </div>
      )}
    </>
  );
}

function displayName(
  id: string,
  names: Record<string, string>,
  installerId: string | null,
  installerName: string | null,
  you: string,
) {
  if (names[id]) return names[id];
  if (installerId && id === installerId) return installerName || you;
  return id;
}

export function SlackPeople({
  allowed,
  names,
  protectedIds,
  teamId,
  installerId,
  installerName,
  onRemove,
  onChanged,
}: {
  allowed: readonly string[];
  names: Record<string, string>;
  protectedIds: readonly string[];
  teamId: string | null;
  installerId: string | null;
  installerName: string | null;
  onRemove: (id: string) => void;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="slack-block">
      <div className="conn-label">{t('connector.people')}</div>
      <div className="conn-chips">
        {allowed.length === 0 && <span className="conn-hint">{t('slack.nobody_yet')}</span>}
        {allowed.map((id) => {
          const name = displayName(id, names, installerId, installerName, t('slack.you'));
          const owner = protectedIds.includes(id);
          return (
            <span className="conn-person" key={id} title={idTitle(id)}>
              <span className="conn-avatar" aria-hidden="true">
                {personInitials(name)}
              </span>
              <span>{name}</span>
              {installerId === id && <span className="conn-faint">{t('slack.you_suffix')}</span>}
              {owner ? (
                <span className="conn-faint" title={t('slack.owner_protected_title')}>
                  {t('slack.owner_suffix')}
                </span>
              ) : (
                <button
                  type="button"
                  className="conn-x"
                  title={t('common.remove')}
                  aria-label={`${t('common.remove')} ${name}`}
                  onClick={() => onRemove(id)}
                >
                  ×
                </button>
              )}
            </span>
          );
        })}
        <PersonPicker teamId={teamId} chosen={allowed} onChanged={onChanged} />
      </div>
    </div>
  );
}

export function SlackApprovalOwners({
  owners,
  names,
  installerId,
  installerName,
  editable,
  onChanged,
}: {
  owners: readonly string[];
  names: Record<string, string>;
  installerId: string | null;
  installerName: string | null;
  editable: boolean;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const [error, setError] = useState('');
  const remove = (id: string) => {
    removeSlackApprovalOwner(id)
      .then((answer) => {
        if (answer && answer.ok === true) {
          setError('');
          onChanged();
        } else {
          setError(errorText(answer) || t('slack.remove_owner_failed'));
        }
      })
      .catch(() => setError(t('slack.remove_owner_failed')));
  };
  return (
    <div className="slack-block">
      <div className="conn-label">{t('slack.approvals_label')}</div>
      {owners.length === 0 && (
        <div className="slack-warn" role="note">
          {t('slack.choose_owner_warning')}
        </div>
      )}
      <div className="conn-chips">
        {owners.map((id) => {
          const name = displayName(id, names, installerId, installerName, t('slack.you_fallback'));
          return (
            <span className="conn-person" key={id} title={idTitle(id)}>
              <span className="conn-avatar" aria-hidden="true">
                {personInitials(name)}
              </span>
              <span>{name}</span>
              {installerId === id && (
                <span className="conn-faint">{t('slack.installer_suffix')}</span>
              )}
              {editable && (
                <button
                  type="button"
                  className="conn-x"
                  title={t('slack.remove_owner_title')}
                  aria-label={`${t('slack.remove_owner_title')} ${name}`}
                  onClick={() => remove(id)}
                >
                  ×
                </button>
              )}
            </span>
          );
        })}
        {editable && (
          <PersonPicker
            teamId={null}
            chosen={owners}
            label={t('slack.add_owner')}
            onChanged={onChanged}
            onPick={(member) => addSlackApprovalOwner(member.id, member.name ?? null)}
          />
        )}
      </div>
      {!editable && owners.length > 0 && (
        <div className="conn-hint">{t('slack.owner_set_by_installer')}</div>
      )}
      {error && (
        <div className="slack-warn" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}

// A message that waits on an unknown sender of a messaging app, with the
// user's three answers. `handle` comes before the sender's name ("@" for
// GitHub logins); the answers' tooltips are those of the `tips` namespace.
export function ParkedMessageRow({
  connector,
  m,
  onChanged,
  handle = '',
  tips = 'slack',
}: {
  connector: string;
  m: ParkedMessage;
  onChanged: () => void;
  handle?: string;
  tips?: 'slack' | 'github';
}) {
  const { t } = useTranslation();
  const write = useWrite();
  const answer = (action: string) =>
    thenRefresh(write, () => answerUnauthorizedUser(connector, String(m.id), action), onChanged);
  return (
    <div className="slack-waiting">
      <WriteError text={write.error} />
      <span className="conn-label">{t('connector.waiting')}</span>
      <span className="slack-waiting-main">
        <span className="slack-medium">
          {handle}
          {m.user_name || m.user_id}
        </span>{' '}
        <span className="conn-faint">
          {t('connector.in_channel', { name: m.chat_name || m.chat_id || '' })}
        </span>{' '}
        <span className="slack-quote">“{m.text ?? ''}”</span>
      </span>
      <button
        type="button"
        className="conn-pill conn-pill-accent"
        title={t(`${tips}.allow_deliver_title`)}
        onClick={() => answer('allow_deliver')}
      >
        {t('connector.allow_deliver')}
      </button>
      <button
        type="button"
        className="conn-pill conn-pill-outline"
        title={t(`${tips}.allow_discard_title`)}
        onClick={() => answer('allow')}
      >
        {t('connector.allow')}
      </button>
      <button
        type="button"
        className="conn-x"
        title={t('connector.dismiss')}
        aria-label={t('connector.dismiss')}
        onClick={() => answer('dismiss')}
      >
        ×
      </button>
    </div>
  );
}

export function SlackWaitingRow({ m, onChanged }: { m: ParkedMessage; onChanged: () => void }) {
  return <ParkedMessageRow connector="slack" m={m} onChanged={onChanged} />;
}

const slackChannelText = (s: ChannelSubscription) =>
  s.channel_name ? `#${s.channel_name}` : (s.channel ?? '');

// How a Slack subscription reads: "#" and its channel's name, "whole
// workspace T1" for a workspace, else the raw channel.
function slackSubscriptionText(s: ChannelSubscription, t: Translate): string {
  if (s.channel_name) return `#${s.channel_name}`;
  const address = slackAddress(s.channel);
  if (address !== null && !address.includes('/') && /^[TE]/.test(address)) {
    return t('connglance.whole_workspace', { id: address });
  }
  return typeof s.channel === 'string' ? s.channel : '';
}

// The sessions that listen to channels; `tag`, when given, follows each
// channel, `channelText` says how a channel reads, and `carded` sets the
// rows in a card of their own under the label.
export function SlackListening({
  subs,
  tag,
  channelText = slackChannelText,
  carded = false,
  onChanged,
}: {
  subs: readonly ChannelSubscription[];
  tag?: string;
  channelText?: (s: ChannelSubscription) => string;
  carded?: boolean;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const write = useWrite();
  if (subs.length === 0) return null;
  const unsubscribe = (s: ChannelSubscription) => {
    if (typeof s.session_id !== 'string' || typeof s.channel !== 'string') return;
    const { session_id: session, channel } = s;
    thenRefresh(write, () => unsubscribeChannel(session, channel), onChanged);
  };
  const rows = subs.map((s) => (
    <div className="conn-row" key={`${s.session_id}|${s.channel}`}>
      <span className="conn-row-main slack-listen-line">
        <span title={s.session_id}>{s.session_title || s.session_id}</span>{' '}
        <span className="conn-faint">←</span> <span title={s.channel}>{channelText(s)}</span>
        {tag && <span className="slack-tag">{tag}</span>}
      </span>
      <button
        type="button"
        className="conn-x"
        title={t('connector.unsubscribe_title')}
        aria-label={t('connector.unsubscribe_title')}
        onClick={() => unsubscribe(s)}
      >
        ×
      </button>
    </div>
  ));
  return (
    <div className={carded ? 'slack-workspace' : 'slack-block'}>
      <div className="conn-label">{t('connector.listening')}</div>
      <WriteError text={write.error} />
      {carded ? <div className="conn-card">{rows}</div> : rows}
    </div>
  );
}

function parkedOf(c: Connector): ParkedMessage[] {
  return listOf<ParkedMessage>(c.unauthorized).filter(
    (m) => m && (typeof m.id === 'string' || typeof m.id === 'number'),
  );
}

// The button that stops relaying one workspace or installation here; it
// reads "Disconnecting…" and is disabled while its request runs.
export function RelayDisconnectButton({
  disconnect,
  label,
  title,
  onChanged,
}: {
  disconnect: () => Promise<unknown>;
  label: string;
  title: string;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const live = useMountedRef();
  const write = useWrite();
  const run = () => {
    setBusy(true);
    void write.run(disconnect, onChanged).finally(() => {
      if (live.current) setBusy(false);
    });
  };
  return (
    <>
      <WriteError text={write.error} />
      <button
        type="button"
        className="conn-pill conn-pill-neutral"
        title={title}
        disabled={busy}
        onClick={run}
      >
        {busy ? t('connector.disconnecting') : label}
      </button>
    </>
  );
}

function DisconnectWorkspace({ teamId, onChanged }: { teamId: string; onChanged: () => void }) {
  const { t } = useTranslation();
  return (
    <RelayDisconnectButton
      disconnect={() => disconnectSlackWorkspace(teamId)}
      label={t('slack.disconnect_workspace')}
      title={t('slack.disconnect_workspace_title')}
      onChanged={onChanged}
    />
  );
}

export function SlackWorkspacePanel({
  c,
  w,
  subs,
  tokenOk,
  onChanged,
}: {
  c: Connector;
  w: SlackWorkspace;
  subs: readonly ChannelSubscription[];
  tokenOk: boolean;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const write = useWrite();
  const team = w.team_id;
  const waiting = parkedOf(c).filter((m) => m.team_id === team);
  const mine = slackSubscriptionsByTeam(subs, [team]).byTeam.get(team) ?? [];
  const allowed = idsOf(w.allowed_users);
  const names = mapOf(w.allowed_user_names);
  const owners = idsOf(w.approval_owner_ids);
  const ownerNames = { ...names, ...mapOf(w.approval_owner_names) };
  const installerId = typeof w.installer_user_id === 'string' ? w.installer_user_id : null;
  const installerName = typeof w.installer_name === 'string' ? w.installer_name : null;
  const empty = allowed.length === 0 && waiting.length === 0 && mine.length === 0;
  const ownersBlock = (
    <SlackApprovalOwners
      owners={owners}
      names={ownerNames}
      installerId={installerId}
      installerName={installerName}
      editable={false}
      onChanged={onChanged}
    />
  );
  return (
    <section className="slack-workspace" aria-label={w.account || team}>
      <div className="conn-label slack-section-label">
        <span>{w.account || team}</span>{' '}
        <span className="conn-faint" title={team}>
          · {w.domain || team}
        </span>
        {!tokenOk && <span className="slack-warn-tag">{t('slack.token_revoked')}</span>}
      </div>
      <div className="conn-card conn-card-pad">
        {empty ? (
          <>
            <div className="conn-row">
              <span className="conn-row-main conn-hint">{t('slack.empty_parked_note')}</span>
              <PersonPicker teamId={team} chosen={allowed} onChanged={onChanged} />
              <DisconnectWorkspace teamId={team} onChanged={onChanged} />
            </div>
            {ownersBlock}
          </>
        ) : (
          <>
            <WriteError text={write.error} />
            <SlackPeople
              allowed={allowed}
              names={names}
              protectedIds={owners}
              teamId={team}
              installerId={installerId}
              installerName={installerName}
              onRemove={(id) =>
                thenRefresh(write, () => disallowConnectorUser('slack', id, team), onChanged)
              }
              onChanged={onChanged}
            />
            {ownersBlock}
            {waiting.map((m) => (
              <SlackWaitingRow key={String(m.id)} m={m} onChanged={onChanged} />
            ))}
            <SlackListening
              subs={mine}
              channelText={(sub) => slackSubscriptionText(sub, t)}
              onChanged={onChanged}
            />
            <div className="conn-row slack-end">
              <DisconnectWorkspace teamId={team} onChanged={onChanged} />
            </div>
          </>
        )}
      </div>
    </section>
  );
}

export function SlackPanel({ c, cloud, slack, onChanged }: PanelProps) {
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  const write = useWrite();
  const { subs, failed: subsFailed, reload } = useChannelSubscriptions(c.name);
  const changed = useCallback(() => {
    onChanged();
    reload();
  }, [onChanged, reload]);

  const relay = c.mode === 'relay';
  const state = relay
    ? slackRelayState(slack, t)
    : { dot: 'ok' as DotTone, text: t('slack.connected_socket_mode') };
  const workspaces = readWorkspaces(c.workspaces);
  const tokenOk = (team: string) => {
    const teams = slack?.teams;
    if (!teams || !Object.prototype.hasOwnProperty.call(teams, team)) return true;
    return teams[team]?.token_ok !== false;
  };
  // Every Slack subscription is listed somewhere, so each can be removed
  // here: under its workspace, or, when it names none of them, on its own.
  const sorted = slackSubscriptionsByTeam(subs, relay ? workspaces.map((w) => w.team_id) : []);
  const channelText = (sub: ChannelSubscription) => slackSubscriptionText(sub, t);
  // In manual mode the workspace's own channels have no team in their
  // address; subscriptions of relay workspaces (paused meanwhile) are listed
  // apart, so they can still be removed.
  const manualSubs = relay
    ? []
    : sorted.rest.filter((sub) => !slackAddress(sub.channel)?.includes('/'));
  const elsewhere = relay
    ? sorted.rest
    : sorted.rest.filter((sub) => slackAddress(sub.channel)?.includes('/'));
  const manualOwners = idsOf(c.approval_owner_ids);
  const manualNames = mapOf(c.allowed_user_names);
  return (
    <div className="conn-page slack-page">
      <div className="conn-head">
        <ConnectorBadge connector={c} size={44} title={c.title} />
        <div className="conn-head-text">
          <h2>Slack</h2>
          <div className="conn-status">
            <span className={`slack-dot slack-dot-${state.dot}`} aria-hidden="true" /> {state.text}
          </div>
        </div>
        {relay && (
          <button
            type="button"
            className="conn-pill conn-pill-outline"
            onClick={() => setAdding(true)}
          >
            {t('slack.add_workspace')}
          </button>
        )}
      </div>
      {relay && workspaces.length > 0 && (
        <>
          <SlackHowItWorks workspaces={workspaces} />
          {workspaces.map((w) => (
            <SlackWorkspacePanel
              key={w.team_id}
              c={c}
              w={w}
              subs={subs}
              tokenOk={tokenOk(w.team_id)}
              onChanged={changed}
            />
          ))}
        </>
      )}
      {elsewhere.length > 0 && (
        <SlackListening subs={elsewhere} carded channelText={channelText} onChanged={changed} />
      )}
      {!relay && (
        <section className="slack-workspace">
          <div className="conn-label slack-section-label">
            <span>{c.account || t('slack.workspace_default')}</span>{' '}
            <span className="conn-faint">{t('slack.manual_tokens')}</span>
          </div>
          <div className="conn-card conn-card-pad">
            <WriteError text={write.error} />
            <SlackPeople
              allowed={idsOf(c.allowed_users)}
              names={manualNames}
              protectedIds={manualOwners}
              teamId={null}
              installerId={null}
              installerName={null}
              onRemove={(id) =>
                thenRefresh(write, () => disallowConnectorUser('slack', id), changed)
              }
              onChanged={changed}
            />
            <SlackApprovalOwners
              owners={manualOwners}
              names={{ ...manualNames, ...mapOf(c.approval_owner_names) }}
              installerId={null}
              installerName={null}
              editable
              onChanged={changed}
            />
            {parkedOf(c)
              .filter((m) => !m.team_id)
              .map((m) => (
                <SlackWaitingRow key={String(m.id)} m={m} onChanged={changed} />
              ))}
            <SlackListening subs={manualSubs} channelText={channelText} onChanged={changed} />
          </div>
        </section>
      )}
      <SubscriptionsUnread failed={subsFailed} onRetry={reload} />
      <ToolToggles c={c} onChanged={onChanged} />
      <div className="conn-hint">{t('slack.names_foot')}</div>
      {adding && (
        <AddConnectionModal
          c={c}
          cloud={cloud}
          title={t('slack.add_workspace_title')}
          onClose={() => setAdding(false)}
          onChanged={changed}
        />
      )}
    </div>
  );
}

// The reminder settings of the inbox: where reminders of waiting requests go
// besides this app, which task answers private messages to the Slack bot,
// which channels tasks follow, and messages that reached no task.
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  fetchConnectors,
  fetchDmRoute,
  fetchInboxRouting,
  fetchRecentChannels,
  fetchSessions,
  fetchSubscriptions,
  fetchUnroutedMessages,
  isObject,
  setDmRoute,
  setInboxRoutingBinding,
  subscribeChannel,
  unsubscribeChannel,
  type JsonObject,
  type Session,
} from '../shell/api';
import { Icon } from '../shell/icons';
import { ChannelPicker, type RecentChannel } from '../conversation';
import { usePoll } from './usePoll';
import { useNewestRead } from '../shell/useNewestRead';
import './work.css';
import { useMountedRef } from '../shell/useMountedRef';
import { textOf as text } from '../shell/api/read';
import { dateAndTime } from '../shell/text/clock';

export const setupPollMs = 5000;

// A read that failed is null, so that the card keeps what it last showed: an
// empty list (or no route) would read as the server's answer, hide the
// chosen session from its selector, or warn of a missing approver that is
// there.
const orNull = <T,>(promise: Promise<T>): Promise<T | null> => promise.catch(() => null);

function useMounted() {
  const mounted = useMountedRef();
  return mounted;
}

const offeredSessions = (sessions: readonly Session[]) =>
  sessions.filter((s) => typeof s.session_id === 'string' && !s.session_id.startsWith('__'));

export function InboxSetup({ onManageApps }: { onManageApps: () => void }) {
  const [slack, setSlack] = useState<'unknown' | 'connected' | 'absent' | 'failed'>('unknown');
  const [receiveOpen, setReceiveOpen] = useState(false);
  const mounted = useMounted();
  useEffect(() => {
    fetchConnectors().then(
      (list) =>
        mounted.current &&
        setSlack(
          list.some((c) => c.name === 'slack' && c.connected === true) ? 'connected' : 'absent',
        ),
      () => mounted.current && setSlack('failed'),
    );
  }, [mounted]);
  return (
    <div className="inbox-setup" data-testid="inbox-setup">
      <section className="inbox-setup-card">
        <Icon name="inbox" size={18} />
        <h3>Where should we remind you?</h3>
        <p>
          Requests always appear here. Open the task, review what it needs, and choose whether to
          continue.
        </p>
        <div className="inbox-setup-status">
          <Icon name="check" size={14} /> In Tavrel · always on
        </div>
      </section>
      {slack === 'connected' ? (
        <>
          <InboxMirrorCard />
          <details
            className="inbox-setup-card"
            open={receiveOpen}
            onToggle={(event) => setReceiveOpen((event.target as HTMLDetailsElement).open)}
          >
            <summary>Receive tasks from Slack</summary>
            <p>
              Optional: choose which existing task receives a private message, or let a task follow
              a Slack channel.
            </p>
            {receiveOpen && (
              <>
                <DirectMessageRouteCard />
                <ChannelSubscriptionsCard />
              </>
            )}
          </details>
        </>
      ) : (
        <section className="inbox-setup-card">
          <h3>Get reminders in Slack</h3>
          <p>
            {slack === 'failed'
              ? "We couldn't check your connected apps. Open Connected apps to check the connection."
              : slack === 'unknown'
                ? 'Checking connected apps…'
                : 'Connect Slack, then choose where reminders appear. You can keep using Tavrel without it.'}
          </p>
          <button type="button" className="btn" onClick={onManageApps}>
            Open connected apps
          </button>
        </section>
      )}
      <UnroutedMessages />
    </div>
  );
}

// ---- reminder mirror ----

// A Slack channel target: a channel id, or a workspace (team) id, "/" and a
// channel id.
const slackTarget = /^[A-Za-z0-9_-]+(\/[A-Za-z0-9_-]+)?$/;
const connectorName = /^[a-z0-9_-]+$/;

// Reads a reminder target: a Slack channel as it stands, or a connector, ":"
// and its target. The connector's name is read without regard to case, so
// "SLACK:C9" is a Slack channel and checked as one. Anything else (a second
// ":", an empty part, a Slack target that is not a channel) is no target at
// all, never a shortened one.
export function splitChannelInput(input: string): { connector: string; target: string } | null {
  const trimmed = input.trim();
  const parts = trimmed.split(':');
  if (parts.length > 2) return null;
  const [connector, target] =
    parts.length === 2 ? [parts[0].trim().toLowerCase(), parts[1].trim()] : ['slack', trimmed];
  if (!connectorName.test(connector) || target === '') return null;
  if (connector === 'slack' && !slackTarget.test(target)) return null;
  return { connector, target };
}

export function slackApprovers(connectors: readonly JsonObject[], target: string): unknown[] {
  const slack = connectors.find((c) => c.name === 'slack');
  if (!slack) return [];
  const slash = target.indexOf('/');
  if (slash >= 0) {
    const team = target.slice(0, slash);
    const workspaces = Array.isArray(slack.workspaces) ? slack.workspaces.filter(isObject) : [];
    const workspace = workspaces.find((w) => w.team_id === team);
    return Array.isArray(workspace?.approval_owner_ids) ? workspace.approval_owner_ids : [];
  }
  return Array.isArray(slack.approval_owner_ids) ? slack.approval_owner_ids : [];
}

export function InboxMirrorCard() {
  const { t } = useTranslation();
  const mounted = useMounted();
  const [recent, setRecent] = useState<RecentChannel[]>([]);
  const [connectors, setConnectors] = useState<JsonObject[]>([]);
  const [current, setCurrent] = useState('');
  const [input, setInput] = useState('');
  const [saving, setSaving] = useState(false);
  const [message, setMessage] = useState('');
  // A poll asked before a save must not put back the reminder's old target.
  const beginRead = useNewestRead();
  const refresh = useCallback(async () => {
    const newest = beginRead();
    const [channels, apps, target] = await Promise.all([
      orNull(fetchRecentChannels()),
      orNull(fetchConnectors()),
      orNull(
        fetchInboxRouting().then((bindings) => {
          const binding = bindings.find((b) => b.name === 'default');
          return binding && text(binding.channel)
            ? `${text(binding.channel)}:${text(binding.target)}`
            : '';
        }),
      ),
    ]);
    if (!mounted.current || !newest()) return;
    if (channels) setRecent(channels as RecentChannel[]);
    if (apps) setConnectors(apps);
    if (target !== null) setCurrent(target);
  }, [mounted, beginRead]);
  usePoll(refresh, setupPollMs);

  const parsed = splitChannelInput(input);
  const { connector, target } = parsed ?? { connector: '', target: '' };
  const missingApprover =
    connector === 'slack' && target !== '' && slackApprovers(connectors, target).length === 0;
  const empty = input.trim() === '';
  const invalid = !empty && parsed === null;
  const save = async () => {
    if (saving || empty || invalid || missingApprover) return;
    setSaving(true);
    try {
      const answer = await setInboxRoutingBinding('default', connector, target);
      if (answer.ok === false) setMessage(text(answer.error) || t('inbox.routing_update_failed'));
      else {
        setMessage('');
        setInput('');
        await refresh();
      }
    } catch {
      setMessage("Couldn't save your reminder. Try again.");
    } finally {
      if (mounted.current) setSaving(false);
    }
  };
  // Busy like a save: a second click before the answer sends nothing.
  const clear = async () => {
    if (saving) return;
    setSaving(true);
    try {
      const answer = await setInboxRoutingBinding('default', null, '');
      if (answer.ok === false) setMessage(text(answer.error) || t('inbox.routing_clear_failed'));
      else await refresh();
    } catch {
      setMessage("Couldn't update your reminder. Try again.");
    } finally {
      if (mounted.current) setSaving(false);
    }
  };
  const currentName = text(recent.find((r) => r.channel === current)?.name);
  return (
    <section className="inbox-setup-card" data-testid="inbox-mirror">
      <h3>{t('inbox.unattended_approvals')}</h3>
      <p>
        {t('inbox.mirror_desc_prefix')}{' '}
        <b>{currentName ? `#${currentName}` : current || t('inbox.in_app_inbox_only')}</b>
        {t('inbox.mirror_desc_suffix')}
      </p>
      <div className="inbox-setup-row">
        <ChannelPicker value={input} onChange={setInput} recent={recent} onSubmit={save} />
        <button
          type="button"
          className="btn btn-primary"
          disabled={empty || invalid || missingApprover || saving}
          onClick={() => void save()}
        >
          {saving ? 'Saving…' : t('inbox.set')}
        </button>
        {current && (
          <button
            type="button"
            className="btn btn-quiet"
            disabled={saving}
            onClick={() => void clear()}
          >
            {t('inbox.clear')}
          </button>
        )}
      </div>
      {invalid && <p className="inbox-warning">{t('binding.invalid')}</p>}
      {missingApprover && <p className="inbox-warning">{t('inbox.missing_slack_owner')}</p>}
      {message && (
        <p className="inbox-error" role="alert">
          {message}
        </p>
      )}
    </section>
  );
}

// ---- private messages ----

export function DirectMessageRouteCard() {
  const { t } = useTranslation();
  const mounted = useMounted();
  const [sessions, setSessions] = useState<Session[]>([]);
  const [route, setRoute] = useState('');
  // A poll asked before a change of route must not put back the old one.
  const beginRead = useNewestRead();
  const refresh = useCallback(async () => {
    const newest = beginRead();
    const [list, dm] = await Promise.all([
      orNull(fetchSessions()),
      fetchDmRoute().then(
        (route) => route ?? '',
        () => null,
      ),
    ]);
    if (!mounted.current || !newest()) return;
    if (list) setSessions(list);
    if (dm !== null) setRoute(dm);
  }, [mounted, beginRead]);
  usePoll(refresh, setupPollMs);
  const write = useWrite();
  return (
    <section className="inbox-setup-card" data-testid="inbox-dm-route">
      <h4>{t('inbox.direct_messages')}</h4>
      <WriteError write={write} testId="inbox-dm-route-error" />
      <p>{t('inbox.dm_desc')}</p>
      <select
        value={route}
        aria-label={t('inbox.direct_messages')}
        onChange={(event) => {
          const chosen = event.target.value;
          setRoute(chosen);
          // The route shown afterwards is the server's; a refusal is said.
          void write.run(() => setDmRoute(chosen), t('outcome.write_failed')).then(refresh);
        }}
      >
        <option value="">{t('inbox.dm_no_session')}</option>
        {offeredSessions(sessions).map((s) => (
          <option key={s.session_id} value={s.session_id}>
            {s.title || s.session_id}
          </option>
        ))}
      </select>
    </section>
  );
}

// ---- channel subscriptions ----

export function ChannelSubscriptionsCard() {
  const { t } = useTranslation();
  const mounted = useMounted();
  const [subscriptions, setSubscriptions] = useState<JsonObject[]>([]);
  const [sessions, setSessions] = useState<Session[]>([]);
  const [recent, setRecent] = useState<RecentChannel[]>([]);
  const [session, setSession] = useState('');
  const [channel, setChannel] = useState('');
  const [error, setError] = useState('');
  // Subscriptions that cannot be read keep the list read last and say so,
  // rather than reading as none.
  const [subscriptionsFailed, setSubscriptionsFailed] = useState(false);
  // A poll asked before a subscribe or an unsubscribe must not undo it.
  const beginRead = useNewestRead();
  const refresh = useCallback(async () => {
    const newest = beginRead();
    const [subs, list, channels] = await Promise.all([
      fetchSubscriptions().then(
        (value) => value,
        () => null,
      ),
      orNull(fetchSessions()),
      orNull(fetchRecentChannels()),
    ]);
    if (!mounted.current || !newest()) return;
    setSubscriptionsFailed(subs === null);
    if (subs) setSubscriptions(subs);
    if (list) setSessions(list);
    if (channels) setRecent(channels as RecentChannel[]);
  }, [mounted, beginRead]);
  usePoll(refresh, setupPollMs);
  const unsubscribing = useWrite();
  // One subscribe at a time; a dropped request or a body that is not JSON
  // is said as well, and the form keeps what was typed.
  const [adding, setAdding] = useState(false);
  const addingNow = useRef(false);
  const add = async () => {
    const address = channel.trim();
    if (!session || !address || addingNow.current) return;
    addingNow.current = true;
    setAdding(true);
    let answer: JsonObject;
    try {
      answer = await subscribeChannel(session, address, { move: false });
    } catch {
      if (mounted.current) setError(t('outcome.write_failed'));
      return;
    } finally {
      addingNow.current = false;
      if (mounted.current) setAdding(false);
    }
    if (answer.ok !== false && !answer.error) {
      setError('');
      setChannel('');
      await refresh();
      return;
    }
    const holder = isObject(answer.held_by) ? answer.held_by : null;
    if (answer.error === 'held' && holder)
      setError(
        t('misc.inbox_configure.held_by', {
          session: text(holder.title) || text(holder.session_id),
        }),
      );
    else setError(text(answer.error) || t('misc.inbox_configure.add_failed'));
  };
  return (
    <section className="inbox-setup-card" data-testid="inbox-subscriptions">
      <WriteError write={unsubscribing} testId="inbox-subscriptions-error" />
      <h4>{t('inbox.channel_subscriptions')}</h4>
      <p>{t('inbox.subscriptions_sub')}</p>
      {subscriptions.length > 0 ? (
        <table className="inbox-subscriptions">
          <thead>
            <tr>
              <th>{t('inbox.col_session')}</th>
              <th>{t('inbox.col_listens_to')}</th>
              <th>{t('inbox.col_inbox_routes_to')}</th>
              <th />
            </tr>
          </thead>
          <tbody>
            {subscriptions.map((sub) => (
              <tr key={`${text(sub.session_id)}|${text(sub.channel)}`}>
                <td>{text(sub.session_title) || text(sub.session_id)}</td>
                <td>
                  {text(sub.channel_name) ? (
                    <>
                      #{text(sub.channel_name)} <small>{text(sub.channel)}</small>
                    </>
                  ) : (
                    text(sub.channel)
                  )}
                  {sub.collision === true && (
                    <span className="inbox-pill" title={t('inbox.collision_title')}>
                      {t('inbox.collides')}
                    </span>
                  )}
                </td>
                <td>{text(sub.routing_target) || '—'}</td>
                <td>
                  <button
                    type="button"
                    className="btn-link"
                    title={t('inbox.unsubscribe')}
                    aria-label={t('inbox.unsubscribe')}
                    onClick={() =>
                      void unsubscribing
                        .run(
                          () => unsubscribeChannel(text(sub.session_id), text(sub.channel)),
                          t('outcome.write_failed'),
                        )
                        .then(refresh)
                    }
                  >
                    ×
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      ) : (
        !subscriptionsFailed && <p className="inbox-muted">{t('inbox.no_subscriptions')}</p>
      )}
      {subscriptionsFailed && (
        <p className="inbox-error" role="alert" data-testid="inbox-subscriptions-failed">
          {t('outcome.load_failed')}
        </p>
      )}
      <div className="inbox-setup-row">
        <select
          value={session}
          aria-label={t('inbox.choose_session')}
          onChange={(event) => setSession(event.target.value)}
        >
          <option value="">{t('inbox.choose_session')}</option>
          {offeredSessions(sessions).map((s) => (
            <option key={s.session_id} value={s.session_id}>
              {s.title || s.session_id}
            </option>
          ))}
        </select>
        <ChannelPicker value={channel} onChange={setChannel} recent={recent} onSubmit={add} />
        <button
          type="button"
          className="btn"
          disabled={adding || !session || !channel.trim()}
          onClick={() => void add()}
        >
          {t('inbox.subscribe')}
        </button>
      </div>
      {error && (
        <p className="inbox-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

// ---- messages that reached no task ----

export function UnroutedMessages() {
  const mounted = useMounted();
  const [messages, setMessages] = useState<JsonObject[]>([]);
  const [failed, setFailed] = useState(false);
  const refresh = useCallback(async () => {
    try {
      const list = await fetchUnroutedMessages();
      if (!mounted.current) return;
      setMessages(list.filter(isObject));
      setFailed(false);
    } catch {
      if (mounted.current) setFailed(true);
    }
  }, [mounted]);
  usePoll(refresh, setupPollMs);
  if (failed)
    return (
      <section className="inbox-setup-card" data-testid="inbox-unrouted">
        <p>Message delivery status is temporarily unavailable. We'll check again shortly.</p>
      </section>
    );
  if (messages.length === 0) return null;
  return (
    <section className="inbox-setup-card" data-testid="inbox-unrouted">
      <h4>Messages that need attention</h4>
      <p>These messages couldn't reach a task. Review them before continuing the related work.</p>
      {messages.map((message, index) => (
        <details key={index} className="inbox-unrouted">
          <summary>
            Delivery problem ·{' '}
            {typeof message.ts === 'number' ? dateAndTime(new Date(message.ts * 1000)) : ''}
          </summary>
          <p>{text(message.text) || 'No message text was available.'}</p>
          {text(message.reason) ? <small>{text(message.reason)}</small> : null}
        </details>
      ))}
    </section>
  );
}

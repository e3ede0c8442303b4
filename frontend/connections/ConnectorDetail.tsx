// The page of a connected app that has no page of its own: its head with
// the disconnect button, its tools, and for messaging bots who may message,
// who may approve, the messages waiting on an unknown sender and the
// sessions that listen to its channels.
import { useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  addTelegramApprovalOwner,
  allowConnectorUser,
  answerUnauthorizedUser,
  disallowConnectorUser,
  disconnectConnector,
  removeTelegramApprovalOwner,
  setConnectorToolsEnabled,
  unsubscribeChannel,
  type ApiAnswer,
} from '../shell/api';
import {
  channelConnector,
  errorText,
  listOf,
  mapOf,
  parkedMessageAge,
  personInitials,
  type ChannelSubscription,
  type CloudStatus,
  type Connector,
  type ConnectorTool,
  type ParkedMessage,
  type RecentSender,
  type RelayStatus,
  toolKindMeaning,
} from './model';
import { ConnectorHead, DotStatus } from './ConnectorHead';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { SubscriptionsUnread } from './SubscriptionsUnread';
import { useChannelSubscriptions } from './useChannelSubscriptions';

export interface PanelProps {
  c: Connector;
  cloud: CloudStatus | null;
  slack: RelayStatus | null;
  onChanged: () => void;
}

function PersonChip({
  id,
  name,
  onRemove,
  busy = false,
}: {
  id: string;
  name: string;
  onRemove: () => void;
  busy?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <span className="conn-person" title={t('manage.id_title', { id })}>
      <span className="conn-avatar" aria-hidden="true">
        {personInitials(name)}
      </span>
      <span>{name}</span>
      <button
        type="button"
        className="conn-x"
        title={t('common.remove')}
        aria-label={`${t('common.remove')} ${name}`}
        disabled={busy}
        aria-busy={busy}
        onClick={onRemove}
      >
        ×
      </button>
    </span>
  );
}

function AllowedSendersPanel({ c, onChanged }: { c: Connector; onChanged: () => void }) {
  const { t } = useTranslation();
  // One hook for every row: each person's allow and removal is its own
  // action, so a second click on a row sends nothing while another row's
  // click still goes through.
  const write = useWrite();
  const failed = t('outcome.write_failed');
  const names = mapOf(c.allowed_user_names);
  const allowed = listOf<string>(c.allowed_users).filter((id) => typeof id === 'string');
  const recent = listOf<RecentSender>(c.recent).filter(
    (r) => r && r.authorized === false && typeof r.user_id === 'string',
  );
  return (
    <div className="conn-columns">
      <div>
        <div className="conn-label">{t('manage.allowed_to_message')}</div>
        <div className="conn-chips">
          {allowed.length === 0 ? (
            <span className="conn-hint">{t('manage.allowed_empty')}</span>
          ) : (
            allowed.map((id) => (
              <PersonChip
                key={id}
                id={id}
                name={names[id] || id}
                busy={write.isBusy(`disallow:${id}`)}
                onRemove={() =>
                  void write.run(() => disallowConnectorUser(c.name, id), failed, {
                    key: `disallow:${id}`,
                    after: onChanged,
                  })
                }
              />
            ))
          )}
        </div>
      </div>
      <div>
        <div className="conn-label">{t('manage.recent_senders')}</div>
        {recent.length === 0 ? (
          <span className="conn-hint">{t('manage.recent_empty')}</span>
        ) : (
          recent.map((r) => {
            const id = r.user_id as string;
            const key = `allow:${r.team_id ?? ''}:${id}`;
            return (
              <div
                className="conn-row conn-sender"
                key={`${r.team_id ?? ''}:${id}`}
                title={t('manage.id_title', { id })}
              >
                <span className="conn-avatar" aria-hidden="true">
                  {r.user_name ? personInitials(r.user_name) : '?'}
                </span>
                <span className="conn-row-main">
                  {r.user_name || t('manage.unknown')}
                  {r.chat_type && <span className="conn-faint"> · {r.chat_type}</span>}
                </span>
                <button
                  type="button"
                  className="conn-pill conn-pill-outline"
                  disabled={write.isBusy(key)}
                  aria-busy={write.isBusy(key)}
                  onClick={() =>
                    void write.run(
                      () => allowConnectorUser(c.name, id, r.team_id ?? null, r.user_name ?? null),
                      failed,
                      { key, after: onChanged },
                    )
                  }
                >
                  {t('approval.allow')}
                </button>
              </div>
            );
          })
        )}
      </div>
      <WriteError write={write} />
    </div>
  );
}

function ApprovalOwnersPanel({ c, onChanged }: { c: Connector; onChanged: () => void }) {
  const { t } = useTranslation();
  const [choice, setChoice] = useState('');
  const [error, setError] = useState('');
  const allowedNames = mapOf(c.allowed_user_names);
  const names = { ...allowedNames, ...mapOf(c.approval_owner_names) };
  const owners = listOf<string>(c.approval_owner_ids).filter((id) => typeof id === 'string');
  const candidates = listOf<string>(c.allowed_users).filter(
    (id) => typeof id === 'string' && !owners.includes(id),
  );
  const settle = (answer: ApiAnswer, added: boolean) => {
    if (answer.ok === true) {
      setError('');
      if (added) setChoice('');
      onChanged();
    } else {
      setError(errorText(answer) || t('manage.owners_update_failed'));
    }
  };
  const fail = () => setError(t('manage.owners_update_failed'));
  // One change at a time: a second click before the answer sends nothing.
  const sending = useRef(false);
  const [busy, setBusy] = useState(false);
  const once = (send: () => Promise<ApiAnswer>, added: boolean) => {
    if (sending.current) return;
    sending.current = true;
    setBusy(true);
    send()
      .then((answer) => settle(answer, added))
      .catch(fail)
      .finally(() => {
        sending.current = false;
        setBusy(false);
      });
  };
  const add = () => {
    if (!choice) return;
    once(() => addTelegramApprovalOwner(choice, allowedNames[choice] || null), true);
  };
  const remove = (id: string) => once(() => removeTelegramApprovalOwner(id), false);
  return (
    <div className="conn-section">
      <div className="conn-label">{t('manage.approval_owners')}</div>
      <div className="conn-hint">{t('manage.approval_owners_help')}</div>
      <div className="conn-chips">
        {owners.length === 0 ? (
          <span className="conn-hint">{t('manage.approval_owners_empty')}</span>
        ) : (
          owners.map((id) => (
            <PersonChip key={id} id={id} name={names[id] || id} onRemove={() => remove(id)} />
          ))
        )}
      </div>
      {candidates.length > 0 && (
        <div className="conn-inline">
          <select
            aria-label={t('manage.approval_owners_pick')}
            value={choice}
            onChange={(event) => setChoice(event.target.value)}
          >
            <option value="">{t('manage.approval_owners_pick')}</option>
            {candidates.map((id) => (
              <option key={id} value={id}>
                {allowedNames[id] || id}
              </option>
            ))}
          </select>
          <button
            type="button"
            className="conn-pill conn-pill-outline"
            disabled={!choice || busy}
            onClick={add}
          >
            {t('manage.add_btn')}
          </button>
        </div>
      )}
      {error && (
        <div className="conn-warn" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}

function ParkedMessagesPanel({ c, onChanged }: { c: Connector; onChanged: () => void }) {
  const { t } = useTranslation();
  const write = useWrite();
  const parked = listOf<ParkedMessage>(c.unauthorized).filter(
    (m) => m && (typeof m.id === 'string' || typeof m.id === 'number'),
  );
  if (parked.length === 0) return null;
  // A message takes one answer: while one is on its way, its three buttons
  // are busy and send nothing.
  const answer = (m: ParkedMessage, action: string) =>
    void write.run(
      () => answerUnauthorizedUser(c.name, String(m.id), action),
      t('outcome.write_failed'),
      { key: String(m.id), after: onChanged },
    );
  const actions = [
    ['allow_deliver', 'manage.parked_allow_deliver', 'manage.parked_allow_deliver_tip'],
    ['allow', 'manage.parked_allow_only', 'manage.parked_allow_tip'],
    ['dismiss', 'manage.parked_dismiss', 'manage.parked_dismiss_tip'],
  ] as const;
  return (
    <div className="conn-section">
      <div className="conn-label">{t('manage.parked_title', { n: parked.length })}</div>
      <WriteError write={write} />
      {parked.map((m) => (
        <div className="conn-parked" key={String(m.id)}>
          <div className="conn-parked-head">
            <strong>{m.user_name || m.user_id}</strong>{' '}
            <span className="conn-faint">
              {t('manage.parked_in', { chat: m.chat_name || m.chat_id || '' })}
            </span>
            <span className="conn-age">{parkedMessageAge(m.ts, t)}</span>
          </div>
          <div className="conn-parked-text">{m.text}</div>
          <div className="conn-inline">
            {actions.map(([action, label, tip]) => (
              <button
                key={action}
                type="button"
                className="conn-pill conn-pill-outline"
                title={t(tip)}
                disabled={write.isBusy(String(m.id))}
                aria-busy={write.isBusy(String(m.id))}
                onClick={() => answer(m, action)}
              >
                {t(label)}
              </button>
            ))}
          </div>
        </div>
      ))}
    </div>
  );
}

function ListeningPanel({ c }: { c: Connector }) {
  const { t } = useTranslation();
  const { subs: subscriptions, failed, reload } = useChannelSubscriptions(c.name);
  const mine = subscriptions.filter(
    (s) => s && typeof s.channel === 'string' && channelConnector(s.channel) === c.name,
  );
  const write = useWrite();
  const unsubscribe = (s: ChannelSubscription) => {
    if (typeof s.session_id !== 'string' || typeof s.channel !== 'string') return;
    const { session_id: session, channel } = s;
    void write.run(() => unsubscribeChannel(session, channel), t('outcome.write_failed'), {
      key: `${session}|${channel}`,
      after: reload,
    });
  };
  return (
    <div className="conn-section">
      <div className="conn-label">
        {t('manage.listening_title', { title: c.title, n: mine.length })}
      </div>
      <WriteError write={write} />
      <SubscriptionsUnread failed={failed} onRetry={reload} />
      {mine.length === 0 && !failed ? (
        <div className="conn-hint">{t('manage.listening_empty')}</div>
      ) : (
        mine.map((s) => (
          <div className="conn-row" key={`${s.session_id}|${s.channel}`}>
            <span className="conn-row-main">
              <span title={s.session_id}>{s.session_title || s.session_id}</span>
              {s.agent && <span className="conn-faint"> · {s.agent}</span>}{' '}
              <span className="conn-faint" title={s.channel}>
                ← {s.channel_name ? `#${s.channel_name}` : s.channel}
              </span>
            </span>
            <button
              type="button"
              className="conn-x"
              title={t('manage.listening_unsub_tip')}
              aria-label={t('manage.listening_unsub_tip')}
              disabled={write.isBusy(`${s.session_id}|${s.channel}`)}
              aria-busy={write.isBusy(`${s.session_id}|${s.channel}`)}
              onClick={() => unsubscribe(s)}
            >
              ×
            </button>
          </div>
        ))
      )}
    </div>
  );
}

export function ConnectorDetail({ c, onChanged, onGone }: PanelProps & { onGone: () => void }) {
  const { t } = useTranslation();
  const tools = listOf<ConnectorTool>(c.tools).filter((tool) => typeof tool?.name === 'string');
  const builtIn = c.auth === 'none';
  const write = useWrite();
  const failed = t('outcome.write_failed');
  // A refused disconnect keeps the page, says why and lets the user try
  // again; only a disconnect the server took leads back to the list.
  const disconnect = () =>
    void write
      .run(() => disconnectConnector(c.name), failed, { key: 'disconnect', after: onChanged })
      .then((done) => {
        if (done) onGone();
      });
  const toggle = (tool: ConnectorTool, enabled: boolean) =>
    void write.run(() => setConnectorToolsEnabled(c.name, { [tool.name]: enabled }), failed, {
      key: `tool:${tool.name}`,
      after: onChanged,
    });
  const busy = write.isBusy('disconnect');
  return (
    <div className="conn-page">
      <ConnectorHead
        c={c}
        sub={
          <DotStatus>
            {c.account || (builtIn ? t('connector.built_in') : t('connector.connected'))}
          </DotStatus>
        }
      >
        {!builtIn && (
          <button
            type="button"
            className="conn-pill conn-pill-neutral"
            disabled={busy}
            aria-busy={busy}
            onClick={disconnect}
          >
            {busy ? t('connector.disconnecting') : t('connector.disconnect')}
          </button>
        )}
      </ConnectorHead>
      <WriteError write={write} />
      <div className="conn-card">
        {tools.length === 0 ? (
          <div className="conn-row conn-hint">{t('manage.connector_no_tools')}</div>
        ) : (
          <>
            <div className="conn-label conn-card-label">{t('manage.tools_exposed')}</div>
            {tools.map((tool) => (
              <label className="conn-row conn-tool-row" key={tool.name}>
                <input
                  type="checkbox"
                  checked={tool.enabled === true}
                  disabled={write.isBusy(`tool:${tool.name}`)}
                  aria-busy={write.isBusy(`tool:${tool.name}`)}
                  onChange={(event) => toggle(tool, event.target.checked)}
                />
                <span className="conn-row-main">
                  <span>{tool.label || tool.name}</span>
                  <span className="conn-faint conn-line">
                    {t(
                      toolKindMeaning(tool.kind) === 'asks'
                        ? 'manage.tool_asks_approval'
                        : 'manage.tool_runs_unasked',
                      { name: tool.name, kind: tool.kind ?? t('manage.unknown') },
                    )}
                  </span>
                  {tool.description && <span className="conn-hint">{tool.description}</span>}
                </span>
              </label>
            ))}
          </>
        )}
      </div>
      {c.two_way === true && (
        <div className="conn-card conn-card-pad">
          <AllowedSendersPanel c={c} onChanged={onChanged} />
          {c.name === 'telegram' && <ApprovalOwnersPanel c={c} onChanged={onChanged} />}
          <ParkedMessagesPanel c={c} onChanged={onChanged} />
          {Boolean(c.channels) && <ListeningPanel c={c} />}
        </div>
      )}
    </div>
  );
}

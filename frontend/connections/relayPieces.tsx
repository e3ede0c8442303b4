// The rows the Slack and GitHub pages and the connections glance share: a
// message waiting on an unknown sender, the sessions that listen to channels,
// and the button that stops relaying a workspace or an installation here.
import { useTranslation } from 'react-i18next';
import { answerUnauthorizedUser, unsubscribeChannel } from '../shell/api';
import {
  type ChannelSubscription,
  type ParkedMessage,
  type Translate,
  slackAddress,
} from './model';
import './slack.css';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';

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
  // The message takes one answer: while it is on its way, the three
  // buttons are busy and send nothing.
  const write = useWrite();
  const answer = (action: string) =>
    void write.run(
      () => answerUnauthorizedUser(connector, String(m.id), action),
      t('outcome.write_failed'),
      { after: onChanged },
    );
  const busy = write.busy;
  return (
    <div className="slack-waiting">
      <WriteError write={write} />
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
        disabled={busy}
        aria-busy={busy}
        onClick={() => answer('allow_deliver')}
      >
        {t('connector.allow_deliver')}
      </button>
      <button
        type="button"
        className="conn-pill conn-pill-outline"
        title={t(`${tips}.allow_discard_title`)}
        disabled={busy}
        aria-busy={busy}
        onClick={() => answer('allow')}
      >
        {t('connector.allow')}
      </button>
      <button
        type="button"
        className="conn-x"
        title={t('connector.dismiss')}
        aria-label={t('connector.dismiss')}
        disabled={busy}
        aria-busy={busy}
        onClick={() => answer('dismiss')}
      >
        ×
      </button>
    </div>
  );
}

const slackChannelText = (s: ChannelSubscription) =>
  s.channel_name ? `#${s.channel_name}` : (s.channel ?? '');

// How a Slack subscription reads: "#" and its channel's name, "whole
// workspace T1" for a workspace, else the raw channel.
export function slackSubscriptionText(s: ChannelSubscription, t: Translate): string {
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
    void write.run(() => unsubscribeChannel(session, channel), t('outcome.write_failed'), {
      key: `${session}|${channel}`,
      after: onChanged,
    });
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
        disabled={write.isBusy(`${s.session_id}|${s.channel}`)}
        aria-busy={write.isBusy(`${s.session_id}|${s.channel}`)}
        onClick={() => unsubscribe(s)}
      >
        ×
      </button>
    </div>
  ));
  return (
    <div className={carded ? 'slack-workspace' : 'slack-block'}>
      <div className="conn-label">{t('connector.listening')}</div>
      <WriteError write={write} />
      {carded ? <div className="conn-card">{rows}</div> : rows}
    </div>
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
  const write = useWrite();
  const run = () => void write.run(disconnect, t('outcome.write_failed'), { after: onChanged });
  const busy = write.busy;
  return (
    <>
      <WriteError write={write} />
      <button
        type="button"
        className="conn-pill conn-pill-neutral"
        title={title}
        disabled={busy}
        aria-busy={busy}
        onClick={run}
      >
        {busy ? t('connector.disconnecting') : label}
      </button>
    </>
  );
}

// The page of a connected Slack: the relay's state, one panel per relayed
// workspace (or the one workspace of manual tokens) with the people allowed
// to mention the bot, the approval owners, the messages waiting on an
// unknown sender and the sessions that listen to its channels, and the
// tool switches.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { disallowConnectorUser, disconnectSlackWorkspace } from '../shell/api';
import { ConnectorBadge } from '../shell/icons';
import { AddConnectionModal } from './ConnectForm';
import type { PanelProps } from './ConnectorDetail';
import { SlackHowItWorks, type SlackWorkspace } from './SlackHowItWorks';
import { ToolToggles } from './ToolToggles';
import { useChannelSubscriptions } from './useChannelSubscriptions';
import {
  listOf,
  mapOf,
  type ChannelSubscription,
  type Connector,
  type DotTone,
  type ParkedMessage,
  slackAddress,
  slackSubscriptionsByTeam,
} from './model';
import './slack.css';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { SubscriptionsUnread } from './SubscriptionsUnread';
import { idsOf, readWorkspaces, slackRelayState } from './slackModel';
import {
  RelayDisconnectButton,
  SlackListening,
  ParkedMessageRow,
  slackSubscriptionText,
} from './relayPieces';
import { PersonPicker } from './PersonPicker';
import { SlackApprovalOwners, SlackPeople } from './SlackPeople';

export type { SlackWorkspace } from './SlackHowItWorks';

export type { DotTone } from './model';

export function SlackWaitingRow({ m, onChanged }: { m: ParkedMessage; onChanged: () => void }) {
  return <ParkedMessageRow connector="slack" m={m} onChanged={onChanged} />;
}

function parkedOf(c: Connector): ParkedMessage[] {
  return listOf<ParkedMessage>(c.unauthorized).filter(
    (m) => m && (typeof m.id === 'string' || typeof m.id === 'number'),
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
        <bdi>{w.account || team}</bdi>{' '}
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
            <WriteError write={write} />
            <SlackPeople
              allowed={allowed}
              names={names}
              protectedIds={owners}
              teamId={team}
              installerId={installerId}
              installerName={installerName}
              onRemove={(id) =>
                void write.run(
                  () => disallowConnectorUser('slack', id, team),
                  t('outcome.write_failed'),
                  { key: id, after: onChanged },
                )
              }
              removing={write.isBusy}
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
            <bdi>{c.account || t('slack.workspace_default')}</bdi>{' '}
            <span className="conn-faint">{t('slack.manual_tokens')}</span>
          </div>
          <div className="conn-card conn-card-pad">
            <WriteError write={write} />
            <SlackPeople
              allowed={idsOf(c.allowed_users)}
              names={manualNames}
              protectedIds={manualOwners}
              teamId={null}
              installerId={null}
              installerName={null}
              onRemove={(id) =>
                void write.run(
                  () => disallowConnectorUser('slack', id),
                  t('outcome.write_failed'),
                  { key: id, after: changed },
                )
              }
              removing={write.isBusy}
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

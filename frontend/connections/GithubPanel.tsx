// The page of a connected GitHub: the relay's state, one panel per relayed
// installation with the logins allowed to mention the app and the mentions
// waiting on an unknown sender, the sessions that listen to repositories,
// and the tool switches. With a personal access token there are tools only.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  disallowConnectorUser,
  disconnectGithubInstallation,
  fetchGithubStatus,
} from '../shell/api';
import { AddConnectionModal } from './ConnectForm';
import type { PanelProps } from './ConnectorDetail';
import { ConnectorHead } from './ConnectorHead';
import { ParkedMessageRow, RelayDisconnectButton, SlackListening } from './relayPieces';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { SubscriptionsUnread } from './SubscriptionsUnread';
import { ToolToggles } from './ToolToggles';
import { useChannelSubscriptions } from './useChannelSubscriptions';
import {
  listOf,
  relayStateOf,
  type Connector,
  type DotTone,
  type ParkedMessage,
  type RelayStatus,
  type Translate,
} from './model';
import { textsOf } from './githubModel';
import './slack.css';

export interface GithubInstallation {
  installation_id: string | number;
  account_login?: string;
  repo_selection?: string;
  allowed_users?: string[];
  github_login?: string;
}

export function githubRelayState(
  status: RelayStatus | null | undefined,
  t: Translate,
): { dot: DotTone; text: string } {
  return relayStateOf('github', status, t);
}

// An installation is keyed by its id; entries without one cannot be acted on.
export function installationsOf(c: Connector): GithubInstallation[] {
  return listOf<GithubInstallation>(c.installations).filter(
    (i) =>
      typeof i === 'object' &&
      i !== null &&
      ((typeof i.installation_id === 'string' && i.installation_id !== '') ||
        typeof i.installation_id === 'number'),
  );
}

function DisconnectInstallation({ id, onChanged }: { id: string; onChanged: () => void }) {
  const { t } = useTranslation();
  return (
    <RelayDisconnectButton
      disconnect={() => disconnectGithubInstallation(id)}
      label={t('github.disconnect_install')}
      title={t('github.disconnect_install_title')}
      onChanged={onChanged}
    />
  );
}

export function GithubInstallationPanel({
  c,
  inst,
  tokenOk,
  onChanged,
}: {
  c: Connector;
  inst: GithubInstallation;
  tokenOk: boolean;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const write = useWrite();
  const id = String(inst.installation_id);
  const waiting = listOf<ParkedMessage>(c.unauthorized).filter(
    (m) =>
      m &&
      (typeof m.id === 'string' || typeof m.id === 'number') &&
      m.team_id !== undefined &&
      String(m.team_id) === id,
  );
  const allowed = textsOf(inst.allowed_users);
  const label = inst.account_login || id;
  return (
    <section className="slack-workspace" aria-label={label} data-installation={id}>
      <div className="conn-label slack-section-label">
        <span>{label}</span>{' '}
        <span className="conn-faint" title={`installation ${id}`}>
          · {t(inst.repo_selection === 'all' ? 'github.all_repos' : 'github.selected_repos')}
        </span>
        {!tokenOk && <span className="slack-warn-tag">{t('github.install_revoked')}</span>}
      </div>
      <div className="conn-card conn-card-pad">
        {allowed.length === 0 && waiting.length === 0 ? (
          <div className="conn-row">
            <span className="conn-row-main conn-hint">{t('github.empty_parked_note')}</span>
            <DisconnectInstallation id={id} onChanged={onChanged} />
          </div>
        ) : (
          <>
            <div className="slack-block">
              <div className="conn-label">{t('connector.people')}</div>
              <WriteError write={write} />
              <div className="conn-chips">
                {allowed.length === 0 ? (
                  <span className="conn-hint">{t('github.nobody_yet')}</span>
                ) : (
                  allowed.map((login) => (
                    <span className="conn-person" key={login}>
                      <span>@{login}</span>
                      <button
                        type="button"
                        className="conn-x"
                        title={t('common.remove')}
                        aria-label={`${t('common.remove')} @${login}`}
                        disabled={write.isBusy(login)}
                        aria-busy={write.isBusy(login)}
                        onClick={() =>
                          void write.run(
                            () => disallowConnectorUser('github', login, id),
                            t('outcome.write_failed'),
                            { key: login, after: onChanged },
                          )
                        }
                      >
                        ×
                      </button>
                    </span>
                  ))
                )}
              </div>
            </div>
            {waiting.map((m) => (
              <ParkedMessageRow
                key={String(m.id)}
                connector="github"
                handle="@"
                tips="github"
                m={m}
                onChanged={onChanged}
              />
            ))}
            <div className="conn-row slack-end">
              <DisconnectInstallation id={id} onChanged={onChanged} />
            </div>
          </>
        )}
      </div>
    </section>
  );
}

export function GithubPanel({
  c,
  cloud,
  onChanged,
}: Pick<PanelProps, 'c' | 'cloud' | 'onChanged'>) {
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  const { subs, failed: subsFailed, generation, reload } = useChannelSubscriptions(c.name);
  const [status, setStatus] = useState<RelayStatus | null>(null);
  useEffect(() => {
    let cancelled = false;
    fetchGithubStatus()
      .then((answer) => {
        if (!cancelled) setStatus(answer as RelayStatus);
      })
      .catch(() => {
        if (!cancelled) setStatus(null);
      });
    return () => {
      cancelled = true;
    };
  }, [c.name, generation]);
  const changed = useCallback(() => {
    onChanged();
    reload();
  }, [onChanged, reload]);

  const relay = c.mode === 'relay';
  const state = relay
    ? githubRelayState(status, t)
    : { dot: 'ok' as DotTone, text: t('github.connected_pat') };
  const tokenOk = (id: string) => {
    const installs = status?.installs;
    if (!installs || typeof installs !== 'object') return true;
    if (!Object.prototype.hasOwnProperty.call(installs, id)) return true;
    return installs[id]?.token_ok !== false;
  };
  const listening = subs.filter(
    (s) => typeof s.channel === 'string' && s.channel.startsWith('github:'),
  );
  return (
    <div className="conn-page slack-page">
      <ConnectorHead
        c={{ ...c, title: 'GitHub' }}
        sub={
          <div className="conn-status">
            <span className={`slack-dot slack-dot-${state.dot}`} aria-hidden="true" /> {state.text}
          </div>
        }
      >
        {relay && (
          <button
            type="button"
            className="conn-pill conn-pill-outline"
            onClick={() => setAdding(true)}
          >
            {t('github.add_installation')}
          </button>
        )}
      </ConnectorHead>
      {relay &&
        installationsOf(c).map((inst) => (
          <GithubInstallationPanel
            key={String(inst.installation_id)}
            c={c}
            inst={inst}
            tokenOk={tokenOk(String(inst.installation_id))}
            onChanged={changed}
          />
        ))}
      {!relay && c.connected === true && (
        <div className="conn-card conn-card-pad conn-hint">{t('github.manual_card_note')}</div>
      )}
      {relay && (
        <SlackListening
          subs={listening}
          channelText={(s) => (s.channel ?? '').replace(/^github:/, '')}
          carded
          onChanged={changed}
        />
      )}
      <SubscriptionsUnread failed={subsFailed} onRetry={reload} />
      <ToolToggles c={c} onChanged={onChanged} />
      {relay && <div className="conn-hint">{t('github.triggers_foot')}</div>}
      {adding && (
        <AddConnectionModal
          c={c}
          cloud={cloud}
          title={t('github.add_installation_title')}
          githubFlow="install"
          onClose={() => setAdding(false)}
          onChanged={changed}
        />
      )}
    </div>
  );
}

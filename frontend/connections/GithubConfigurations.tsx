// `GithubConfigurations` lists which GitHub events of one installation start
// work, who may trigger them and where the work goes, together with the
// subscriptions that sessions made themselves.
// Props: `holders` (Holder[]: the machines that hold GitHub), `installationId`,
// `owner` (the installation's account login), `cloudSubs` (the cloud
// subscriptions, any connector) and `onChanged` (called after every change).
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { deleteConfiguration, fetchConfigurations, removeCloudSubscription } from '../shell/api';
import { useWrite } from '../shell/useWrite';
import { ConfigurationDialog } from './ConfigurationDialog';
import {
  githubEventLabel,
  holderLabel,
  isDefaultConfiguration,
  readConfigurations,
  repositoryShown,
  subscriptionRepository,
  targetDescription,
  textsOf,
  whoText,
  type CloudSubscription,
  type Configuration,
  type Holder,
} from './githubModel';
import './github.css';

export interface GithubConfigurationsProps {
  holders: readonly Holder[];
  installationId: string;
  owner?: string | null;
  cloudSubs: readonly CloudSubscription[];
  onChanged: () => void;
}

type Editing = { mode: 'add' } | { mode: 'edit'; cfg: Configuration } | null;

function ConfigurationRow({
  cfg,
  holders,
  onEdit,
  onDelete,
  busy,
}: {
  cfg: Configuration;
  holders: readonly Holder[];
  onEdit: () => void;
  onDelete: () => void;
  busy: boolean;
}) {
  const { t } = useTranslation();
  const target = cfg.target ?? {};
  return (
    <div className="conn-row ghc-row" data-config={cfg.config_id}>
      <span className="conn-row-main">
        <span className="ghc-line">
          {textsOf(cfg.repos)
            .map((repo) => repositoryShown(repo, t))
            .join(', ')}
          {' · '}
          {githubEventLabel(cfg.event, t)}
          {cfg.event === 'named_mention' && (
            <>
              {' '}
              <code>{cfg.name ?? ''}</code>
            </>
          )}
          {isDefaultConfiguration(cfg) && (
            <>
              {' · '}
              <span className="conn-tag">{t('connconfig.default_tag')}</span>
            </>
          )}
        </span>
        <span className="conn-faint ghc-line">
          {cfg.state === 'orphan' && (
            <>
              <span className="ghc-warn">
                {t('connconfig.orphan_notice', {
                  name: target.title || target.session_id || '',
                })}
              </span>
              {' · '}
            </>
          )}
          {targetDescription(target, holders, t)}
          {' · '}
          {whoText(cfg, t)}
        </span>
      </span>
      <button type="button" className="conn-pill conn-pill-outline" onClick={onEdit}>
        {t('connconfig.edit')}
      </button>
      <button
        type="button"
        className="conn-x"
        title={t('connconfig.delete')}
        aria-label={t('connconfig.delete')}
        disabled={busy}
        aria-busy={busy}
        onClick={onDelete}
      >
        ×
      </button>
    </div>
  );
}

function SubscriptionRow({
  sub,
  holders,
  onRemove,
  busy,
}: {
  sub: CloudSubscription;
  holders: readonly Holder[];
  onRemove: () => void;
  busy: boolean;
}) {
  const { t } = useTranslation();
  const orphan = sub.state === 'orphan';
  return (
    <div className="conn-row ghc-row" data-source={sub.source}>
      <span className="conn-row-main">
        <span className="ghc-line">
          {subscriptionRepository(sub.source ?? '', t)}
          {' · '}
          {t('connconfig.event_mention')}
        </span>
        <span className="conn-faint ghc-line">
          {t('connconfig.existing')}
          {' · '}
          {orphan ? (
            <span className="ghc-warn">{t('connconfig.session_gone')}</span>
          ) : (
            sub.title || sub.session_id || ''
          )}
          {' · '}
          {holderLabel(sub.machine_id, holders)}
          {' · '}
          {t('connconfig.subscribed_from_session')}
        </span>
      </span>
      <button
        type="button"
        className="conn-pill conn-pill-outline"
        disabled={busy}
        aria-busy={busy}
        onClick={onRemove}
      >
        {orphan ? t('common.remove') : t('connconfig.unsubscribe')}
      </button>
    </div>
  );
}

export function GithubConfigurations({
  holders,
  installationId,
  owner,
  cloudSubs,
  onChanged,
}: GithubConfigurationsProps) {
  const { t } = useTranslation();
  const [configurations, setConfigurations] = useState<Configuration[]>([]);
  // Until the first answer the list is unknown, and after a failed load it
  // is unknown again: neither reads as "Nothing configured".
  const [loaded, setLoaded] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);
  const [generation, setGeneration] = useState(0);
  const [editing, setEditing] = useState<Editing>(null);

  useEffect(() => {
    let cancelled = false;
    fetchConfigurations('github')
      .then((list) => {
        if (cancelled) return;
        setConfigurations(readConfigurations(list));
        setLoaded(true);
        setLoadFailed(false);
      })
      .catch(() => {
        if (!cancelled) setLoadFailed(true);
      });
    return () => {
      cancelled = true;
    };
  }, [installationId, generation]);

  // Every change reloads the list, and the page around it hears of it too.
  const changed = useCallback(() => {
    setGeneration((n) => n + 1);
    onChanged();
  }, [onChanged]);
  // A delete or unsubscribe the cloud refuses says so; the list reloads
  // either way and shows what the cloud holds. Each row's change is busy
  // from the click to the answer, so a double click sends it once.
  const write = useWrite();
  const writeError = write.error;
  const thenReload = (key: string, request: () => Promise<boolean>) =>
    void write.run(
      async () => {
        if (!(await request())) throw new Error('');
        return true;
      },
      t('connconfig.err_change_failed'),
      { key, after: changed },
    );

  const subs = cloudSubs.filter(
    (s) => s && typeof s.source === 'string' && s.source.startsWith('github:'),
  );
  const count = configurations.length + subs.length;
  return (
    <div className="ghc">
      <div className="conn-label conn-label-row">
        <span>{t('connconfig.heading', { n: count })}</span>
        <button
          type="button"
          className="conn-pill conn-pill-outline"
          onClick={() => setEditing({ mode: 'add' })}
        >
          {t('connconfig.add_configuration_btn')}
        </button>
      </div>
      <div className="conn-card">
        {configurations.map((cfg) => (
          <ConfigurationRow
            key={cfg.config_id}
            cfg={cfg}
            holders={holders}
            onEdit={() => setEditing({ mode: 'edit', cfg })}
            busy={write.isBusy(`config:${cfg.config_id}`)}
            onDelete={() =>
              thenReload(`config:${cfg.config_id}`, () => deleteConfiguration(cfg.config_id))
            }
          />
        ))}
        {subs.map((sub) => (
          <SubscriptionRow
            key={sub.source}
            sub={sub}
            holders={holders}
            busy={write.isBusy(`sub:${sub.source}`)}
            onRemove={() =>
              thenReload(`sub:${sub.source}`, () => removeCloudSubscription(sub.source as string))
            }
          />
        ))}
        {loadFailed && (
          <div className="conn-row conn-warn" role="alert">
            <span className="conn-row-main">{t('connconfig.load_failed')}</span>
            <button
              type="button"
              className="conn-pill conn-pill-outline"
              onClick={() => setGeneration((n) => n + 1)}
            >
              {t('dazaze.retry')}
            </button>
          </div>
        )}
        {!loaded && !loadFailed && count === 0 && (
          <div className="conn-row conn-hint" role="status">
            {t('connconfig.loading')}
          </div>
        )}
        {loaded && !loadFailed && count === 0 && (
          <div className="conn-row conn-hint">{t('connconfig.empty')}</div>
        )}
      </div>
      {writeError && (
        <div className="conn-warn" role="alert">
          {writeError}
        </div>
      )}
      <div className="conn-hint">{t('connconfig.foot')}</div>
      {editing && (
        <ConfigurationDialog
          mode={editing.mode}
          cfg={editing.mode === 'edit' ? editing.cfg : undefined}
          holders={holders}
          installationId={installationId}
          owner={owner}
          onClose={() => setEditing(null)}
          onSaved={() => {
            setEditing(null);
            changed();
          }}
        />
      )}
    </div>
  );
}

// The HubSpot page: the CRM portals, the property names stripped from every
// record before an agent reads it, and the tools. Portals are added through
// the add-connection dialog (one-click with an access level, or a token).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  disconnectHubspotPortal,
  saveHubspotHiddenFields,
  setDefaultHubspotPortal,
} from '../shell/api';
import { AddConnectionModal } from './ConnectForm';
import type { PanelProps } from './ConnectorDetail';
import { PanelHead, ValueListEditor, textsOf } from './managedAccounts';
import { useWrite } from '../shell/useWrite';
import { ToolToggles } from './ToolToggles';
import { listOf, type Connector } from './model';

export interface HubspotPortal {
  hub_id: string | number;
  name?: string;
  default?: boolean;
  sandbox?: boolean;
  access?: string;
  managed?: boolean;
}

// A portal is keyed by its hub id; entries without one cannot be acted on.
export function portalsOf(c: Connector): HubspotPortal[] {
  return listOf<HubspotPortal>(c.portals).filter(
    (p) =>
      typeof p === 'object' &&
      p !== null &&
      ((typeof p.hub_id === 'string' && p.hub_id !== '') || typeof p.hub_id === 'number'),
  );
}

export function HubspotPortalRow({
  portal,
  onChanged,
}: {
  portal: HubspotPortal;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const write = useWrite();
  const failed = t('outcome.write_failed');
  const id = portal.hub_id;
  const name = portal.name || String(id);
  const remove = () =>
    void write.run(() => disconnectHubspotPortal(id), failed, {
      key: 'disconnect',
      after: onChanged,
    });
  const makeDefault = () =>
    void write.run(() => setDefaultHubspotPortal(id), failed, { key: 'default', after: onChanged });
  const defaulting = write.isBusy('default');
  const busy = write.isBusy('disconnect');
  const hasAccess = typeof portal.access === 'string' && portal.access !== '';
  return (
    <div className="conn-row" data-portal={String(id)}>
      <span className="conn-row-main" title={`hub ${id}`}>
        {name}
        {write.error && (
          <span className="conn-error conn-line" role="alert">
            {write.error}
          </span>
        )}
      </span>
      {portal.default === true && (
        <span className="conn-tag conn-tag-accent">{t('connector.default')}</span>
      )}
      {portal.sandbox === true && (
        <span className="conn-tag conn-tag-warn">{t('hubspot.sandbox')}</span>
      )}
      {hasAccess && (
        <span className="conn-tag">
          {t(portal.access === 'write' ? 'hubspot.read_write' : 'hubspot.read_only')}
        </span>
      )}
      {portal.managed !== true && <span className="conn-tag">{t('hubspot.private_app')}</span>}
      {portal.default !== true && (
        <button
          type="button"
          className="conn-pill conn-pill-outline"
          disabled={defaulting}
          aria-busy={defaulting}
          onClick={makeDefault}
        >
          {t('connector.make_default')}
        </button>
      )}
      <button
        type="button"
        className="conn-x"
        title={t('hubspot.disconnect_portal_title')}
        aria-label={`${t('hubspot.disconnect_portal_title')} ${name}`}
        disabled={busy}
        aria-busy={busy}
        onClick={remove}
      >
        ×
      </button>
    </div>
  );
}

export function HubspotHiddenFields({ c, onChanged }: { c: Connector; onChanged: () => void }) {
  const { t } = useTranslation();
  const fields = textsOf(c.hidden_fields);
  return (
    <>
      <div className="conn-label">{t('hubspot.access_privacy')}</div>
      <div className="conn-card">
        <ValueListEditor
          label={t('hubspot.hidden_fields')}
          placeholder={t('hubspot.hidden_fields_placeholder')}
          values={fields}
          mono
          onSave={(list) => saveHubspotHiddenFields(list)}
          onChanged={onChanged}
        />
      </div>
      <div className="conn-hint">{t('hubspot.hidden_fields_foot_inner')}</div>
    </>
  );
}

export function HubspotPanel({ c, cloud, onChanged }: PanelProps) {
  const { t } = useTranslation();
  const [adding, setAdding] = useState(false);
  const portals = portalsOf(c);
  return (
    <div className="conn-page">
      <PanelHead
        c={c}
        title="HubSpot"
        status={t('hubspot.portal_count', { count: listOf(c.portals).length })}
        action={
          <button
            type="button"
            className="conn-pill conn-pill-accent"
            onClick={() => setAdding(true)}
          >
            {t('hubspot.add_portal')}
          </button>
        }
      />
      {portals.length > 0 && (
        <>
          <div className="conn-label">{t('hubspot.portals')}</div>
          <div className="conn-card">
            {portals.map((portal) => (
              <HubspotPortalRow key={String(portal.hub_id)} portal={portal} onChanged={onChanged} />
            ))}
          </div>
        </>
      )}
      <HubspotHiddenFields c={c} onChanged={onChanged} />
      <ToolToggles c={c} onChanged={onChanged} />
      <div className="conn-hint">{t('hubspot.hidden_fields_foot')}</div>
      {adding && (
        <AddConnectionModal
          c={c}
          cloud={cloud}
          title={t('hubspot.add_portal_title')}
          onClose={() => setAdding(false)}
          onChanged={onChanged}
        />
      )}
    </div>
  );
}

// The Gmail page: the mailboxes signed in through the cloud-managed Google
// sign-in, the filters that keep mail away from agents, and the tools.
import { useTranslation } from 'react-i18next';
import { disconnectGmailAccount, saveGmailFilters, setDefaultGmailAccount } from '../shell/api';
import type { PanelProps } from './ConnectorDetail';
import type { Connector, ConnectorAccount } from './model';
import {
  ManagedAccountRow,
  ManagedAccountsPage,
  textsOf,
  ValueListEditor,
} from './managedAccounts';
import './googlePanels.css';

export function GmailAccountRow({
  account,
  onChanged,
}: {
  account: ConnectorAccount;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  return (
    <ManagedAccountRow
      account={account}
      removeTitle={t('gmail.disconnect_mailbox_title')}
      reauthText={t('gmail.sign_in_again')}
      makeDefault={setDefaultGmailAccount}
      disconnect={disconnectGmailAccount}
      onChanged={onChanged}
    />
  );
}

export function GmailFilters({ c, onChanged }: { c: Connector; onChanged: () => void }) {
  const { t } = useTranslation();
  const filters =
    typeof c.filters === 'object' && c.filters !== null
      ? (c.filters as Record<string, unknown>)
      : {};
  const senders = textsOf(filters.senders);
  const labels = textsOf(filters.labels);
  return (
    <>
      <div className="conn-label">{t('gmail.never_show_agents')}</div>
      <div className="conn-card">
        <ValueListEditor
          label={t('gmail.senders')}
          placeholder={t('gmail.senders_placeholder')}
          values={senders}
          onSave={(list) => saveGmailFilters({ senders: list })}
          onChanged={onChanged}
        />
        <ValueListEditor
          label={t('gmail.labels')}
          placeholder={t('gmail.labels_placeholder')}
          values={labels}
          onSave={(list) => saveGmailFilters({ labels: list })}
          onChanged={onChanged}
        />
      </div>
      <div className="conn-hint">{t('gmail.filters_foot_inner')}</div>
    </>
  );
}

export function GmailPanel({ c, cloud, onChanged }: PanelProps) {
  const { t } = useTranslation();
  return (
    <ManagedAccountsPage
      c={c}
      cloud={cloud}
      onChanged={onChanged}
      connector="gmail"
      ns="gmail"
      title="Gmail"
      row={GmailAccountRow}
      foot={t('gmail.filters_foot')}
    >
      <GmailFilters c={c} onChanged={onChanged} />
    </ManagedAccountsPage>
  );
}

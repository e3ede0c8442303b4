// The Google Calendar page: the calendar accounts signed in through the
// cloud-managed Google sign-in and the tools. Changes to events always go
// through an approval, so the page has no privacy settings of its own.
import { useTranslation } from 'react-i18next';
import { disconnectCalendarAccount, setDefaultCalendarAccount } from '../shell/api';
import type { PanelProps } from './ConnectorDetail';
import { AccountRow, ManagedAddAccount, PanelHead, accountsOf } from './GmailPanel';
import { ToolToggles } from './ToolToggles';
import { listOf, type ConnectorAccount } from './model';

export function CalendarAccountRow({
  account,
  onChanged,
}: {
  account: ConnectorAccount;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  return (
    <AccountRow
      account={account}
      removeTitle={t('calendar.disconnect_account_title')}
      reauthText={t('calendar.sign_in_again')}
      makeDefault={setDefaultCalendarAccount}
      disconnect={disconnectCalendarAccount}
      onChanged={onChanged}
    />
  );
}

export function CalendarPanel({ c, cloud, onChanged }: PanelProps) {
  const { t } = useTranslation();
  const accounts = accountsOf(c);
  return (
    <div className="conn-page">
      <PanelHead
        c={c}
        title={t('calendar.google_calendar')}
        status={t('connector.account_count', { count: listOf(c.accounts).length })}
        action={
          <ManagedAddAccount
            connector="google_calendar"
            ns="calendar"
            paused={c.managed_paused === true}
            cloud={cloud}
          />
        }
      />
      {accounts.length > 0 && (
        <>
          <div className="conn-label">{t('calendar.accounts')}</div>
          <div className="conn-card">
            {accounts.map((account) => (
              <CalendarAccountRow key={account.email} account={account} onChanged={onChanged} />
            ))}
          </div>
        </>
      )}
      <ToolToggles c={c} onChanged={onChanged} />
      <div className="conn-hint">{t('calendar.events_approval_foot')}</div>
    </div>
  );
}

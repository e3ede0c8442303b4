// The Google Calendar page: the calendar accounts signed in through the
// cloud-managed Google sign-in and the tools. Changes to events always go
// through an approval, so the page has no privacy settings of its own.
import { useTranslation } from 'react-i18next';
import { disconnectCalendarAccount, setDefaultCalendarAccount } from '../shell/api';
import type { PanelProps } from './ConnectorDetail';
import { ManagedAccountRow, ManagedAccountsPage } from './managedAccounts';
import type { ConnectorAccount } from './model';

export function CalendarAccountRow({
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
  return (
    <ManagedAccountsPage
      c={c}
      cloud={cloud}
      onChanged={onChanged}
      connector="google_calendar"
      ns="calendar"
      title={t('calendar.google_calendar')}
      row={CalendarAccountRow}
      foot={t('calendar.events_approval_foot')}
    />
  );
}

// The note a settings tab shows while its view is not there yet. It lives
// apart from the tab views' finder, so that the views the finder loads can
// use it without importing the finder itself.
import { useTranslation } from 'react-i18next';

export function PendingTabView({ name }: { name: string }) {
  const { t } = useTranslation();
  return (
    <p
      className="settings-pending text-ui text-muted"
      data-testid="settings-pending"
      data-view={name}
    >
      {t('settingsx.view_pending')}
    </p>
  );
}

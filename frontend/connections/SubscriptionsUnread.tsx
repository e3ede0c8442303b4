// The line a page shows when this computer's channel subscriptions could not
// be read: the sessions listed may be out of date, with a retry.
import { useTranslation } from 'react-i18next';

export function SubscriptionsUnread({ failed, onRetry }: { failed: boolean; onRetry: () => void }) {
  const { t } = useTranslation();
  if (!failed) return null;
  return (
    <div className="conn-row conn-warn" role="alert">
      <span className="conn-row-main">{t('connector.subscriptions_unread')}</span>
      <button type="button" className="conn-pill conn-pill-outline" onClick={onRetry}>
        {t('dazaze.retry')}
      </button>
    </div>
  );
}

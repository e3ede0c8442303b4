import { useTranslation } from 'react-i18next';
import { appIconPath } from '../icons';

// Over everything once the local server refused the page's token: only a
// reload (which reads the new token the host injects) brings the page back.
export function UnauthorizedCard() {
  const { t } = useTranslation();
  return (
    <div className="dazaze-fullcard" role="alert" data-testid="unauthorized">
      <div className="dazaze-fullcard-panel">
        <img src={appIconPath} alt="" width={48} height={48} />
        <h1>{t('misc.app.unauthorized_title')}</h1>
        <p>{t('misc.app.unauthorized_body')}</p>
        <button type="button" className="btn btn-primary" onClick={() => window.location.reload()}>
          {t('misc.app.reload')}
        </button>
      </div>
    </div>
  );
}

import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';

// The welcome of an empty Work session. (The examples gallery and the folder
// row of the full desk are not part of this page yet.)
export function HomeDesk() {
  const { t } = useTranslation();
  return (
    <section className="dazaze-desk" data-testid="home-desk">
      <div className="dazaze-desk-eyebrow">{t('dazaze.desk')}</div>
      <h2>{t('dazaze.greeting')}</h2>
      <p>{t('dazaze.lede')}</p>
      <p className="dazaze-desk-note">
        <Icon name="sparkle" size={14} /> {t('dazaze.hero_note')}
      </p>
    </section>
  );
}

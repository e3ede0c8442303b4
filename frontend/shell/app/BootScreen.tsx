import { useTranslation } from 'react-i18next';
import { handleTopBarPointerDown, useAppVersion } from '../bridge';
import { appIconPath } from '../icons';

// The start screen, shown while the page boots and until its first view is
// ready (at most 1.5 s after boot). With the overlay title bar, its title
// strip moves the window as the top bar does.
export function BootScreen({ restoring, overlay }: { restoring: boolean; overlay: boolean }) {
  const { t } = useTranslation();
  const version = useAppVersion();
  return (
    <div className="dazaze-boot" data-testid="boot-screen">
      {overlay && (
        <div className="dazaze-boot-strip" onPointerDown={handleTopBarPointerDown}>
          <img src={appIconPath} alt="" width={16} height={16} /> Tavrel Dazaze
        </div>
      )}
      <div className="dazaze-boot-body">
        <img className="dazaze-boot-icon" src={appIconPath} alt="" width={48} height={48} />
        <p role="status">{restoring ? t('boot.restoring') : t('boot.starting')}</p>
        {version !== null && (
          <span className="dazaze-boot-tag" data-testid="boot-version">
            {version}
          </span>
        )}
      </div>
    </div>
  );
}

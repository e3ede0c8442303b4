// The page's outer frame: the root element with the title-bar variant's
// classes, the window buttons, and (outside the shell, with the "overlay"
// flag) imitation window buttons; and the small bar that shows the sidebar
// again over a full-page view while the sidebar is collapsed.
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { handleTopBarPointerDown, WindowButtons } from '../bridge';
import type { TitleBarVariant } from './layout';

export function RootFrame({
  variant,
  imitation = true,
  skipLink,
  children,
}: {
  variant: TitleBarVariant;
  // The skip link, first of all in the page's order.
  skipLink?: ReactNode;
  // Whether the imitation buttons (when the variant has them) are drawn.
  imitation?: boolean;
  children: ReactNode;
}) {
  const rootClass = [
    'dazaze-root',
    variant.overlay && 'titlebar-overlay',
    variant.macos26 && 'macos-26',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <div className={rootClass}>
      {skipLink}
      <WindowButtons />
      {imitation && variant.imitationButtons && (
        <div className="dazaze-imitation-buttons" aria-hidden="true">
          <span />
          <span />
          <span />
        </div>
      )}
      {children}
    </div>
  );
}

export function ShowSidebarBar({ onShow }: { onShow: () => void }) {
  const { t } = useTranslation();
  return (
    <div className="main-topbar" onPointerDown={handleTopBarPointerDown}>
      <button
        type="button"
        className="ocean-icon-button"
        title={t('topbar.show_sidebar')}
        aria-label={t('topbar.show_sidebar_short')}
        onClick={onShow}
      >
        ☰
      </button>
    </div>
  );
}

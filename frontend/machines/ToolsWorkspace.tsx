import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { setToolsRoute } from '../shell/routes';
import { StudioPage } from './StudioPage';
import { ToolsMenu } from './ToolsMenu';
import './machines.css';

export interface ToolsWorkspaceProps {
  page: string;
  onPage: (page: string) => void;
  onSettings: (tab: string) => void;
  onOpenView: (view: string) => void;
}

// The tools area: the menu, and the sub-pages that open inside it. The
// offline translation page and the phone-connection pages are not part of
// this area yet: a connection entry leads to the settings tab of this
// computer's devices, and an address that names one of those pages shows
// the menu.
export function ToolsWorkspace({ page, onPage, onSettings, onOpenView }: ToolsWorkspaceProps) {
  const { t } = useTranslation();
  useEffect(() => {
    setToolsRoute(page);
  }, [page]);
  const subPage = page === 'studio';
  return (
    <main className="dazaze-tools-workspace" data-testid="tools-page" data-page={page}>
      {subPage && (
        <button type="button" className="dazaze-tools-back" onClick={() => onPage('menu')}>
          <Icon name="arrowLeft" size={17} />
          <span>{t('tools_menu.title')}</span>
        </button>
      )}
      {page === 'studio' ? (
        <StudioPage />
      ) : (
        <ToolsMenu
          onOpen={(tab, service) => {
            if (service) onSettings(tab);
            else if (tab === 'translation' || tab === 'studio') onPage(tab);
            else onSettings(tab);
          }}
          onOpenView={onOpenView}
        />
      )}
    </main>
  );
}

import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { setToolsRoute } from '../shell/routes';
import { PhoneConnections } from './PhoneConnections';
import { StudioPage } from './StudioPage';
import { connectionServices, type ConnectionService } from './toolsMenuEntries';
import { ToolsMenu } from './ToolsMenu';
import { TranslationPage } from './TranslationPage';
import './tools.css';

export interface ToolsWorkspaceProps {
  page: string;
  onPage: (page: string) => void;
  onSettings: (tab: string) => void;
  onOpenView: (view: string) => void;
}

// The tools area: the menu, and the sub-pages that open inside it (the
// creation studio, offline translation and the phone connections). A
// phone-connection entry opens the connections page on its own service's tab.
export function ToolsWorkspace({ page, onPage, onSettings, onOpenView }: ToolsWorkspaceProps) {
  const { t } = useTranslation();
  useEffect(() => {
    setToolsRoute(page);
  }, [page]);
  const service = connectionServices.find((item) => item === page) as ConnectionService | undefined;
  const subPage = page === 'studio' || page === 'translation' || service !== undefined;
  return (
    // The page's one main landmark is the shell's; the tools area is a
    // plain part of it.
    <div className="dazaze-tools-workspace" data-testid="tools-page" data-page={page}>
      {subPage && (
        <button type="button" className="dazaze-tools-back" onClick={() => onPage('menu')}>
          <Icon name="arrowLeft" size={17} />
          <span>{t('tools_menu.title')}</span>
        </button>
      )}
      {page === 'studio' ? (
        <StudioPage />
      ) : page === 'translation' ? (
        <TranslationPage />
      ) : service ? (
        <PhoneConnections key={service} initialService={service} />
      ) : (
        <ToolsMenu
          onOpen={(tab, service) => {
            if (service) onPage(service);
            else if (tab === 'translation' || tab === 'studio') onPage(tab);
            else onSettings(tab);
          }}
          onOpenView={onOpenView}
        />
      )}
    </div>
  );
}

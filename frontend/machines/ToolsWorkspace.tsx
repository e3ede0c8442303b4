import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon, PageHeading, type IconName } from '../shell/icons';
import { setToolsRoute } from '../shell/routes';

type Entry = { label: string; icon: IconName } & ({ tab: string } | { view: string });

// The entries of the tools menu that lead to other views. (The studio,
// translation and phone pages are not part of this menu yet.)
const entries: readonly Entry[] = [
  { label: 'settings.tab.models', icon: 'brain', tab: 'models' },
  { label: 'settings.tab.memory', icon: 'archive', tab: 'memory' },
  { label: 'dazaze.apps', icon: 'plug', tab: 'connectors' },
  { label: 'dazaze.routines', icon: 'clock', view: 'scheduled' },
  { label: 'dazaze.decisions', icon: 'inbox', view: 'inbox' },
  { label: 'audit.title', icon: 'audit', view: 'audit' },
];

export function ToolsWorkspace({
  page,
  onSettings,
  onOpenView,
}: {
  page: string;
  onPage?: (page: string) => void;
  onSettings: (tab: string) => void;
  onOpenView: (view: string) => void;
}) {
  const { t } = useTranslation();
  useEffect(() => {
    setToolsRoute(page);
  }, [page]);
  return (
    <div className="dazaze-page" data-testid="tools-page" data-page={page}>
      <PageHeading title={t('tools_menu.title')} />
      <div className="dazaze-tools-grid">
        {entries.map((entry) => (
          <button
            key={entry.label}
            type="button"
            className="dazaze-tools-entry"
            onClick={() => ('tab' in entry ? onSettings(entry.tab) : onOpenView(entry.view))}
          >
            <Icon name={entry.icon} size={18} />
            <span>{t(entry.label)}</span>
          </button>
        ))}
      </div>
    </div>
  );
}

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import {
  detailKey,
  titleKey,
  toolsFilters,
  toolsMenuEntries,
  visibleEntries,
  type ConnectionService,
  type ToolsFilter,
} from './toolsMenuEntries';
import './tools.css';

export interface ToolsMenuProps {
  onOpen: (tab: string, service?: ConnectionService) => void;
  onOpenView?: (view: string) => void;
}

// The searchable grid of the assistant's tools and connections. The search
// and the filter are kept only while the menu is shown.
export function ToolsMenu({ onOpen, onOpenView }: ToolsMenuProps) {
  const { t } = useTranslation();
  const [search, setSearch] = useState('');
  const [filter, setFilter] = useState<ToolsFilter>('all');
  const shown = visibleEntries(toolsMenuEntries, filter, search, (key) => t(key));
  return (
    <section className="dazaze-tools-menu">
      <header className="dazaze-tools-header">
        <h1>{t('tools_menu.title')}</h1>
        <p>{t('tools_menu.subtitle')}</p>
      </header>
      <div className="dazaze-tools-controls">
        <input
          type="search"
          className="dazaze-tools-search"
          aria-label={t('tools_menu.search')}
          placeholder={t('tools_menu.search')}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
        <div className="dazaze-tools-filters">
          {toolsFilters.map((group) => (
            <button
              key={group}
              type="button"
              className="dazaze-tools-filter"
              aria-pressed={filter === group}
              onClick={() => setFilter(group)}
            >
              {t(`tools_menu.${group}`)}
            </button>
          ))}
        </div>
      </div>
      <div className="dazaze-tools-grid">
        {shown.map((entry) => (
          <button
            key={entry.id}
            type="button"
            className="dazaze-tools-entry"
            data-entry={entry.id}
            onClick={() => {
              if (entry.tab) onOpen(entry.tab, entry.service);
              else if (entry.view) onOpenView?.(entry.view);
            }}
          >
            <Icon name={entry.icon} size={28} />
            <strong>{t(titleKey(entry))}</strong>
            <span>{t(detailKey(entry))}</span>
          </button>
        ))}
      </div>
      {shown.length === 0 && <p className="dazaze-tools-empty">{t('tools_menu.empty')}</p>}
    </section>
  );
}

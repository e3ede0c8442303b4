import type { IconName } from '../shell/icons';

export type ToolsGroup = 'ai' | 'connections' | 'work';
export type ToolsFilter = 'all' | ToolsGroup;
export const toolsFilters: readonly ToolsFilter[] = ['all', 'ai', 'connections', 'work'];

// A phone-connection service; each one is also a tools page of its own.
export type ConnectionService = 'worker' | 'opencode' | 'dsh' | 'hermes';
export const connectionServices: readonly ConnectionService[] = [
  'worker',
  'opencode',
  'dsh',
  'hermes',
];

export type ToolsPage = 'menu' | 'studio' | 'translation' | ConnectionService;

export interface ToolsMenuEntry {
  id: string;
  icon: IconName;
  group: ToolsGroup;
  // The detail text's key, when it is not "tools_menu.<id>_detail".
  detailKey?: string;
  tab?: string;
  service?: ConnectionService;
  view?: string;
}

export const titleKey = (entry: ToolsMenuEntry) => `tools_menu.${entry.id}`;
export const detailKey = (entry: ToolsMenuEntry) =>
  entry.detailKey ?? `tools_menu.${entry.id}_detail`;

// The menu in its order. The office entry's detail text has its own key;
// the activity log closes the list, as the audit page has no other entry.
export const toolsMenuEntries: readonly ToolsMenuEntry[] = [
  { id: 'studio', icon: 'sparkle', group: 'ai', tab: 'studio' },
  { id: 'translation', icon: 'languages', group: 'ai', tab: 'translation' },
  { id: 'models', icon: 'brain', group: 'ai', tab: 'models' },
  { id: 'skills', icon: 'book', group: 'ai', tab: 'skills' },
  { id: 'memory', icon: 'archive', group: 'ai', tab: 'memory' },
  {
    id: 'office',
    icon: 'phone',
    group: 'connections',
    detailKey: 'tools_menu.dazaze_detail',
    tab: 'machines',
    service: 'worker',
  },
  { id: 'opencode', icon: 'code', group: 'connections', tab: 'machines', service: 'opencode' },
  { id: 'dsh', icon: 'code', group: 'connections', tab: 'machines', service: 'dsh' },
  { id: 'hermes', icon: 'code', group: 'connections', tab: 'machines', service: 'hermes' },
  { id: 'apps', icon: 'plug', group: 'connections', tab: 'connectors' },
  { id: 'routines', icon: 'clock', group: 'work', view: 'scheduled' },
  { id: 'inbox', icon: 'inbox', group: 'work', view: 'inbox' },
  { id: 'web', icon: 'search', group: 'ai', tab: 'customization' },
  { id: 'activity', icon: 'audit', group: 'work', view: 'audit' },
];

// The entries that the filter and the search leave, in the list's order: the
// search looks at the translated title and detail together.
export function visibleEntries(
  entries: readonly ToolsMenuEntry[],
  filter: ToolsFilter,
  search: string,
  translate: (key: string) => string,
): ToolsMenuEntry[] {
  const needle = search.toLowerCase();
  return entries.filter(
    (entry) =>
      (filter === 'all' || entry.group === filter) &&
      `${translate(titleKey(entry))} ${translate(detailKey(entry))}`.toLowerCase().includes(needle),
  );
}

// The settings navigation: its groups and tabs, the flag that hides the
// specialists tab, and the class lists that every settings card shares.
// Tab views import the class lists from here rather than from the page, so
// the page can mount them without the two modules depending on each other.
import type { IconName } from '../shell/icons';
import { readStored } from '../shell/storage';

export type SettingsScope = 'app' | 'machine' | 'inventory';

export interface SettingsTab {
  key: string;
  label: string;
  labelKey: string;
  icon: IconName;
}

export interface SettingsGroup {
  name: string;
  nameKey: string;
  scope: SettingsScope;
  advanced?: boolean;
  tabs: readonly SettingsTab[];
}

export const settingsGroups: readonly SettingsGroup[] = [
  {
    name: 'Your workspace',
    nameKey: 'dazaze.group_workspace',
    scope: 'app',
    tabs: [
      {
        key: 'appearance',
        label: 'Look & feel',
        labelKey: 'settings.tab.general',
        icon: 'sliders',
      },
      { key: 'account', label: 'Your account', labelKey: 'dazaze.account_title', icon: 'user' },
      { key: 'about', label: 'About Tavrel', labelKey: 'dazaze.about', icon: 'book' },
    ],
  },
  {
    name: 'Intelligence & access',
    nameKey: 'dazaze.group_ai',
    scope: 'machine',
    tabs: [
      { key: 'models', label: 'AI models', labelKey: 'settings.tab.models', icon: 'code' },
      {
        key: 'memory',
        label: 'Personal instructions',
        labelKey: 'settings.tab.memory',
        icon: 'archive',
      },
      { key: 'connectors', label: 'Connected apps', labelKey: 'nav.connectors', icon: 'plug' },
      {
        key: 'sandbox',
        label: 'Privacy & permissions',
        labelKey: 'settingsx.tab.sandbox',
        icon: 'shield',
      },
      { key: 'slack', label: 'Slack', labelKey: 'settingsx.tab.slack', icon: 'plug' },
      { key: 'github', label: 'GitHub', labelKey: 'settingsx.tab.github', icon: 'plug' },
    ],
  },
  {
    name: 'Your devices',
    nameKey: 'dazaze.group_devices',
    scope: 'inventory',
    tabs: [
      { key: 'machines', label: 'Computers', labelKey: 'settingsx.tab.machines', icon: 'plug' },
    ],
  },
  {
    name: 'Advanced',
    nameKey: 'dazaze.group_advanced',
    scope: 'machine',
    advanced: true,
    tabs: [
      { key: 'skills', label: 'Skills', labelKey: 'settings.tab.skills', icon: 'book' },
      {
        key: 'customization',
        label: 'Web & tools',
        labelKey: 'settings.tab.customization',
        icon: 'sliders',
      },
      { key: 'context', label: 'Performance', labelKey: 'settings.tab.context', icon: 'refresh' },
      { key: 'personas', label: 'Specialists', labelKey: 'settings.tab.personas', icon: 'sparkle' },
    ],
  },
];

// The group that lists a tab, in the full table (hidden tabs included).
export function groupOfTab(key: string): SettingsGroup | undefined {
  return settingsGroups.find((group) => group.tabs.some((tab) => tab.key === key));
}

// Machine-scoped tabs work on the computer chosen in the device picker.
export function isMachineScoped(key: string): boolean {
  return groupOfTab(key)?.scope === 'machine';
}

export const personasFlagKey = 'zel.flag.personas';

// A stored "1" or "0" wins; anything else, or storage that cannot be read,
// gives the default.
export function readStoredFlag(key: string, fallback: boolean): boolean {
  const stored = readStored(key);
  if (stored === '1') return true;
  if (stored === '0') return false;
  return fallback;
}

export function personasEnabled(): boolean {
  return readStoredFlag(personasFlagKey, true);
}

// The tabs shown: every group keeps its place; the specialists tab leaves
// while its flag is off, and Slack and GitHub appear only when connected.
export function visibleSettingsGroups(
  showPersonas: boolean,
  connectorTabs: ReadonlySet<string>,
): SettingsGroup[] {
  return settingsGroups.map((group) => ({
    ...group,
    tabs: group.tabs.filter((tab) => {
      if (tab.key === 'personas') return showPersonas;
      if (tab.key === 'slack' || tab.key === 'github') return connectorTabs.has(tab.key);
      return true;
    }),
  }));
}

export const settingsCardClass = 'rounded-xl2 border border-line bg-panel';
export const settingsTitleClass = 'text-ui font-medium text-ink';
export const settingsHintClass = 'text-meta text-muted mt-1.5 leading-relaxed';
export const settingsInputClass =
  'flex-1 min-w-0 px-3 py-2 rounded-lg border border-line bg-paper text-ui text-ink outline-none focus:border-accent';
export const settingsPrimaryButtonClass =
  'text-ui px-3 py-2 rounded-lg bg-accent text-white shrink-0 disabled:opacity-40';
export const settingsButtonClass =
  'text-ui px-3 py-2 rounded-lg border border-line bg-paper hover:border-lineStrong shrink-0';

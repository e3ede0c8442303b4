// The approval modes of a session as the composer offers them, and the
// display names of connector keys that several cards share.
import i18next from 'i18next';

export interface ComposerMode {
  value: string;
  labelKey: string;
  descriptionKey: string;
  // "gated": offered only when the server allows it; "caution": marked.
  flag?: 'gated' | 'caution';
}

export const composerModes: readonly ComposerMode[] = [
  {
    value: 'discuss',
    labelKey: 'composer.mode.discuss',
    descriptionKey: 'composer.mode.discuss_desc',
  },
  {
    value: 'interactive',
    labelKey: 'composer.mode.interactive',
    descriptionKey: 'composer.mode.interactive_desc',
  },
  {
    value: 'auto-approve',
    labelKey: 'composer.mode.auto_approve',
    descriptionKey: 'composer.mode.auto_approve_desc',
    flag: 'gated',
  },
  {
    value: 'bypass-approvals',
    labelKey: 'composer.mode.auto',
    descriptionKey: 'composer.mode.auto_desc',
    flag: 'caution',
  },
];

export function normalizeMode(mode: string | null | undefined): string {
  return mode === 'auto' ? 'bypass-approvals' : (mode ?? '');
}

export function modeLabel(
  mode: string | null | undefined,
  t: (key: string) => string = (key) => i18next.t(key),
): string {
  const value = normalizeMode(mode);
  const entry = composerModes.find((m) => m.value === value);
  return entry ? t(entry.labelKey) : value;
}

export const connectorNames: Record<string, string> = {
  github: 'GitHub',
  slack: 'Slack',
  telegram: 'Telegram',
  linear: 'Linear',
  jira: 'Jira',
  gmail: 'Gmail',
  notion: 'Notion',
  hubspot: 'HubSpot',
};

export function connectorName(key: string): string {
  return connectorNames[key] ?? (key ? key.charAt(0).toUpperCase() + key.slice(1) : key);
}

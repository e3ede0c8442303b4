// Assembles the translation tables from frontend/locales/<lang>/<namespace>.json.
// Each namespace lives in a file of its own so that the views can add their
// texts without touching each other's files; the page sees one nested table
// per language, with the namespaces in a fixed order. Nothing here reads a
// file: the build assembles the tables with it, and the page when it reads
// the source files (tests, the dev server).

import { supportedLanguages, type LanguageCode } from './languages';

export type TranslationValue = string | { [key: string]: TranslationValue };
export type TranslationTable = { [namespace: string]: { [key: string]: TranslationValue } };

// The table order of the namespaces. Namespaces that are not listed here
// ("dazaze", for one) follow these, in alphabetical order.
export const namespaceOrder: readonly string[] = [
  'proposal',
  'boot',
  'common',
  'sidebar',
  'topbar',
  'nav',
  'hero',
  'composer',
  'transcript',
  'rail',
  'settings',
  'cloud',
  'update',
  'toast',
  'app',
  'run_banner',
  'automations',
  'approval',
  'search',
  'integrations',
  'access',
  'root',
  'inbox',
  'audit',
  'plan',
  'dirreq',
  'folder_gate',
  'connector',
  'github',
  'slack',
  'gmail',
  'hubspot',
  'calendar',
  'accounts',
  'available',
  'modal',
  'gallery',
  'manage',
  'persona',
  'personas',
  'provider',
  'workspace_trust',
  'board',
  'team',
  'toolreq',
  'skills',
  'memory',
  'setup',
  'mcp',
  'tools',
  'bindmenu',
  'workerdec',
  'connreq',
  'connconfig',
  'connglance',
  'machines',
  'onmachine',
  'settingsx',
  'misc',
  'teamview',
  'sandboxchip',
  'customization',
  'office',
  'window',
  'online',
  'connections',
  'welcome',
  'phone_network',
  'analytics',
  'legal',
  'hermes_connection',
  'translation',
  'tools_menu',
  'studio',
];

export function orderNamespaces(names: Iterable<string>): string[] {
  const present = new Set(names);
  const listed = namespaceOrder.filter((name) => present.has(name));
  const rest = [...present].filter((name) => !namespaceOrder.includes(name)).sort();
  return [...listed, ...rest];
}

const filePattern = /\/locales\/([^/]+)\/([^/]+)\.json$/;

// Builds the six tables from module paths and their parsed contents. A file
// of a language outside the six is ignored; the table check reports it.
export function assembleTables(
  files: Record<string, unknown>,
): Record<LanguageCode, TranslationTable> {
  const byLanguage = new Map<string, Map<string, TranslationTable[string]>>();
  for (const [path, content] of Object.entries(files)) {
    const match = filePattern.exec(path.replace(/\\/g, '/'));
    if (!match) continue;
    const [, language, namespace] = match;
    const data = content;
    if (data === null || typeof data !== 'object' || Array.isArray(data)) continue;
    if (!byLanguage.has(language)) byLanguage.set(language, new Map());
    byLanguage.get(language)!.set(namespace, data as TranslationTable[string]);
  }
  const tables = {} as Record<LanguageCode, TranslationTable>;
  for (const language of supportedLanguages) {
    const namespaces = byLanguage.get(language) ?? new Map();
    const table: TranslationTable = {};
    for (const name of orderNamespaces(namespaces.keys())) table[name] = namespaces.get(name)!;
    tables[language] = table;
  }
  return tables;
}

// Which language a table file belongs to, by its path; null for any other file.
export function languageOfFile(path: string): string | null {
  return filePattern.exec(path.replace(/\\/g, '/'))?.[1] ?? null;
}

// Assembles the translation tables from frontend/locales/<lang>/<namespace>.json.
// Each namespace lives in a file of its own so that the views can add their
// texts without touching each other's files; the page sees one nested table
// per language, with the namespaces in a fixed order.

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

// English is the fallback of every lookup, so its table is part of the page's
// main script and is there before anything is drawn.
export const englishTable: TranslationTable = assembleTables(
  import.meta.glob('../../locales/en/*.json', { eager: true, import: 'default' }),
).en;

export const translationNamespaces: readonly string[] = Object.keys(englishTable);

// The other languages are loaded when the page needs one: at start for the
// language it starts in, later when the user switches. The build puts the
// files of each language into one chunk (see `localeChunkName` in
// vite.config.ts), so a language costs one request, and a new namespace file
// still needs no code change.
const laterTableFiles = import.meta.glob(['../../locales/*/*.json', '!../../locales/en/*.json'], {
  import: 'default',
});

const loadingTables = new Map<LanguageCode, Promise<TranslationTable>>();

// Resolves to a language's table once it is in; the same load serves every
// caller, and a failed load is tried again by the next call.
export function loadTranslationTable(language: LanguageCode): Promise<TranslationTable> {
  if (language === 'en') return Promise.resolve(englishTable);
  const known = loadingTables.get(language);
  if (known) return known;
  const files = Object.entries(laterTableFiles).filter(
    ([path]) => languageOfFile(path) === language,
  );
  const loading = Promise.all(
    files.map(async ([path, load]) => [path, await load()] as const),
  ).then((loaded) => assembleTables(Object.fromEntries(loaded))[language]);
  loadingTables.set(language, loading);
  loading.catch(() => {
    if (loadingTables.get(language) === loading) loadingTables.delete(language);
  });
  return loading;
}

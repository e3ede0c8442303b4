// The page's translation tables: one per language, assembled from the
// namespace files (see assemble.ts) and loaded when the page needs one.
//
// The built page carries no text in its scripts. The build writes each
// language's assembled table as one JSON file of its own, and the head of
// index.html asks for the English one (the fallback of every lookup) and
// reads it while the main script still loads, so that the first view waits
// for nothing. Tests and the dev server read the source files
// instead (`virtual:text-tables`, see `textTables` in vite.config.ts).

import { tableAddresses, tableFiles } from 'virtual:text-tables';
import { assembleTables, languageOfFile, type TranslationTable } from './assemble';
import type { LanguageCode } from './languages';

export {
  assembleTables,
  languageOfFile,
  namespaceOrder,
  orderNamespaces,
  type TranslationTable,
  type TranslationValue,
} from './assemble';

// The English table as the document's head asked for it (see `textTables`
// in vite.config.ts), taken once; a failed early read is asked for again.
function takeFirstTexts(address: string): Promise<unknown> | null {
  const holder = globalThis as { __TAVREL_FIRST_TEXTS__?: { address?: unknown; table?: unknown } };
  const first = holder.__TAVREL_FIRST_TEXTS__;
  if (!first) return null;
  delete holder.__TAVREL_FIRST_TEXTS__;
  return first.address === address && first.table instanceof Promise ? first.table : null;
}

async function fetchTable(address: string): Promise<unknown> {
  const response = await fetch(address);
  if (!response.ok) throw new Error(`${address} answered ${response.status}`);
  return response.json();
}

async function readBuiltTable(address: string): Promise<TranslationTable> {
  const early = takeFirstTexts(address);
  const table: unknown = early
    ? await early.catch(() => fetchTable(address))
    : await fetchTable(address);
  if (table === null || typeof table !== 'object' || Array.isArray(table))
    throw new Error(`${address} holds no table`);
  return table as TranslationTable;
}

async function readSourceTable(language: LanguageCode): Promise<TranslationTable> {
  const files = Object.entries(tableFiles ?? {}).filter(
    ([path]) => languageOfFile(path) === language,
  );
  const loaded = await Promise.all(
    files.map(async ([path, load]) => [path, await load()] as const),
  );
  return assembleTables(Object.fromEntries(loaded))[language];
}

const loadingTables = new Map<LanguageCode, Promise<TranslationTable>>();

// Resolves to a language's table once it is in; the same load serves every
// caller, and a failed load is tried again by the next call.
export function loadTranslationTable(language: LanguageCode): Promise<TranslationTable> {
  const known = loadingTables.get(language);
  if (known) return known;
  const address = tableAddresses?.[language];
  const loading = address ? readBuiltTable(address) : readSourceTable(language);
  loadingTables.set(language, loading);
  loading.catch(() => {
    if (loadingTables.get(language) === loading) loadingTables.delete(language);
  });
  return loading;
}

// The namespaces of the tables, in their table order (English's, which every
// language shares).
export async function translationNamespaces(): Promise<string[]> {
  return Object.keys(await loadTranslationTable('en'));
}

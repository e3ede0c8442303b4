// Test helper of the translation layer: all six tables, loaded the way the
// page loads any one of them.
import { supportedLanguages, type LanguageCode } from './languages';
import { loadTranslationTable, type TranslationTable } from './tables';

export async function loadAllTables(): Promise<Record<LanguageCode, TranslationTable>> {
  const tables = await Promise.all(supportedLanguages.map(loadTranslationTable));
  return Object.fromEntries(
    supportedLanguages.map((language, index) => [language, tables[index]]),
  ) as Record<LanguageCode, TranslationTable>;
}

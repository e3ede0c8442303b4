// The page's one translation layer: sets up the library with the tables of
// the start language and English (the fallback of every lookup), loads the
// other languages when the user switches to one, follows the saved or the
// system language, and keeps the document's language and writing direction
// in step with the active language.

import i18next, { type i18n as I18n, type InitOptions, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import {
  browserLanguages,
  initialLanguage,
  isRightToLeft,
  isSupportedLanguage,
  languageNames,
  matchLanguage,
  storeLanguage,
  supportedLanguages,
  type LanguageCode,
} from './languages';
import { tableForPlatform } from './computerName';
import { loadTranslationTable, type TranslationTable } from './tables';

// The library options, shared by the page's instance and by tests that build
// instances over small tables of their own.
export function i18nOptions(
  tables: Partial<Record<string, TranslationTable>>,
  language: string,
): InitOptions {
  const resources: Resource = {};
  for (const [code, table] of Object.entries(tables)) {
    if (table) resources[code] = { translation: table };
  }
  return {
    resources,
    lng: language,
    fallbackLng: 'en',
    supportedLngs: [...supportedLanguages],
    load: 'languageOnly',
    ns: ['translation'],
    defaultNS: 'translation',
    // Every text sits in the single namespace "translation"; a colon in a key
    // is part of the key, never a namespace prefix.
    nsSeparator: false,
    keySeparator: '.',
    pluralSeparator: '_',
    // The page's rendering escapes text itself; escaping here would show
    // entities such as "&amp;" to the user.
    interpolation: { escapeValue: false },
    returnNull: false,
    react: { useSuspense: false },
    // The page never writes to the console on its own behalf.
    showSupportNotice: false,
  };
}

// Sets the root element's language and direction for a language (reduced to
// one of the six codes first). Without a document it does nothing.
export function applyDocumentLanguage(language: string | null | undefined): void {
  if (typeof document === 'undefined' || !document.documentElement) return;
  const code = matchLanguage([language]);
  document.documentElement.setAttribute('lang', code);
  document.documentElement.setAttribute('dir', isRightToLeft(code) ? 'rtl' : 'ltr');
}

// The tables the library starts with: English, and the start language's own
// when it is another, both asked for at once. A start language whose table
// cannot be loaded gives way to English, so that the document's language is
// the one its texts are in; the saved choice stays and is tried again at the
// next start. English itself is asked for a second time before the start
// fails: without it the page has no texts to show.
async function startingTables(
  language: LanguageCode,
): Promise<{ language: LanguageCode; tables: Partial<Record<LanguageCode, TranslationTable>> }> {
  const own = language === 'en' ? null : loadTranslationTable(language);
  own?.catch(() => undefined);
  const english = await loadTranslationTable('en').catch(() => loadTranslationTable('en'));
  if (!own) return { language, tables: { en: english } };
  try {
    return { language, tables: { en: english, [language]: await own } };
  } catch {
    return { language: 'en', tables: { en: english } };
  }
}

let initialised: Promise<I18n> | null = null;

// Sets the library up once and resolves to it, with every lookup of the start
// language ready. Repeated calls re-register the document listener (never
// twice) and answer the same instance.
export function initI18n(): Promise<I18n> {
  i18next.off('languageChanged', applyDocumentLanguage);
  i18next.on('languageChanged', applyDocumentLanguage);
  if (!initialised) {
    const starting = startingTables(initialLanguage())
      .then(({ language, tables }) => {
        const shown: Partial<Record<LanguageCode, TranslationTable>> = {};
        for (const [code, table] of Object.entries(tables) as [LanguageCode, TranslationTable][])
          shown[code] = tableForPlatform(table);
        return i18next.use(initReactI18next).init(i18nOptions(shown, language));
      })
      .then(() => {
        applyDocumentLanguage(i18next.language);
        return i18next;
      });
    // A failed start may be tried again by a later call.
    starting.catch(() => {
      if (initialised === starting) initialised = null;
    });
    initialised = starting;
  }
  return initialised;
}

// Puts a language's table into the library unless it is there already.
async function ensureTable(instance: I18n, language: LanguageCode): Promise<void> {
  if (instance.hasResourceBundle(language, 'translation')) return;
  const table = tableForPlatform(await loadTranslationTable(language));
  if (!instance.hasResourceBundle(language, 'translation'))
    instance.addResourceBundle(language, 'translation', table);
}

let latestSwitch = 0;

// Saves the choice (null: follow the system) and switches the interface once
// the language's table is in; the switch re-renders every view that uses the
// translation hook. A table that cannot be loaded rejects the call and leaves
// the saved choice and the interface as they were. When the user chooses
// again before a table is in, only the latest choice is applied.
export async function setLanguage(code: LanguageCode | null): Promise<void> {
  if (code !== null && !isSupportedLanguage(code)) {
    throw new Error(
      `Unsupported language "${String(code)}"; expected one of ${supportedLanguages.join(', ')}.`,
    );
  }
  const switchNumber = ++latestSwitch;
  const instance = await initI18n();
  const target = code ?? matchLanguage(browserLanguages());
  try {
    await ensureTable(instance, target);
  } catch (error) {
    throw new Error(`The texts of "${languageNames[target]}" could not be loaded.`, {
      cause: error,
    });
  }
  if (switchNumber !== latestSwitch) return;
  storeLanguage(code);
  await instance.changeLanguage(target);
}

// The active language reduced to one of the six codes.
export function currentLanguage(): LanguageCode {
  const language = i18next.language;
  return language ? matchLanguage([language]) : 'en';
}

// The page's one translation layer: sets up the library with the six tables,
// follows the saved or the system language, and keeps the document's
// language and writing direction in step with the active language.

import i18next, { type i18n as I18n, type InitOptions, type Resource } from 'i18next';
import { initReactI18next } from 'react-i18next';
import {
  browserLanguages,
  initialLanguage,
  isRightToLeft,
  isSupportedLanguage,
  matchLanguage,
  storeLanguage,
  supportedLanguages,
  type LanguageCode,
} from './languages';
import { translationTables, type TranslationTable } from './tables';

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

let initialised: Promise<I18n> | null = null;

// Sets the library up once and resolves to it. Repeated calls re-register the
// document listener (never twice) and answer the same instance.
export function initI18n(): Promise<I18n> {
  i18next.off('languageChanged', applyDocumentLanguage);
  i18next.on('languageChanged', applyDocumentLanguage);
  if (!initialised) {
    const starting = i18next
      .use(initReactI18next)
      .init(i18nOptions(translationTables, initialLanguage()))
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

// Saves the choice (null: follow the system) and switches the interface; the
// switch re-renders every view that uses the translation hook.
export async function setLanguage(code: LanguageCode | null): Promise<void> {
  if (code !== null && !isSupportedLanguage(code)) {
    throw new Error(
      `Unsupported language "${String(code)}"; expected one of ${supportedLanguages.join(', ')}.`,
    );
  }
  storeLanguage(code);
  const instance = await initI18n();
  await instance.changeLanguage(code ?? matchLanguage(browserLanguages()));
}

// The active language reduced to one of the six codes.
export function currentLanguage(): LanguageCode {
  const language = i18next.language;
  return language ? matchLanguage([language]) : 'en';
}

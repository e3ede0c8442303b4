// The six languages of the interface, the saved choice and the matching of
// browser language tags. Nothing here touches the translation library, so it
// can be used (and tested) before the library is set up.
import { readStored, writeStored } from '../storage';

export const supportedLanguages = ['en', 'zh', 'es', 'de', 'fr', 'ar'] as const;

export type LanguageCode = (typeof supportedLanguages)[number];

// Each language is named in itself, the way the language picker shows it.
export const languageNames: Readonly<Record<LanguageCode, string>> = {
  en: 'English',
  zh: '简体中文',
  es: 'Español',
  de: 'Deutsch',
  fr: 'Français',
  ar: 'العربية',
};

// Browser storage key of the saved choice; absent means "follow the system".
export const languageKey = 'quillmarsh.lang';

export function isSupportedLanguage(value: unknown): value is LanguageCode {
  return typeof value === 'string' && (supportedLanguages as readonly string[]).includes(value);
}

// The browser's preferred languages, or its single language when that list is
// empty, or nothing at all outside a browser.
export function browserLanguages(): string[] {
  if (typeof navigator === 'undefined' || navigator === null) return [];
  const list = Array.isArray(navigator.languages) ? navigator.languages : [];
  if (list.length > 0) return [...list];
  return typeof navigator.language === 'string' && navigator.language ? [navigator.language] : [];
}

// The first supported code among the tags, each reduced to its primary
// subtag ("ZH_tw" → "zh", "de-AT" → "de"); English when none matches.
export function matchLanguage(tags: readonly unknown[] = browserLanguages()): LanguageCode {
  for (const tag of tags) {
    if (typeof tag !== 'string') continue;
    const primary = tag.toLowerCase().split(/[-_]/, 1)[0];
    if (isSupportedLanguage(primary)) return primary;
  }
  return 'en';
}

// Writes or, for null, removes the saved choice; a refusing storage is
// skipped, and the language still switches for this page's life.
export function storeLanguage(code: LanguageCode | null): void {
  writeStored(languageKey, code);
}

// The saved code, or null when nothing valid is saved. A value that is not
// one of the six codes is ignored but left in storage untouched.
export function savedLanguage(): LanguageCode | null {
  const stored = readStored(languageKey);
  return isSupportedLanguage(stored) ? stored : null;
}

export function initialLanguage(): LanguageCode {
  return savedLanguage() ?? matchLanguage(browserLanguages());
}

export function isRightToLeft(code: LanguageCode): boolean {
  return code === 'ar';
}

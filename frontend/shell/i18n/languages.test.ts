import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  browserLanguages,
  initialLanguage,
  languageKey,
  languageNames,
  matchLanguage,
  savedLanguage,
  supportedLanguages,
} from './languages';

function useBrowserLanguages(languages: string[], language = languages[0] ?? '') {
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(languages);
  vi.spyOn(navigator, 'language', 'get').mockReturnValue(language);
}

afterEach(() => {
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('matchLanguage', () => {
  it.each<[unknown[], string]>([
    [['pt-BR', 'de-AT'], 'de'],
    [['pt-BR'], 'en'],
    [['ZH_tw'], 'zh'],
    [['ar-EG'], 'ar'],
    [['zh-Hans-CN'], 'zh'],
    [['FR_ca', 'en'], 'fr'],
    [['es'], 'es'],
    [[], 'en'],
    // Tags that are not texts, or not languages, are passed over.
    [[42, null, '', '-de', 'es-419'], 'es'],
    [['english', 'deu'], 'en'],
  ])('%j → %s', (tags, expected) => {
    expect(matchLanguage(tags)).toBe(expected);
  });

  it('reads the browser languages by default, else its single language', () => {
    useBrowserLanguages(['pt-BR', 'de-AT']);
    expect(matchLanguage()).toBe('de');
    useBrowserLanguages([], 'fr-CH');
    expect(browserLanguages()).toEqual(['fr-CH']);
    expect(matchLanguage()).toBe('fr');
  });
});

describe('the saved choice', () => {
  it.each<[string | null, string | null]>([
    ['de', 'de'],
    ['ar', 'ar'],
    ['pt', null],
    ['DE', null],
    ['', null],
    [null, null],
  ])('stored %j reads as %j', (stored, expected) => {
    if (stored !== null) localStorage.setItem(languageKey, stored);
    expect(savedLanguage()).toBe(expected);
  });

  it('ignores a saved "pt", leaves it in place, and lets the browser decide', () => {
    localStorage.setItem('quillmarsh.lang', 'pt');
    useBrowserLanguages(['pt-BR', 'de-AT']);
    expect(initialLanguage()).toBe('de');
    expect(localStorage.getItem('quillmarsh.lang')).toBe('pt');
  });

  it('prefers a valid saved code over the browser languages', () => {
    localStorage.setItem(languageKey, 'zh');
    useBrowserLanguages(['fr-FR']);
    expect(initialLanguage()).toBe('zh');
  });

  it('counts a storage that throws as nothing saved', () => {
    useBrowserLanguages(['es-MX']);
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(savedLanguage()).toBeNull();
    expect(initialLanguage()).toBe('es');
  });

  it('counts a storage that cannot even be reached as nothing saved', () => {
    useBrowserLanguages(['ar-EG']);
    vi.spyOn(window, 'localStorage', 'get').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    expect(savedLanguage()).toBeNull();
    expect(initialLanguage()).toBe('ar');
  });
});

it('names each of the six languages in itself, in picker order', () => {
  expect(supportedLanguages.map((code) => [code, languageNames[code]])).toEqual([
    ['en', 'English'],
    ['zh', '简体中文'],
    ['es', 'Español'],
    ['de', 'Deutsch'],
    ['fr', 'Français'],
    ['ar', 'العربية'],
  ]);
});

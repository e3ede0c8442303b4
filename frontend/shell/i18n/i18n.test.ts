import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { LanguageCode } from './languages';
import type { TranslationTable } from './tables';

// Each case starts a fresh page: new modules of the translation layer, which
// set the library up again from the browser languages and storage.
async function freshPage(browser: string[], saved?: string) {
  vi.resetModules();
  vi.spyOn(navigator, 'languages', 'get').mockReturnValue(browser);
  if (saved !== undefined) localStorage.setItem('quillmarsh.lang', saved);
  // The library is a package dependency and survives the module reset; drop
  // the document listeners that earlier cases' modules left on it.
  const i18next = (await import('i18next')).default;
  i18next.off('languageChanged');
  const layer = await import('./index');
  return { ...layer, i18next };
}

type TableLoad = (language: LanguageCode) => Promise<TranslationTable>;

// Lets a case decide how the next fresh page loads its tables; `real` is the
// page's own loader.
function tableLoads(load: (language: LanguageCode, real: TableLoad) => Promise<TranslationTable>) {
  vi.doMock('./tables', async (importOriginal) => {
    const tables = await importOriginal<typeof import('./tables')>();
    return {
      ...tables,
      loadTranslationTable: (language: LanguageCode) => load(language, tables.loadTranslationTable),
    };
  });
}

const root = () => document.documentElement;

beforeEach(() => {
  root().setAttribute('lang', 'en');
  root().removeAttribute('dir');
});

afterEach(() => {
  vi.doUnmock('./tables');
  vi.restoreAllMocks();
  localStorage.clear();
});

describe('start language', () => {
  it.each<[string[], string | undefined, string, string]>([
    [['pt-BR', 'de-AT'], undefined, 'de', 'ltr'],
    [['pt-BR'], undefined, 'en', 'ltr'],
    [['ZH_tw'], undefined, 'zh', 'ltr'],
    [['ar-EG'], undefined, 'ar', 'rtl'],
    [['fr-FR'], 'pt', 'fr', 'ltr'],
    [['fr-FR'], 'ar', 'ar', 'rtl'],
  ])('browser %j, saved %j → %s, %s', async (browser, saved, language, dir) => {
    const page = await freshPage(browser, saved);
    const i18n = await page.initI18n();
    expect(i18n.language).toBe(language);
    expect(page.currentLanguage()).toBe(language);
    expect(root().getAttribute('lang')).toBe(language);
    expect(root().getAttribute('dir')).toBe(dir);
  });

  it.each<[string[], string[]]>([
    [['en'], ['en']],
    [['ar-EG'], ['ar', 'en']],
  ])(
    'browser %j: registers only the tables %j, as the one namespace "translation"',
    async (browser, registered) => {
      const page = await freshPage(browser);
      const i18n = await page.initI18n();
      for (const language of page.supportedLanguages) {
        expect(i18n.hasResourceBundle(language, 'translation')).toBe(registered.includes(language));
      }
      for (const language of registered) {
        expect(Object.keys(i18n.getResourceBundle(language, 'translation'))).toEqual(
          await page.translationNamespaces(),
        );
      }
      expect(i18n.t('update.later', { lng: 'en' })).toBe('Later');
      expect(i18n.t('app.notice.interrupted', { lng: 'en' })).toBe('Interrupted.');
    },
  );

  it('starts in English when the start language has no table to load', async () => {
    tableLoads((language, real) =>
      language === 'de' ? Promise.reject(new Error('chunk missing')) : real(language),
    );
    const page = await freshPage(['de-DE'], 'de');
    const i18n = await page.initI18n();
    expect(i18n.language).toBe('en');
    expect(root().getAttribute('lang')).toBe('en');
    expect(i18n.t('common.close')).toBe('Close');
    expect(localStorage.getItem('quillmarsh.lang')).toBe('de');
  });
});

describe('the English table at start', () => {
  it('is asked for again when its first load fails, beside the start language', async () => {
    const asked: string[] = [];
    tableLoads((language, real) => {
      asked.push(language);
      return language === 'en' && asked.filter((l) => l === 'en').length === 1
        ? Promise.reject(new Error('dropped'))
        : real(language);
    });
    const page = await freshPage(['de-DE']);
    const i18n = await page.initI18n();
    expect(asked.slice(0, 2).sort()).toEqual(['de', 'en']);
    expect(i18n.language).toBe('de');
    expect(i18n.t('common.close')).toBe('Schließen');
    expect(i18n.t('common.close', { lng: 'en' })).toBe('Close');
  });
});

describe('setLanguage', () => {
  it('switches to Arabic right-to-left and back to left-to-right for French', async () => {
    const page = await freshPage(['en-US']);
    await page.initI18n();
    await page.setLanguage('ar');
    expect(root().getAttribute('dir')).toBe('rtl');
    expect(root().getAttribute('lang')).toBe('ar');
    expect(page.i18next.t('common.save')).toBe('حفظ');
    expect(localStorage.getItem('quillmarsh.lang')).toBe('ar');
    expect(page.savedLanguage()).toBe('ar');

    await page.setLanguage('fr');
    expect(root().getAttribute('dir')).toBe('ltr');
    expect(root().getAttribute('lang')).toBe('fr');
    expect(page.currentLanguage()).toBe('fr');
  });

  it('with null removes the saved choice and follows the browser at once', async () => {
    const page = await freshPage(['pt-BR', 'de-AT'], 'es');
    await page.initI18n();
    expect(page.currentLanguage()).toBe('es');
    await page.setLanguage(null);
    expect(localStorage.getItem('quillmarsh.lang')).toBeNull();
    expect(page.savedLanguage()).toBeNull();
    expect(page.currentLanguage()).toBe('de');
    expect(root().getAttribute('lang')).toBe('de');
  });

  it('still switches when the storage refuses every write', async () => {
    const page = await freshPage(['en']);
    await page.initI18n();
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(() => {
      throw new DOMException('denied', 'SecurityError');
    });
    await page.setLanguage('zh');
    expect(page.currentLanguage()).toBe('zh');
    await page.setLanguage(null);
    expect(page.currentLanguage()).toBe('en');
  });

  it('refuses a code outside the six and changes nothing', async () => {
    const page = await freshPage(['de']);
    await page.initI18n();
    await expect(page.setLanguage('pt' as never)).rejects.toThrow(
      'Unsupported language "pt"; expected one of en, zh, es, de, fr, ar.',
    );
    expect(localStorage.getItem('quillmarsh.lang')).toBeNull();
    expect(page.currentLanguage()).toBe('de');
  });

  it('loads the table of the language switched to, and only then switches', async () => {
    const page = await freshPage(['en']);
    const i18n = await page.initI18n();
    expect(i18n.hasResourceBundle('de', 'translation')).toBe(false);
    await page.setLanguage('de');
    expect(Object.keys(i18n.getResourceBundle('de', 'translation'))).toEqual(
      await page.translationNamespaces(),
    );
    expect(i18n.t('common.close')).toBe('Schließen');
    expect(root().getAttribute('lang')).toBe('de');
  });

  it('keeps the language and the saved choice when a table cannot be loaded', async () => {
    tableLoads((language, real) =>
      language === 'fr' ? Promise.reject(new Error('chunk missing')) : real(language),
    );
    const page = await freshPage(['en'], 'es');
    await page.initI18n();
    await expect(page.setLanguage('fr')).rejects.toThrow(
      'The texts of "Français" could not be loaded.',
    );
    expect(page.currentLanguage()).toBe('es');
    expect(localStorage.getItem('quillmarsh.lang')).toBe('es');
    expect(root().getAttribute('lang')).toBe('es');
  });

  it('applies only the latest choice when an earlier table comes in after it', async () => {
    const pending: Partial<Record<LanguageCode, () => void>> = {};
    tableLoads((language, real) =>
      language === 'en'
        ? real(language)
        : new Promise<void>((resolve) => {
            pending[language] = resolve;
          }).then(() => real(language)),
    );
    const page = await freshPage(['en']);
    await page.initI18n();
    const german = page.setLanguage('de');
    const french = page.setLanguage('fr');
    await vi.waitUntil(() => pending.de && pending.fr);
    pending.fr!();
    await french;
    pending.de!();
    await german;
    expect(page.currentLanguage()).toBe('fr');
    expect(localStorage.getItem('quillmarsh.lang')).toBe('fr');
  });

  it('sets the library up first when called before initI18n', async () => {
    const page = await freshPage(['en']);
    await page.setLanguage('es');
    expect(page.i18next.isInitialized).toBe(true);
    expect(page.i18next.t('common.close')).toBe('Cerrar');
  });
});

it('answers the same instance on repeated starts and follows each switch once', async () => {
  const page = await freshPage(['en']);
  const first = await page.initI18n();
  const second = await page.initI18n();
  await page.initI18n();
  expect(second).toBe(first);
  const setAttribute = vi.spyOn(root(), 'setAttribute');
  await page.setLanguage('de');
  expect(setAttribute.mock.calls.filter(([name]) => name === 'dir')).toEqual([['dir', 'ltr']]);
});

it('applyDocumentLanguage reduces a tag to one of the six codes', async () => {
  const page = await freshPage(['en']);
  page.applyDocumentLanguage('ar-EG');
  expect([root().lang, root().dir]).toEqual(['ar', 'rtl']);
  page.applyDocumentLanguage('pt-BR');
  expect([root().lang, root().dir]).toEqual(['en', 'ltr']);
});

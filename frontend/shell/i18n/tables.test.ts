import { describe, expect, it } from 'vitest';
import { supportedLanguages } from './languages';
import {
  assembleTables,
  languageOfFile,
  loadTranslationTable,
  namespaceOrder,
  translationNamespaces,
} from './tables';
import { loadAllTables } from './tables.testing';

describe('assembleTables', () => {
  it('orders the listed namespaces first, then the others alphabetically', () => {
    const tables = assembleTables({
      '../../locales/en/zeta.json': { a: 'Z' },
      '../../locales/en/dazaze.json': { a: 'D' },
      '../../locales/en/common.json': { a: 'C' },
      '../../locales/en/alpha.json': { a: 'A' },
      '../../locales/en/boot.json': { a: 'B' },
      '../../locales/en/proposal.json': { a: 'P' },
    });
    expect(Object.keys(tables.en)).toEqual([
      'proposal',
      'boot',
      'common',
      'alpha',
      'dazaze',
      'zeta',
    ]);
  });

  it('files each table under its language and ignores other folders and shapes', () => {
    const tables = assembleTables({
      '../../locales/de/boot.json': { starting: 'Start' },
      '../../locales/pt/boot.json': { starting: 'Início' },
      '../../locales/fr/list.json': ['not', 'a', 'table'],
      'elsewhere/boot.json': { starting: 'x' },
    });
    expect(tables.de).toEqual({ boot: { starting: 'Start' } });
    expect(tables.fr).toEqual({});
    expect(Object.keys(tables)).toEqual(['en', 'zh', 'es', 'de', 'fr', 'ar']);
  });
});

describe('the page tables', () => {
  it('hold the same namespaces in the same order in all six languages', async () => {
    const tables = await loadAllTables();
    const namespaces = await translationNamespaces();
    for (const language of supportedLanguages) {
      expect(Object.keys(tables[language])).toEqual(namespaces);
    }
  });

  it('follow the table order, with "dazaze" among the namespaces', async () => {
    const namespaces = await translationNamespaces();
    const listed = namespaces.filter((name) => namespaceOrder.includes(name));
    expect(listed).toEqual(namespaceOrder.filter((name) => listed.includes(name)));
    expect(namespaces).toContain('dazaze');
    expect(namespaces.slice(0, 4)).toEqual(['proposal', 'boot', 'common', 'sidebar']);
  });
});

describe('loading a table', () => {
  it('answers one shared load per language', async () => {
    const english = loadTranslationTable('en');
    expect(loadTranslationTable('en')).toBe(english);
    expect(((await english).common as Record<string, string>).close).toBe('Close');
    const first = loadTranslationTable('fr');
    expect(loadTranslationTable('fr')).toBe(first);
    const french = await first;
    expect((french.common as Record<string, string>).close).toBe('Fermer');
    expect(await loadTranslationTable('fr')).toBe(french);
  });

  it.each([
    ['../../locales/de/boot.json', 'de'],
    ['..\\..\\locales\\zh\\app.json', 'zh'],
    ['../../locales/de/nested/boot.json', null],
    ['../../shell/boot.json', null],
  ])('finds the language of %s', (path, language) => {
    expect(languageOfFile(path)).toBe(language);
  });
});

import { describe, expect, it } from 'vitest';
import { assembleTables, namespaceOrder, translationNamespaces, translationTables } from './tables';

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
  it('hold the same namespaces in the same order in all six languages', () => {
    for (const table of Object.values(translationTables)) {
      expect(Object.keys(table)).toEqual(translationNamespaces);
    }
  });

  it('follow the table order, with "dazaze" among the namespaces', () => {
    const listed = translationNamespaces.filter((name) => namespaceOrder.includes(name));
    expect(listed).toEqual(namespaceOrder.filter((name) => listed.includes(name)));
    expect(translationNamespaces).toContain('dazaze');
    expect(translationNamespaces.slice(0, 3)).toEqual(['boot', 'common', 'sidebar']);
  });
});

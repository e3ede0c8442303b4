import { describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { i18nOptions } from './i18n';
import type { TranslationTable } from './tables';
import { loadAllTables } from './tables.testing';

async function instanceOver(tables: Record<string, TranslationTable>, language: string) {
  const instance = i18next.createInstance();
  await instance.init(i18nOptions(tables, language));
  return instance;
}

// Small tables that show each step of the lookup order on its own.
const fixture: Record<string, TranslationTable> = {
  en: {
    list: {
      items_zero: 'EN no items',
      items_one: 'EN {{count}} item',
      items_other: 'EN {{count}} items',
      items: 'EN items base',
      only_english: 'EN only {{name}}',
      plural_only_english_one: 'EN {{count}} thing',
      plural_only_english_other: 'EN {{count}} things',
      attach_other: 'EN other files',
    },
  },
  ar: {
    list: {
      items_zero: 'AR zero',
      items_one: 'AR one',
      items_two: 'AR two',
      items_few: 'AR few {{count}}',
      items_many: 'AR many {{count}}',
      items_other: 'AR other {{count}}',
      attach_other: 'AR other files',
    },
  },
  de: {
    list: {
      items_one: 'DE {{count}} Eintrag',
      items: 'DE base {{count}}',
    },
  },
  zh: {
    list: {
      items: 'ZH base {{count}}',
    },
  },
};

describe('lookup order', () => {
  it.each([
    // language, key, options, expected text
    ['ar', 'list.items', { count: 0 }, 'AR zero'],
    ['ar', 'list.items', { count: 1 }, 'AR one'],
    ['ar', 'list.items', { count: 2 }, 'AR two'],
    ['ar', 'list.items', { count: 3 }, 'AR few 3'],
    ['ar', 'list.items', { count: 11 }, 'AR many 11'],
    ['ar', 'list.items', { count: 100 }, 'AR other 100'],
    // German has no "_zero" and no "_other" here: the category, then the base key.
    ['de', 'list.items', { count: 1 }, 'DE 1 Eintrag'],
    ['de', 'list.items', { count: 0 }, 'DE base 0'],
    ['de', 'list.items', { count: 5 }, 'DE base 5'],
    // Chinese knows only "other"; a count of 1 still takes the base text.
    ['zh', 'list.items', { count: 1 }, 'ZH base 1'],
    // "_zero" applies to a count of 0 in every language, English included.
    ['en', 'list.items', { count: 0 }, 'EN no items'],
    ['en', 'list.items', { count: 1 }, 'EN 1 item'],
    ['en', 'list.items', {}, 'EN items base'],
    // Missing in the active language: English, with the English plural rules.
    ['de', 'list.only_english', { name: 'x' }, 'EN only x'],
    ['ar', 'list.plural_only_english', { count: 2 }, 'EN 2 things'],
    ['zh', 'list.plural_only_english', { count: 1 }, 'EN 1 thing'],
    // Missing everywhere: the dotted key itself.
    ['de', 'list.nowhere', {}, 'list.nowhere'],
    ['en', 'nowhere.at.all', { count: 2 }, 'nowhere.at.all'],
    // A key that merely ends in a category word is looked up by its full name.
    ['ar', 'list.attach_other', {}, 'AR other files'],
    ['de', 'list.attach_other', {}, 'EN other files'],
  ] as const)('%s %s %j → %s', async (language, key, options, expected) => {
    const instance = await instanceOver(fixture, language);
    expect(instance.t(key, options)).toBe(expected);
  });
});

describe('placeholders', () => {
  it.each([
    // Values are placed as written: no escaping, no second pass over them.
    ['a value with markup stays as written', { name: '<b>x</b> & "y"' }, 'EN only <b>x</b> & "y"'],
    ['a value that looks like a placeholder', { name: '{{count}}', count: 3 }, 'EN only {{count}}'],
    [
      'a value that looks like a nested lookup',
      { name: '$t(list.items)' },
      'EN only $t(list.items)',
    ],
    ['a name that is not passed stays as written', {}, 'EN only {{name}}'],
  ])('%s', async (_, values, expected) => {
    const instance = await instanceOver(fixture, 'en');
    expect(instance.t('list.only_english', values)).toBe(expected);
  });
});

describe('the real tables', () => {
  it.each([
    ['en', 1, '1 step'],
    ['en', 4, '4 steps'],
    ['zh', 1, '1 个步骤'],
    ['de', 1, '1 Schritt'],
    ['ar', 0, 'لا توجد خطوات'],
    ['ar', 2, 'خطوتان'],
    ['ar', 3, '3 خطوات'],
  ] as const)('%s steps label with %d', async (language, count, expected) => {
    const instance = await instanceOver(await loadAllTables(), language);
    expect(instance.t('transcript.turn.steps_label', { count })).toBe(expected);
  });

  it('fills the version of the update notice in every language', async () => {
    const tables = await loadAllTables();
    for (const language of Object.keys(tables)) {
      const instance = await instanceOver(tables, language);
      expect(instance.t('update.ready', { version: '1.0.7' })).toContain('1.0.7');
    }
  });

  it('keeps the blanks of texts that are joined to others', async () => {
    const instance = await instanceOver(await loadAllTables(), 'en');
    expect(instance.t('app.notice.error')).toBe('Error: ');
    expect(instance.t('app.sleep.until', { time: '14:05' })).toBe(' until 14:05');
  });
});

// @vitest-environment node
import { afterEach, describe, expect, it } from 'vitest';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
// @ts-expect-error: a plain Node script without type declarations.
import { checkLocales, formatProblem, pluralCategories } from './check-locales.mjs';

type Tables = Record<string, Record<string, unknown>>;

// A small set of consistent tables: a plain text, a plural text with each
// language's own forms, a tagged text in a group, a text that keeps a
// leading blank, and a key that only looks like a plural variant.
function validTables(): Tables {
  const shared = (items: Record<string, string>, texts: Record<string, string>) => ({
    demo: {
      hello: texts.hello,
      ...items,
      grp: { tagged: texts.tagged },
      until: texts.until,
      attach_other: texts.attach_other,
    },
  });
  return {
    en: shared(
      { items_one: '{{count}} item', items_other: '{{count}} items' },
      {
        hello: 'Hello {{name}}',
        tagged: 'Give <b>{{who}}</b> access',
        until: ' until {{time}}',
        attach_other: 'Other files',
      },
    ),
    zh: shared(
      { items: '{{count}} 项' },
      {
        hello: '你好 {{name}}',
        tagged: '授予 <b>{{who}}</b> 访问权限',
        until: ' 直到 {{time}}',
        attach_other: '其他文件',
      },
    ),
    es: shared(
      {
        items_one: '{{count}} elemento',
        items_many: '{{count}} elementos',
        items_other: '{{count}} elementos',
      },
      {
        hello: 'Hola {{name}}',
        tagged: 'Da acceso a <b>{{who}}</b>',
        until: ' hasta {{time}}',
        attach_other: 'Otros archivos',
      },
    ),
    de: shared(
      { items_one: '{{count}} Eintrag', items_other: '{{count}} Einträge' },
      {
        hello: 'Hallo {{name}}',
        tagged: 'Gib <b>{{who}}</b> Zugriff',
        until: ' bis {{time}}',
        attach_other: 'Andere Dateien',
      },
    ),
    fr: shared(
      {
        items_one: '{{count}} élément',
        items_many: '{{count}} éléments',
        items_other: '{{count}} éléments',
      },
      {
        hello: 'Bonjour {{name}}',
        tagged: 'Donner accès à <b>{{who}}</b>',
        until: " jusqu'à {{time}}",
        attach_other: 'Autres fichiers',
      },
    ),
    ar: shared(
      {
        items_zero: 'لا عناصر',
        items_one: 'عنصر واحد',
        items_two: 'عنصران',
        items_few: '{{count}} عناصر',
        items_many: '{{count}} عنصرًا',
        items_other: '{{count}} عنصر',
      },
      {
        hello: 'مرحبًا {{name}}',
        tagged: 'امنح <b>{{who}}</b> حق الوصول',
        until: ' حتى {{time}}',
        attach_other: 'ملفات أخرى',
      },
    ),
  };
}

const folders: string[] = [];
afterEach(() => {
  for (const folder of folders.splice(0)) rmSync(folder, { recursive: true, force: true });
});

// Writes the tables as locales/<lang>/<namespace>.json; a string is written
// as it stands, so that broken JSON can be part of a case.
function writeTables(tables: Tables): string {
  const root = mkdtempSync(join(tmpdir(), 'locales-check-'));
  folders.push(root);
  const locales = join(root, 'locales');
  for (const [language, namespaces] of Object.entries(tables)) {
    mkdirSync(join(locales, language), { recursive: true });
    for (const [namespace, content] of Object.entries(namespaces)) {
      const text = typeof content === 'string' ? content : JSON.stringify(content, null, 2);
      writeFileSync(join(locales, language, `${namespace}.json`), text);
    }
  }
  return locales;
}

function problemsOf(tables: Tables): string[] {
  const { problems } = checkLocales(writeTables(tables));
  return problems.map(formatProblem);
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any -- the demo tables nest to any depth
const demo = (tables: Tables, language: string) => tables[language].demo as Record<string, any>;

describe('the table check', () => {
  it('passes consistent tables, plural forms and harmless copies included', () => {
    const tables = validTables();
    // A "_many" copy of a text that English keeps singular is harmless.
    demo(tables, 'es').attach_other_many = 'Otros archivos';
    const { problems, summary } = checkLocales(writeTables(tables));
    expect(problems).toEqual([]);
    expect(summary).toBe(
      'translation tables: 6 languages, 1 namespace, 6 English texts; all consistent',
    );
  });

  it.each<[string, (tables: Tables) => void, string]>([
    [
      'a key missing in one language',
      (t) => delete demo(t, 'de').hello,
      'locales/de/demo.json: hello: missing (present in English)',
    ],
    [
      'a key that English lacks',
      (t) => (demo(t, 'fr').bye = 'Au revoir'),
      'locales/fr/demo.json: bye: extra key (English has no such text)',
    ],
    [
      'a renamed placeholder',
      (t) => (demo(t, 'es').hello = 'Hola {{nombre}}'),
      'locales/es/demo.json: hello: placeholders {nombre} differ from English {name}',
    ],
    [
      'a placeholder dropped from a tagged text',
      (t) => (demo(t, 'ar').grp.tagged = 'امنح <b></b> حق الوصول'),
      'locales/ar/demo.json: grp.tagged: placeholders {none} differ from English {who}',
    ],
    [
      'a foreign placeholder in a plural form',
      (t) => (demo(t, 'ar').items_few = '{{num}} عناصر'),
      'locales/ar/demo.json: items_few: placeholders {num} differ from English {none}',
    ],
    [
      'a tag dropped',
      (t) => (demo(t, 'zh').grp.tagged = '授予 {{who}} 访问权限'),
      'locales/zh/demo.json: grp.tagged: tags [none] differ from English [</b>, <b>]',
    ],
    [
      'a missing Arabic plural form',
      (t) => delete demo(t, 'ar').items_two,
      'locales/ar/demo.json: items: plural text lacks the form "_two" (ar needs zero, one, two, few, many, other; "other" may be the base key)',
    ],
    [
      'a missing Spanish "many" form',
      (t) => delete demo(t, 'es').items_many,
      'locales/es/demo.json: items: plural text lacks the form "_many" (es needs one, many, other; "other" may be the base key)',
    ],
    [
      'a plural form the language does not have',
      (t) => (demo(t, 'de').items_few = '{{count}} Einträge'),
      'locales/de/demo.json: items_few: extra plural form "_few": de has only one, other',
    ],
    ['an empty text', (t) => (demo(t, 'zh').hello = ''), 'locales/zh/demo.json: hello: empty text'],
    [
      'a null value',
      (t) => (demo(t, 'de').hello = null),
      'locales/de/demo.json: hello: value must be a text, found null',
    ],
    [
      'a group nested too deep',
      (t) => (demo(t, 'en').grp.deeper = { text: 'x' }),
      'locales/en/demo.json: grp.deeper: too deep: a namespace holds texts or groups of texts, nothing deeper',
    ],
    [
      'invalid JSON',
      (t) => (t.fr.demo = '{\n  "hello": "Bonjour {{name}}",\n  "until" " jusqu\'à"\n}'),
      'locales/fr/demo.json:3:11: invalid JSON: expected ":" after the key "until"',
    ],
    [
      'a duplicate key',
      (t) =>
        (t.de.demo = JSON.stringify(t.de.demo, null, 2).replace('{\n', '{\n  "hello": "Erst",\n')),
      'locales/de/demo.json: hello: duplicate key at line 3 (first at line 2); JSON keeps only the last',
    ],
    [
      'a namespace file in one language only',
      (t) => (t.en.solo = { only: 'Only here' }),
      'locales/ar/solo.json: missing: the namespace exists in en and must exist in every language',
    ],
    [
      'a lost leading blank',
      (t) => (demo(t, 'fr').until = "jusqu'à {{time}}"),
      'locales/fr/demo.json: until: must begin with a blank, as in English',
    ],
    [
      'a malformed placeholder',
      (t) => (demo(t, 'de').hello = 'Hallo {{ name }}'),
      'locales/de/demo.json: hello: malformed placeholder: write {{name}} with letters, digits or "_" and no blanks',
    ],
    [
      'tags in the wrong order',
      (t) => (demo(t, 'es').grp.tagged = 'Da acceso a </b>{{who}}<b>'),
      'locales/es/demo.json: grp.tagged: tag </b> does not close the tag opened before it',
    ],
    [
      'a key that is not lower snake_case',
      (t) => {
        for (const language of Object.keys(t)) demo(t, language)['Hello.World'] = 'x';
      },
      'locales/en/demo.json: Hello.World: key must be lower snake_case (a-z, 0-9, "_", "-")',
    ],
    [
      'a text where English has a group',
      (t) => (demo(t, 'zh').grp = '授予'),
      'locales/zh/demo.json: grp: is a text here but a group of texts in English',
    ],
  ])('reports %s', (_, change, expected) => {
    const tables = validTables();
    change(tables);
    expect(problemsOf(tables)).toContain(expected);
  });

  it('takes each language’s plural categories from the CLDR rules', () => {
    expect(
      ['en', 'zh', 'es', 'de', 'fr', 'ar'].map((language) => pluralCategories(language)),
    ).toEqual([
      ['one', 'other'],
      ['other'],
      ['one', 'many', 'other'],
      ['one', 'other'],
      ['one', 'many', 'other'],
      ['zero', 'one', 'two', 'few', 'many', 'other'],
    ]);
  });
});

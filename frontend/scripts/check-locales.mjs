#!/usr/bin/env node
// Checks the translation tables under frontend/locales/<lang>/<namespace>.json
// against each other, with English as the reference:
//   - every file is valid JSON without duplicate keys, holding namespace →
//     (group →) text, never deeper, with lower snake_case keys;
//   - every namespace exists in all six languages;
//   - every English key exists in every language and no language has keys
//     that English lacks (plural variants aside);
//   - a plural text has the variants of each language's CLDR plural rules;
//   - placeholders ({{name}}) and inline tags (<b>…</b>, <fp/>) are the same
//     as in English, and tags are properly nested;
//   - no text is empty, and texts that begin or end with a blank keep it.
// Prints each problem as "file: key: problem" and a one-line summary; exits
// with 1 when there is any problem.
//
// Usage: node frontend/scripts/check-locales.mjs [locales folder]

import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, relative, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

export const languages = ['en', 'zh', 'es', 'de', 'fr', 'ar'];

const categoryOrder = ['zero', 'one', 'two', 'few', 'many', 'other'];

// The CLDR plural categories of a language, in canonical order.
export function pluralCategories(language) {
  const found = new Intl.PluralRules(language).resolvedOptions().pluralCategories;
  return categoryOrder.filter((category) => found.includes(category));
}

// Tags that views replace with elements; their nesting is checked.
const elementTags = new Set(['b', 'strong', 'code', 'label', 'mono', 'cmd', 'fp', 'holder']);

const keyPattern = /^[a-z0-9][a-z0-9_-]*$/;
const namespacePattern = /^[a-z][a-z0-9_]*$/;
const placeholderPattern = /\{\{([A-Za-z0-9_]+)\}\}/g;
const tagPattern = /<(\/?)([A-Za-z][A-Za-z0-9-]*)\s*(\/?)>/g;
const variantPattern = /^(.*)_(zero|one|two|few|many|other)$/;

class JsonProblem extends Error {
  constructor(message, line, column) {
    super(message);
    this.line = line;
    this.column = column;
  }
}

// A strict JSON reader that, unlike JSON.parse, reports duplicate keys (JSON
// keeps only the last one, so a text added twice would silently replace the
// first) and gives line and column of every fault.
export function readJson(text) {
  let at = 0;
  const duplicates = [];
  const lineOf = (offset) => {
    let line = 1;
    let start = 0;
    for (let i = 0; i < offset && i < text.length; i++) {
      if (text[i] === '\n') {
        line++;
        start = i + 1;
      }
    }
    return { line, column: offset - start + 1 };
  };
  const fail = (message, offset = at) => {
    const { line, column } = lineOf(offset);
    throw new JsonProblem(message, line, column);
  };
  const skipBlanks = () => {
    while (at < text.length && ' \t\r\n'.includes(text[at])) at++;
  };
  const readString = () => {
    const start = at;
    at++;
    let out = '';
    while (true) {
      if (at >= text.length) fail('unterminated string', start);
      const c = text[at];
      if (c === '"') {
        at++;
        return out;
      }
      if (c < ' ') fail('control character inside a string (write it as an escape such as \\n)');
      if (c === '\\') {
        const e = text[at + 1];
        const simple = {
          '"': '"',
          '\\': '\\',
          '/': '/',
          b: '\b',
          f: '\f',
          n: '\n',
          r: '\r',
          t: '\t',
        };
        if (e in simple) {
          out += simple[e];
          at += 2;
        } else if (e === 'u' && /^[0-9a-fA-F]{4}$/.test(text.slice(at + 2, at + 6))) {
          out += String.fromCharCode(parseInt(text.slice(at + 2, at + 6), 16));
          at += 6;
        } else {
          fail(`invalid escape "\\${e ?? ''}" in a string`);
        }
        continue;
      }
      out += c;
      at++;
    }
  };
  const readValue = () => {
    skipBlanks();
    const c = text[at];
    if (c === '{') {
      at++;
      const object = {};
      const seen = new Map();
      skipBlanks();
      if (text[at] === '}') {
        at++;
        return object;
      }
      while (true) {
        skipBlanks();
        if (text[at] !== '"') fail('expected a key in double quotes');
        const keyAt = at;
        const key = readString();
        skipBlanks();
        if (text[at] !== ':') fail(`expected ":" after the key "${key}"`);
        at++;
        const value = readValue();
        if (seen.has(key)) {
          duplicates.push({ key, line: lineOf(keyAt).line, first: seen.get(key), value });
        } else {
          seen.set(key, lineOf(keyAt).line);
        }
        Object.defineProperty(object, key, {
          value,
          enumerable: true,
          writable: true,
          configurable: true,
        });
        skipBlanks();
        if (text[at] === ',') {
          at++;
          continue;
        }
        if (text[at] === '}') {
          at++;
          return object;
        }
        fail('expected "," or "}" after a value');
      }
    }
    if (c === '[') {
      at++;
      const list = [];
      skipBlanks();
      if (text[at] === ']') {
        at++;
        return list;
      }
      while (true) {
        list.push(readValue());
        skipBlanks();
        if (text[at] === ',') {
          at++;
          continue;
        }
        if (text[at] === ']') {
          at++;
          return list;
        }
        fail('expected "," or "]" in a list');
      }
    }
    if (c === '"') return readString();
    for (const [word, value] of [
      ['true', true],
      ['false', false],
      ['null', null],
    ]) {
      if (text.startsWith(word, at)) {
        at += word.length;
        return value;
      }
    }
    const number = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
    number.lastIndex = at;
    const match = number.exec(text);
    if (match) {
      at += match[0].length;
      return Number(match[0]);
    }
    if (at >= text.length) fail('unexpected end of file');
    fail(`unexpected character "${c}"`);
  };
  if (text.charCodeAt(0) === 0xfeff) fail('the file starts with a byte-order mark', 0);
  const value = readValue();
  skipBlanks();
  if (at < text.length) fail('unexpected text after the end of the JSON value');
  return { value, duplicates };
}

const describe = (value) =>
  value === null ? 'null' : Array.isArray(value) ? 'a list' : `a ${typeof value}`;

const placeholdersOf = (text) => new Set([...text.matchAll(placeholderPattern)].map((m) => m[1]));

const tagsOf = (text) =>
  [...text.matchAll(tagPattern)]
    .map((m) => (m[3] ? `<${m[2]}/>` : m[1] ? `</${m[2]}>` : `<${m[2]}>`))
    .sort();

const showSet = (items) => {
  const list = [...items].sort();
  return list.length ? list.join(', ') : 'none';
};

function sameItems(a, b) {
  const x = [...a].sort();
  const y = [...b].sort();
  return x.length === y.length && x.every((item, i) => item === y[i]);
}

// Problems of one text on its own: malformed placeholders, broken nesting.
function textProblems(text) {
  const problems = [];
  const stray = text.replace(placeholderPattern, '');
  if (stray.includes('{{') || stray.includes('}}')) {
    problems.push(
      'malformed placeholder: write {{name}} with letters, digits or "_" and no blanks',
    );
  }
  const open = [];
  for (const m of text.matchAll(tagPattern)) {
    const [, closing, name, selfClosing] = m;
    if (!elementTags.has(name) || selfClosing) continue;
    if (!closing) open.push(name);
    else if (open.pop() !== name) {
      problems.push(`tag </${name}> does not close the tag opened before it`);
      return problems;
    }
  }
  if (open.length) problems.push(`tag <${open[open.length - 1]}> is never closed`);
  return problems;
}

// Reads one namespace file into a flat map of key path → text, reporting the
// shape problems it meets on the way.
function readTable(file, report) {
  let parsed;
  try {
    parsed = readJson(readFileSync(file, 'utf8'));
  } catch (error) {
    if (error instanceof JsonProblem) {
      report('', `invalid JSON: ${error.message}`, `${error.line}:${error.column}`);
      return null;
    }
    throw error;
  }
  for (const duplicate of parsed.duplicates) {
    report(
      duplicate.key,
      `duplicate key at line ${duplicate.line} (first at line ${duplicate.first}); JSON keeps only the last`,
    );
  }
  const root = parsed.value;
  if (root === null || typeof root !== 'object' || Array.isArray(root)) {
    report('', `the file must hold an object of texts, found ${describe(root)}`);
    return null;
  }
  const texts = new Map();
  const groups = new Set();
  const visit = (object, prefix, depth) => {
    for (const [key, value] of Object.entries(object)) {
      const path = prefix + key;
      if (!keyPattern.test(key)) {
        report(path, 'key must be lower snake_case (a-z, 0-9, "_", "-")');
      }
      if (typeof value === 'string') {
        if (value.trim() === '') report(path, 'empty text');
        texts.set(path, value);
      } else if (value && typeof value === 'object' && !Array.isArray(value)) {
        if (depth > 0) {
          report(path, 'too deep: a namespace holds texts or groups of texts, nothing deeper');
        } else {
          groups.add(path);
          visit(value, path + '.', depth + 1);
        }
      } else {
        report(path, `value must be a text, found ${describe(value)}`);
      }
    }
  };
  visit(root, '', 0);
  return { texts, groups };
}

// Plural families of the English table: a base key whose "_one" text exists.
function englishFamilies(texts) {
  const families = new Map();
  for (const key of texts.keys()) {
    const m = variantPattern.exec(key);
    if (m && m[2] === 'one') families.set(m[1], []);
  }
  for (const [key, text] of texts) {
    const m = variantPattern.exec(key);
    if (families.has(key)) families.get(key).push(text);
    else if (m && families.has(m[1])) families.get(m[1]).push(text);
  }
  return families;
}

const blanks = (text) => [/^\s/.test(text), /\s$/.test(text)];

function compareText(text, reference, { countIsFree }, report) {
  const wanted = placeholdersOf(reference.join(' '));
  const found = placeholdersOf(text);
  if (countIsFree) {
    wanted.delete('count');
    found.delete('count');
  }
  if (!sameItems(found, wanted)) {
    report(`placeholders {${showSet(found)}} differ from English {${showSet(wanted)}}`);
  }
  const wantedTags = tagsOf(reference[reference.length - 1]);
  const foundTags = tagsOf(text);
  if (!sameItems(foundTags, wantedTags)) {
    report(`tags [${showSet(foundTags)}] differ from English [${showSet(wantedTags)}]`);
  }
  const [leadRef, trailRef] = blanks(reference[reference.length - 1]);
  const [lead, trail] = blanks(text);
  if (lead !== leadRef)
    report(
      leadRef
        ? 'must begin with a blank, as in English'
        : 'begins with a blank that English does not have',
    );
  if (trail !== trailRef)
    report(
      trailRef
        ? 'must end with a blank, as in English'
        : 'ends with a blank that English does not have',
    );
}

export function checkLocales(localesDir) {
  const problems = [];
  const at = (file) => relative(resolve(localesDir, '..'), file).split('\\').join('/');
  const add = (file, key, message, position = '') =>
    problems.push({ file: at(file) + (position ? `:${position}` : ''), key, message });

  const entries = readdirSync(localesDir).filter((name) =>
    statSync(join(localesDir, name)).isDirectory(),
  );
  for (const name of entries) {
    if (!languages.includes(name)) {
      add(
        join(localesDir, name),
        '',
        `not one of the languages ${languages.join(', ')}; its files are never loaded`,
      );
    }
  }

  // namespace → language → file
  const files = new Map();
  for (const language of languages) {
    const dir = join(localesDir, language);
    let names = [];
    try {
      names = readdirSync(dir);
    } catch {
      add(dir, '', 'the language folder is missing');
      continue;
    }
    for (const name of names) {
      const file = join(dir, name);
      if (!name.endsWith('.json')) {
        add(file, '', 'not a .json table; only <namespace>.json files belong here');
        continue;
      }
      const namespace = name.slice(0, -'.json'.length);
      if (!namespacePattern.test(namespace)) {
        add(file, '', 'namespace file names must be lower snake_case');
      }
      if (!files.has(namespace)) files.set(namespace, new Map());
      files.get(namespace).set(language, file);
    }
  }

  let englishTexts = 0;
  for (const [namespace, byLanguage] of [...files].sort(([a], [b]) => a.localeCompare(b))) {
    const present = languages.filter((language) => byLanguage.has(language));
    for (const language of languages) {
      if (!byLanguage.has(language)) {
        add(
          join(localesDir, language, `${namespace}.json`),
          '',
          `missing: the namespace exists in ${present.join(', ')} and must exist in every language`,
        );
      }
    }
    const tables = new Map();
    for (const language of present) {
      const file = byLanguage.get(language);
      const table = readTable(file, (key, message, position) => add(file, key, message, position));
      if (table) tables.set(language, table);
      if (table) {
        for (const [key, text] of table.texts) {
          for (const message of textProblems(text)) add(file, key, message);
        }
      }
    }
    const english = tables.get('en');
    if (!english) continue;
    englishTexts += english.texts.size;
    const families = englishFamilies(english.texts);
    const inFamily = (key) => {
      const m = variantPattern.exec(key);
      return families.has(key) || (m && families.has(m[1]));
    };

    for (const [language, table] of tables) {
      const file = byLanguage.get(language);
      const categories = pluralCategories(language);
      const report = (key) => (message) => add(file, key, message);

      // Plural families: each category of this language, "other" also by the base key.
      for (const base of families.keys()) {
        const lacking = categories.filter((category) =>
          category === 'other'
            ? !table.texts.has(`${base}_other`) && !table.texts.has(base)
            : !table.texts.has(`${base}_${category}`),
        );
        if (lacking.length) {
          add(
            file,
            base,
            `plural text lacks the form${lacking.length > 1 ? 's' : ''} ${lacking.map((c) => `"_${c}"`).join(', ')} (${language} needs ${categories.join(', ')}; "other" may be the base key)`,
          );
        }
      }
      if (language === 'en') continue;

      for (const group of english.groups) {
        if (table.texts.has(group))
          add(file, group, 'is a text here but a group of texts in English');
      }
      for (const group of table.groups) {
        if (english.texts.has(group))
          add(file, group, 'is a group of texts here but a text in English');
      }

      // Keys of English, plural families aside.
      for (const [key, reference] of english.texts) {
        if (inFamily(key)) continue;
        if (!table.texts.has(key)) {
          if (!table.groups.has(key)) add(file, key, 'missing (present in English)');
          continue;
        }
        compareText(table.texts.get(key), [reference], { countIsFree: false }, report(key));
      }

      // Keys that English lacks: only plural variants of an English key may be added.
      for (const [key, text] of table.texts) {
        if (english.texts.has(key) && !inFamily(key)) continue;
        const m = variantPattern.exec(key);
        const base = families.has(key) ? key : m ? m[1] : null;
        if (base !== null && families.has(base)) {
          const category = key === base ? 'other' : m[2];
          if (category !== 'zero' && !categories.includes(category)) {
            add(
              file,
              key,
              `extra plural form "_${category}": ${language} has only ${categories.join(', ')}`,
            );
            continue;
          }
          compareText(text, families.get(base), { countIsFree: true }, report(key));
          continue;
        }
        if (m && english.texts.has(m[1]) && (m[2] === 'zero' || categories.includes(m[2]))) {
          // A plural-form copy of a text that English keeps singular; harmless.
          compareText(text, [english.texts.get(m[1])], { countIsFree: true }, report(key));
          continue;
        }
        if (!english.texts.has(key)) add(file, key, 'extra key (English has no such text)');
      }
    }
  }

  const namespaceCount = files.size;
  const summary = problems.length
    ? `translation tables: ${problems.length} problem${problems.length === 1 ? '' : 's'} in ${new Set(problems.map((p) => p.file)).size} file(s) (${languages.length} languages, ${namespaceCount} namespace${namespaceCount === 1 ? '' : 's'})`
    : `translation tables: ${languages.length} languages, ${namespaceCount} namespace${namespaceCount === 1 ? '' : 's'}, ${englishTexts} English texts; all consistent`;
  return { problems, summary };
}

export function formatProblem({ file, key, message }) {
  return key ? `${file}: ${key}: ${message}` : `${file}: ${message}`;
}

const invokedDirectly =
  process.argv[1] && pathToFileURL(resolve(process.argv[1])).href === import.meta.url;
if (invokedDirectly) {
  const here = fileURLToPath(new URL('.', import.meta.url));
  const dir = resolve(process.argv[2] ?? join(here, '..', 'locales'));
  const { problems, summary } = checkLocales(dir);
  for (const problem of problems) console.error(formatProblem(problem));
  console.log(summary);
  process.exit(problems.length ? 1 : 0);
}

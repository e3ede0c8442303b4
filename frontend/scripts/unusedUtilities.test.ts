import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import postcss from 'postcss';
import { unusedUtilities, usedIn, utilityClasses } from './unusedUtilities';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const utilitiesCss = readFileSync(path.join(root, 'shell/theme/utilities.css'), 'utf8');

const prune = async (css: string) =>
  (await postcss([unusedUtilities(root)]).process(css, { from: undefined })).css;

describe('leaving out unused utility classes', () => {
  it('reads the class names of the utility stylesheet, escapes undone', () => {
    const names = utilityClasses(utilitiesCss);
    expect(names.size).toBeGreaterThan(500);
    for (const name of ['text-muted', 'bg-ink/5', 'sm:text-title', 'border-lineStrong/30'])
      expect(names.has(name)).toBe(true);
  });

  it.each([
    ['className="row text-muted"', 'text-muted', true],
    ["cls('text-ui', x)", 'text-ui', true],
    ['`${a} bg-paper`', 'bg-paper', true],
    ['className="text-muted/40"', 'text-muted', false],
    ['className="sm:text-title"', 'text-title', false],
    ['className="sm:text-title"', 'sm:text-title', true],
    ['className="x-text-muted"', 'text-muted', false],
    ['className="text-muted-strong"', 'text-muted', false],
    ['', 'text-muted', false],
  ])('in %s, %s is used: %s', (text, name, used) => {
    expect(usedIn(text, name)).toBe(used);
  });

  it('keeps every utility a view names and every rule of its own, and drops the rest', async () => {
    const page = [
      '.own-rule { color: red; }',
      '.text-muted { color: var(--muted); }',
      '.bg-ink\\/5 { background: x; }',
      '.text-muted:hover, .bg-ink\\/5 > i { color: blue; }',
      '@media (min-width: 640px) { .sm\\:text-title { font-size: 1px; } }',
      '@media (min-width: 9999px) { .own-wide { color: green; } }',
    ].join('\n');
    const out = await prune(page);
    expect(out).toContain('.own-rule');
    // The views use text-muted; no view uses bg-ink/5 nor sm:text-title.
    expect(out).toContain('.text-muted { color: var(--muted); }');
    expect(out).not.toContain('.bg-ink\\/5 { background');
    expect(out).not.toContain('sm\\:text-title');
    expect(out).not.toContain('min-width: 640px');
    // Selectors that are more than one utility class are left as they are.
    expect(out).toContain('.text-muted:hover, .bg-ink\\/5 > i');
    expect(out).toContain('.own-wide');
  });

  it('leaves far less of the utility stylesheet, and whatever a view names', async () => {
    const out = await prune(utilitiesCss);
    expect(out.length).toBeLessThan(utilitiesCss.length / 4);
    const left = utilityClasses(out);
    expect(left.has('text-muted')).toBe(true);
    expect(left.has('text-ui')).toBe(true);
    expect(left.has('bg-ink/5')).toBe(false);
  });
});

import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, it } from 'vitest';

// The colour tokens are read from the stylesheet itself, so a change of a
// colour that drops text below the WCAG AA ratio fails here before it ships.
const css = readFileSync(join(__dirname, 'tokens.css'), 'utf8');

function block(selector: string): Record<string, string> {
  const start = css.indexOf(`${selector} {`);
  const body = css.slice(start, css.indexOf('}', start));
  const out: Record<string, string> = {};
  for (const m of body.matchAll(/--([\w-]+):\s*(#[0-9a-f]{3,8})\s*;/gi)) out[m[1]] = m[2];
  return out;
}

function rgb(hex: string): number[] {
  let h = hex.slice(1);
  if (h.length === 3) h = [...h].map((c) => c + c).join('');
  return [0, 2, 4].map((i) => parseInt(h.slice(i, i + 2), 16) / 255);
}

function luminance(hex: string): number {
  const [r, g, b] = rgb(hex).map((v) => (v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4));
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

export function contrast(a: string, b: string): number {
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

const light = block(':root');
const dark = { ...light, ...block("html[data-theme='dark']") };

const surfaces = ['paper', 'panel', 'canvas', 'chrome', 'chrome-hover', 'accent-soft'];
const text = ['ink', 'muted', 'faint', 'accent'];
const pairs: [string, string][] = [
  ...text.flatMap((fg) => surfaces.map((bg): [string, string] => [fg, bg])),
  ['on-accent', 'accent'],
  ['on-solid', 'solid'],
  ['danger', 'panel'],
  ['danger', 'danger-soft'],
  ['warn-ink', 'warn-soft'],
];

describe('colour tokens', () => {
  it.each([
    ['light', light],
    ['dark', dark],
  ] as const)('give body text at least 4.5:1 in the %s theme', (_name, tokens) => {
    const low = pairs
      .map(([fg, bg]) => ({ fg, bg, ratio: contrast(tokens[fg], tokens[bg]) }))
      .filter((p) => p.ratio < 4.5)
      .map((p) => `${p.fg} on ${p.bg}: ${p.ratio.toFixed(2)}`);
    expect(low).toEqual([]);
  });

  it('measures known pairs as the WCAG formula does', () => {
    expect(contrast('#000000', '#ffffff')).toBeCloseTo(21, 5);
    expect(contrast('#ffffff', '#80beff')).toBeCloseTo(1.96, 2);
  });
});

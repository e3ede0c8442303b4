import { describe, expect, it } from 'vitest';
import { codePointLength, cutText, ellipsize } from './cut';

const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;

describe('cuts by code points, never inside a character', () => {
  it.each([
    ['plain text', 'abcdef', 3, 'abc'],
    ['an emoji at the cut', 'ab😀cd', 3, 'ab😀'],
    ['an emoji just past the cut', 'ab😀cd', 2, 'ab'],
    ['an emoji with a skin tone is kept whole or left out', 'a👋🏽b', 2, 'a'],
    ['a family emoji is never split', 'x👨‍👩‍👧y', 3, 'x'],
    ['a flag is never split', 'go🇫🇷!', 3, 'go'],
    ['a letter with a combining mark', 'cafe\u0301s', 4, 'caf'],
    ['right-to-left text', 'שלום עולם', 4, 'שלום'],
    ['a text that fits', 'ok😀', 3, 'ok😀'],
    ['nothing', '', 3, ''],
  ])('%s', (_name, text, max, expected) => {
    const cut = cutText(text, max);
    expect(cut).toBe(expected);
    expect(lone.test(cut)).toBe(false);
  });

  it.each([
    ['😀😀😀', 3],
    ['a😀', 2],
    ['\uD83D', 1],
  ])('counts %j as %i code points', (text, n) => expect(codePointLength(text)).toBe(n));

  it('ellipsizes whole characters', () => {
    expect(ellipsize('😀😀😀😀', 3)).toBe('😀😀…');
  });
});

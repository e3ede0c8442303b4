import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { initI18n } from '../i18n';
import { ChipMarkdown, loadMarkdownEngine, parseMarkdownAhead } from './index';
import { parsedAheadCount, parsedAheadLimit } from './markdownEngine';

beforeAll(async () => {
  await initI18n();
  await loadMarkdownEngine();
});

afterEach(cleanup);

const drawn = (text: string) => {
  const { container, unmount } = render(<ChipMarkdown text={text} />);
  const html = container.innerHTML;
  unmount();
  return html;
};

// Texts a reply really holds: Markdown, raw HTML (shown as text), unsafe
// addresses (emptied), chips, footnotes, a table, right-to-left text and a
// hostile length.
const texts = [
  'Answer 3, with **a few words** and a [link](https://example.org/3).',
  'Raw <script>alert(1)</script> and <b>bold</b> stay text.',
  '[bad](javascript:alert(1)) and ![img](https://example.org/x.png)',
  'See [task 12](task:12) and [the file](artifact:out%2Freport.md).',
  'A note[^1].\n\n[^1]: The footnote.',
  '| a | b |\n|---|---|\n| 1 | 2 |',
  'مرحبا **بالعالم** — [رابط](https://example.org/ar)',
  `${'word '.repeat(20000)}**end**`,
];

describe('parsing ahead of the first drawing', () => {
  it('draws every text exactly as without it, and each stored tree is drawn once', () => {
    const plain = texts.map(drawn);
    parseMarkdownAhead(texts);
    expect(parsedAheadCount()).toBe(texts.length);
    // The first drawing takes the stored tree, the second parses again: both
    // draw the same as the text never parsed ahead.
    expect(texts.map(drawn)).toEqual(plain);
    expect(parsedAheadCount()).toBe(0);
    expect(texts.map(drawn)).toEqual(plain);
  });

  it('keeps at most its limit of texts, the newest, and one tree per text', () => {
    const many = Array.from({ length: parsedAheadLimit + 10 }, (_, i) => `Reply *${i}*`);
    parseMarkdownAhead(many);
    parseMarkdownAhead(many.slice(-3));
    expect(parsedAheadCount()).toBe(parsedAheadLimit);
    expect(drawn(many[0])).toBe(drawn(many[0]));
    expect(parsedAheadCount()).toBe(parsedAheadLimit);
    drawn(many[many.length - 1]);
    expect(parsedAheadCount()).toBe(parsedAheadLimit - 1);
    // Whatever is left is drawn away, so the next test starts empty.
    many.forEach(drawn);
    expect(parsedAheadCount()).toBe(0);
  });
});

// Cutting long texts for display. A cut by UTF-16 units can split a
// character outside the first plane (most emoji) into a lone surrogate that
// draws as a box; these count and cut by code points, and never end inside a
// grapheme cluster (an emoji with a skin tone, a family emoji, a flag, a
// letter with combining marks) where the platform can tell.

export function codePointLength(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) i++;
    }
    count++;
  }
  return count;
}

// Characters after a cut that are read to find the cluster it falls in.
const clusterLookahead = 64;

type SegmenterLike = new (
  locale?: string,
  options?: { granularity: 'grapheme' },
) => { segment(text: string): Iterable<{ index: number; segment: string }> };

function graphemeSegmenter(): SegmenterLike | null {
  const intl = Intl as unknown as { Segmenter?: SegmenterLike };
  return typeof intl.Segmenter === 'function' ? intl.Segmenter : null;
}

// The first `max` code points of the text, shortened to the last whole
// grapheme cluster; the text itself when it is no longer.
export function cutText(text: string, max: number): string {
  const limit = Math.max(0, Math.floor(max));
  if (codePointLength(text) <= limit) return text;
  let units = 0;
  let points = 0;
  for (const char of text) {
    if (points === limit) break;
    units += char.length;
    points++;
  }
  const Segmenter = graphemeSegmenter();
  if (!Segmenter) return text.slice(0, units);
  let end = 0;
  const window = text.slice(0, units + clusterLookahead);
  for (const { index, segment } of new Segmenter(undefined, { granularity: 'grapheme' }).segment(
    window,
  )) {
    if (index + segment.length > units) break;
    end = index + segment.length;
  }
  return text.slice(0, end);
}

// The text cut to `max` code points with an ellipsis in place of the rest;
// the mark counts toward the limit.
export function ellipsize(text: string, max: number, mark = '…'): string {
  if (codePointLength(text) <= max) return text;
  return `${cutText(text, Math.max(0, max - codePointLength(mark)))}${mark}`;
}

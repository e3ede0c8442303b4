import { describe, expect, it } from 'vitest';
import { shareUnchanged } from './shareUnchanged';

describe('keeping what a poll answered before', () => {
  it('gives back the previous value when the answer equals it', () => {
    const before = [{ id: 'a', data: { tool: 'x', n: [1, 2] } }, { id: 'b' }];
    const after = JSON.parse(JSON.stringify(before));
    expect(shareUnchanged(before, after)).toBe(before);
  });

  it.each([
    ['one item changed', [{ id: 'a' }, { id: 'b', v: 2 }], [true, false]],
    ['an item added at the end', [{ id: 'a' }, { id: 'b', v: 1 }, { id: 'c' }], [true, true]],
    ['a field removed', [{ id: 'a' }, { id: 'b' }], [true, false]],
  ])('%s: the unchanged items keep their identity', (_name, answer, kept) => {
    const before = [{ id: 'a' }, { id: 'b', v: 1 }];
    const shared = shareUnchanged(before, answer);
    expect(shared).not.toBe(before);
    expect(shared).toEqual(answer);
    expect(kept.map((_k, i) => shared[i] === before[i])).toEqual(kept);
  });

  it('tells apart values that only look alike', () => {
    expect(shareUnchanged([1, '1'], ['1', 1])).toEqual(['1', 1]);
    expect(shareUnchanged({ a: undefined }, {})).toEqual({});
    expect(shareUnchanged(null, { a: 1 })).toEqual({ a: 1 });
    expect(shareUnchanged(Number.NaN, Number.NaN)).toBeNaN();
  });
});

import { describe, expect, it } from 'vitest';
import { nameMaxLength, nameProblem } from './names';

describe('the shared name check', () => {
  it.each([
    ['weekly-digest', null],
    ['تقرير أسبوعي', null],
    ['\u{1F600}'.repeat(nameMaxLength), null],
    ['x'.repeat(nameMaxLength), null],
    ['', 'empty'],
    ['x'.repeat(nameMaxLength + 1), 'long'],
    ['x'.repeat(300), 'long'],
    ['report\u202Egnp.exe', 'hidden'],
    ...['\u200B', '\u200F', '\u202A', '\u2066', '\u2069', '\uFEFF', '\u{E0041}'].map(
      (mark) => [`a${mark}b`, 'hidden'] as const,
    ),
    ['..', 'path'],
    ['a/b', 'path'],
    ['line\nbreak', 'path'],
  ] as const)('%j is %s', (name, problem) => {
    expect(nameProblem(name)).toBe(problem);
  });
});

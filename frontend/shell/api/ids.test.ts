import { describe, expect, it } from 'vitest';
import { checkId, InvalidIdError, pathSegment, queryString } from './ids';

describe('ids in paths', () => {
  it.each([
    ['', 'empty'],
    ['.', 'not a valid id'],
    ['..', 'not a valid id'],
    ['../../v1/remote/arm?', 'not allowed'],
    ['a/b', 'not allowed'],
    ['a?b', 'not allowed'],
    ['a#b', 'not allowed'],
    ['tab\there', 'not allowed'],
    ['line\nbreak', 'not allowed'],
    ['nul\u0000', 'not allowed'],
    ['del\u007f', 'not allowed'],
    ['c1\u0085', 'not allowed'],
  ])('refuses %j', (id, words) => {
    expect(() => checkId(id, 'session id')).toThrow(InvalidIdError);
    expect(() => checkId(id, 'session id')).toThrow(words);
  });

  it.each([null, undefined, {}, NaN])('refuses the non-text %j', (value) => {
    expect(() => checkId(value, 'machine id')).toThrow(
      'The machine id is missing or is not a text.',
    );
  });

  it.each([
    ['abc123', 'abc123'],
    ['with space', 'with%20space'],
    ['ünïcødé ✓', '%C3%BCn%C3%AFc%C3%B8d%C3%A9%20%E2%9C%93'],
    ['a.b', 'a.b'],
    ['...', '...'],
    ['%2e%2e', '%252e%252e'],
    ['50%', '50%25'],
    ['back\\slash', 'back%5Cslash'],
    [42, '42'],
  ])('encodes the good id %j as one segment', (id, encoded) => {
    expect(pathSegment(id, 'id')).toBe(encoded);
  });

  it('builds a query of the given entries only, in order', () => {
    expect(queryString([])).toBe('');
    expect(
      queryString([
        ['a', undefined],
        ['b', ''],
        ['c', null],
      ]),
    ).toBe('');
    expect(
      queryString([
        ['limit', 150],
        ['tool', 'a b&c'],
        ['x', false],
      ]),
    ).toBe('?limit=150&tool=a%20b%26c&x=false');
  });
});

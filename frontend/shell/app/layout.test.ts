import { beforeEach, describe, expect, it } from 'vitest';
import {
  navCollapsedKey,
  railHiddenKey,
  readNavCollapsed,
  readRailHidden,
  titleBarVariant,
  writeNavCollapsed,
  writeRailHidden,
} from './layout';

beforeEach(() => window.localStorage.clear());

describe('the stored layout', () => {
  it.each([
    [null, false],
    ['1', true],
    ['0', false],
    ['yes', false],
  ])('the sidebar with %j stored is collapsed: %s', (stored, collapsed) => {
    if (stored !== null) window.localStorage.setItem(navCollapsedKey, stored);
    expect(readNavCollapsed()).toBe(collapsed);
  });

  it.each([
    [null, true],
    ['0', false],
    ['1', true],
    ['anything', true],
  ])('the rail with %j stored is hidden: %s', (stored, hidden) => {
    if (stored !== null) window.localStorage.setItem(railHiddenKey, stored);
    expect(readRailHidden()).toBe(hidden);
  });

  it('writes "1" and "0"', () => {
    writeNavCollapsed(true);
    writeRailHidden(false);
    expect([
      window.localStorage.getItem(navCollapsedKey),
      window.localStorage.getItem(railHiddenKey),
    ]).toEqual(['1', '0']);
  });
});

describe('the title bar', () => {
  it.each([
    [
      'the shell on Linux',
      { shell: true, macos: false, osMajor: 0, search: '' },
      [false, false, false],
    ],
    [
      'the shell on macOS 15',
      { shell: true, macos: true, osMajor: 15, search: '' },
      [true, false, false],
    ],
    [
      'the shell on macOS 26',
      { shell: true, macos: true, osMajor: 26, search: '' },
      [true, true, false],
    ],
    [
      'the flag "native"',
      { shell: false, macos: false, osMajor: 0, search: '?native' },
      [true, false, false],
    ],
    [
      'a browser with "overlay"',
      { shell: false, macos: false, osMajor: 0, search: '?overlay' },
      [true, false, true],
    ],
    [
      'a browser with "overlay=26"',
      { shell: false, macos: false, osMajor: 0, search: '?overlay=26' },
      [true, true, true],
    ],
    [
      'the shell ignoring "overlay"',
      { shell: true, macos: false, osMajor: 0, search: '?overlay' },
      [false, false, false],
    ],
  ])(
    'in %s is overlay, macOS 26, imitation buttons: %j',
    (_, input, [overlay, macos26, buttons]) => {
      expect(titleBarVariant(input)).toEqual({ overlay, macos26, imitationButtons: buttons });
    },
  );
});

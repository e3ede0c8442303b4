// @vitest-environment node
// The answers to opening a folder, as the folder views read them.
import { describe, expect, it } from 'vitest';
import type { ApiAnswer } from '../shell/api';
import { openedFolder } from './openedFolder';

describe('openedFolder', () => {
  it.each([
    [
      { ok: true, path: '/w', git_branch: 'main' },
      { path: '/w', branch: 'main' },
    ],
    [
      { ok: true, path: '/w', git_branch: null },
      { path: '/w', branch: null },
    ],
    [
      { ok: true, path: '/w' },
      { path: '/w', branch: null },
    ],
    // An answer that says yes without a folder is a refusal without a reason.
    [{ ok: true }, { path: null, error: '' }],
    [
      { ok: 'true', path: '/w' },
      { path: null, error: '' },
    ],
    [
      { ok: false, error: 'The folder does not exist.' },
      { path: null, error: 'The folder does not exist.' },
    ],
    [
      { ok: false, error: 42 },
      { path: null, error: '' },
    ],
    [{ ok: false }, { path: null, error: '' }],
  ])('%j', (answer, expected) => {
    expect(openedFolder(answer as ApiAnswer)).toEqual(expected);
  });
});

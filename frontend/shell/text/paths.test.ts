import { describe, expect, it } from 'vitest';
import { baseName } from './paths';

describe('baseName', () => {
  it.each([
    ['C:\\Users\\ana\\Projects\\', 'Projects'],
    ['C:\\work\\site\\', 'site'],
    ['/home/ana/report.md', 'report.md'],
    ['/home/me/app', 'app'],
    ['/home/me/project/', 'project'],
    ['/', '/'],
    ['///', '///'],
    ['', ''],
    ['name', 'name'],
  ])('baseName(%j) is %j', (path, expected) => {
    expect(baseName(path)).toBe(expected);
  });
});

import { describe, expect, it } from 'vitest';
import { tableForPlatform } from './computerName';
import { loadTranslationTable } from './tables';

describe('the name of this computer', () => {
  it.each([
    ['macos', 'This Mac', 'Manage on This Mac ›', '⌂ This Mac'],
    ['linux', 'This computer', 'Manage on this computer ›', '⌂ This computer'],
    ['windows', 'This computer', 'Manage on this computer ›', '⌂ This computer'],
  ])('on %s', async (platform, name, manage, option) => {
    const table = tableForPlatform(await loadTranslationTable('en'), platform) as Record<
      string,
      Record<string, unknown>
    >;
    expect(table.onmachine.this_mac).toBe(name);
    expect(table.machines.this_mac).toBe(name);
    expect(table.connglance.this_mac).toBe(name);
    expect(table.connglance.manage_on_this_mac).toBe(manage);
    expect(table.settingsx.this_mac_option).toBe(option);
  });

  it('is neutral in every language away from macOS and leaves the loaded table as it was', async () => {
    for (const code of ['zh', 'es', 'de', 'fr', 'ar'] as const) {
      const loaded = await loadTranslationTable(code);
      const table = tableForPlatform(loaded, 'linux') as Record<string, Record<string, unknown>>;
      expect(table.machines.this_mac).toBe(table.onmachine.this_computer);
      expect(table.machines.this_mac).not.toMatch(/Mac/);
      expect((loaded as Record<string, Record<string, unknown>>).machines.this_mac).toMatch(/Mac/);
    }
  });
});

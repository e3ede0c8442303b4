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

  // Texts shown only on macOS, chosen by the view from the platform.
  const macOnly = new Set(['settingsx.sandbox.os_done_intro_mac', 'settingsx.sandbox.not_on_mac']);
  const texts = (node: unknown, path: string): [string, string][] =>
    typeof node === 'string'
      ? [[path, node]]
      : Object.entries(node as Record<string, unknown>).flatMap(([key, value]) =>
          texts(value, path ? `${path}.${key}` : key),
        );

  it.each(['en', 'zh', 'es', 'de', 'fr', 'ar'] as const)(
    'names no Mac in any sentence away from macOS, and keeps them on macOS (%s)',
    async (code) => {
      const loaded = await loadTranslationTable(code);
      const namespaces = ['machines', 'connglance', 'onmachine', 'settingsx'];
      for (const platform of ['linux', 'windows']) {
        const table = tableForPlatform(loaded, platform) as Record<string, unknown>;
        const named = namespaces
          .flatMap((ns) => texts(table[ns], ns))
          .filter(([path, text]) => /\bMac\b/.test(text) && !macOnly.has(path));
        expect(named).toEqual([]);
      }
      const mac = tableForPlatform(loaded, 'macos') as Record<string, Record<string, unknown>>;
      const add = mac.machines.add as Record<string, string>;
      expect(add.step_reach).toMatch(/Mac/);
      expect(
        Object.keys(add).filter((key) => key.startsWith('provisioned_')).length,
      ).toBeGreaterThan(0);
      for (const [key, text] of Object.entries(add))
        if (key.startsWith('provisioned_')) expect(text).toMatch(/Mac/);
    },
  );
});

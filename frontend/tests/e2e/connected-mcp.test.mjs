// Custom MCP servers in Debian's chromium against the stand-in: one added by
// its address and tested, its tools narrowed and kept, two more pasted as a
// JSON block, and the first one removed again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let get;

before(async () => {
  ({ h, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const serverOf = async (name) =>
  (await get('/v1/mcp')).servers.find((s) => s.name === name) ?? null;

describe('custom MCP servers', () => {
  test('add by address, keep a narrower tool set, paste a block, remove', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await page.getByTestId('settings-page').waitFor();

    await page.getByRole('button', { name: '+ Add custom MCP server' }).click();
    let dialog = page.getByRole('dialog', { name: 'Add custom MCP server' });
    await dialog.getByPlaceholder('https://example.com/mcp').fill('https://mcp.notes.example/mcp');
    assert.equal(
      await dialog.getByPlaceholder('Name (shown in the connectors list)').inputValue(),
      'notes',
    );
    await dialog.getByRole('button', { name: 'Add & test' }).click();
    await dialog.waitFor({ state: 'detached' });

    // The page of the new server: tested, ready, and its tools loaded.
    await page.getByRole('heading', { name: 'notes' }).waitFor();
    await page.getByText('● Ready').waitFor();
    await page.getByRole('checkbox', { name: 'delete_note' }).click();
    await page.getByRole('button', { name: 'Keep these tools' }).click();
    await until(
      async () => Array.isArray((await serverOf('notes'))?.config?.include_tools),
      'the kept tools',
    );
    const kept = (await serverOf('notes')).config;
    assert.deepEqual(kept.include_tools, ['search_notes', 'read_note']);
    assert.deepEqual(kept.exclude_tools, ['delete_note']);
    await page.getByText('2 of 3 enabled').waitFor();
    await page.getByRole('button', { name: '‹ Connectors' }).click();

    // Two command servers pasted at once; the list stays.
    await page.getByRole('button', { name: '+ Add custom MCP server' }).click();
    dialog = page.getByRole('dialog', { name: 'Add custom MCP server' });
    await dialog.getByRole('tab', { name: 'JSON' }).click();
    await dialog.getByRole('textbox').fill(
      JSON.stringify({
        mcpServers: {
          fs: { command: 'npx', args: ['-y', 'fs-server', '/tmp'] },
          git: { command: 'uvx', args: ['git-server'] },
        },
      }),
    );
    await dialog.getByRole('button', { name: 'Add', exact: true }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('Custom · MCP · 3').waitFor();
    assert.equal((await serverOf('fs')).status, 'stopped');
    await page.locator('[data-mcp="fs"]').getByText('● Not tested').waitFor();

    // Removing the first server leads back to the list without it.
    await page.locator('[data-mcp="notes"]').click();
    await page.getByRole('button', { name: 'Remove server' }).click();
    await page.getByText('Custom · MCP · 2').waitFor();
    assert.equal(await serverOf('notes'), null);
    assert.deepEqual(h.errors, []);
  });
});

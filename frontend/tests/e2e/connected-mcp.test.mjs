// Custom MCP servers in Debian's chromium against the stand-in: one added by
// its address and tested, its tools narrowed and kept, two command servers
// pasted as a JSON block and allowed to run after review, one kept off, and
// the first one removed again.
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

    // Two command servers pasted at once: the tab opens empty, both are
    // stored switched off and shown with what they run, and they run only
    // once the user allows it.
    await page.getByRole('button', { name: '+ Add custom MCP server' }).click();
    dialog = page.getByRole('dialog', { name: 'Add custom MCP server' });
    await dialog.getByRole('tab', { name: 'JSON' }).click();
    assert.equal(await dialog.getByRole('textbox').inputValue(), '');
    await dialog.getByRole('button', { name: 'Add', exact: true }).click();
    await dialog.getByRole('alert').waitFor();
    assert.equal((await get('/v1/mcp')).servers.length, 1);
    await dialog.getByRole('textbox').fill(
      JSON.stringify({
        mcpServers: {
          fs: {
            command: 'npx',
            args: ['-y', '@modelcontextprotocol/server-filesystem', '/tmp'],
            env: { FS_TOKEN: 'tok-hidden-value' },
          },
          git: { command: 'uvx', args: ['mcp-server-git'] },
        },
      }),
    );
    await dialog.getByRole('button', { name: 'Add', exact: true }).click();
    const review = dialog.getByTestId('mcp-review');
    await review.waitFor();
    const fsLaunch = review.locator('[data-mcp-review="fs"]');
    await fsLaunch.getByText('@modelcontextprotocol/server-filesystem', { exact: true }).waitFor();
    assert.match(await fsLaunch.innerText(), /FS_TOKEN=••••••/);
    assert.doesNotMatch(await review.innerText(), /tok-hidden-value/);
    assert.equal((await serverOf('fs')).enabled, false);
    assert.equal((await serverOf('git')).enabled, false);
    await review.getByRole('button', { name: 'Allow to run' }).click();
    await dialog.waitFor({ state: 'detached' });
    await until(async () => (await serverOf('git'))?.enabled === true, 'git switched on');
    assert.equal((await serverOf('fs')).enabled, true);
    await page.getByText('Custom · MCP · 3').waitFor();
    assert.equal((await serverOf('fs')).status, 'stopped');
    await page.locator('[data-mcp="fs"]').getByText('● Not tested').waitFor();

    // A pasted command server kept off stays off, and its page shows what
    // it would run.
    await page.getByRole('button', { name: '+ Add custom MCP server' }).click();
    dialog = page.getByRole('dialog', { name: 'Add custom MCP server' });
    await dialog.getByRole('tab', { name: 'JSON' }).click();
    await dialog
      .getByRole('textbox')
      .fill(
        JSON.stringify({
          servers: {
            everything: { command: 'npx', args: ['-y', '@modelcontextprotocol/server-everything'] },
          },
        }),
      );
    await dialog.getByRole('button', { name: 'Add', exact: true }).click();
    await dialog.getByRole('button', { name: 'Keep switched off' }).click();
    await page.getByRole('heading', { name: 'everything' }).waitFor();
    await page.getByText('● Off').waitFor();
    await page
      .getByTestId('mcp-launch')
      .getByText('@modelcontextprotocol/server-everything')
      .waitFor();
    assert.equal((await serverOf('everything')).enabled, false);
    await page.getByRole('button', { name: 'Remove server' }).click();
    await page.getByText('Custom · MCP · 3').waitFor();

    // Removing the first server leads back to the list without it.
    await page.locator('[data-mcp="notes"]').click();
    await page.getByRole('button', { name: 'Remove server' }).click();
    await page.getByText('Custom · MCP · 2').waitFor();
    assert.equal(await serverOf('notes'), null);
    assert.deepEqual(h.errors, []);
  });
});

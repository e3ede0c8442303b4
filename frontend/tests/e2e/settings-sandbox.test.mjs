// The sandbox and web search settings in Debian's chromium against the
// stand-in: OpenShell set up through its dialog and chosen, sites ticked and
// typed, a command-line login added, and a search service that needs a key
// chosen once its key is saved. The stand-in's state is read after each save.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startOnboardedApp, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await control('sandbox', { platform: 'linux' });
});
after(async () => {
  await h?.close();
});

// Waits until the stand-in's answer at `path` satisfies `check`.
async function until(path, check) {
  for (let i = 0; i < 80; i++) {
    const value = await get(path);
    if (check(value)) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`${path} never reached the expected state`);
}

describe('sandbox and web search settings', () => {
  test('OpenShell set up and chosen, sites and a login allowed', async () => {
    const { page } = h;
    await page.goto(`${h.site.origin}/#/settings/general`);
    await waitForBooted(page);
    await page.getByRole('button', { name: 'Privacy & permissions' }).click();
    const view = page.getByTestId('sandbox-settings');
    await view.getByRole('heading', { name: 'Sandbox' }).waitFor();
    // Linux: neither the macOS nor the Windows type is listed.
    await view.getByRole('switch', { name: 'Run agents in a sandbox' }).click();
    assert.equal(await view.getByText('Windows sandbox').count(), 0);
    assert.equal(await view.getByText('macOS sandbox').count(), 0);
    assert.ok(await view.getByRole('radio', { name: /OpenShell/ }).isDisabled());

    await view.getByRole('button', { name: 'Set up' }).click();
    const dialog = page.getByRole('dialog', { name: 'Set up OpenShell' });
    await dialog.getByRole('button', { name: 'Set up' }).click();
    await page.getByRole('dialog', { name: 'OpenShell is ready' }).waitFor({ timeout: 15000 });
    await page.getByRole('button', { name: 'Done' }).click();
    // The choice shows once the server has taken it: click, then await it.
    await view.getByRole('radio', { name: /OpenShell/ }).click();
    await until('/v1/settings/sandbox', (c) => c.provider === 'openshell');
    await view.getByRole('radio', { name: /OpenShell/, checked: true }).waitFor();
    await view.getByText('Saved in ~/.config/quillmarsh/sandbox.toml').waitFor();
    // No tool folders on Linux.
    assert.equal(await view.getByTestId('sandbox-tools').count(), 0);

    await view.getByRole('button', { name: 'Choose sites…' }).click();
    const sites = page.getByRole('dialog', { name: 'Allowed sites' });
    await sites.getByRole('checkbox', { name: 'Code hosting' }).check();
    const input = sites.getByRole('textbox');
    await input.fill('not a site');
    await input.press('Enter');
    await sites.getByText('That is not a site name.', { exact: false }).waitFor();
    await input.fill('https://API.Acme.dev:8443/v1');
    await sites.getByRole('button', { name: 'Add' }).click();
    await sites.getByText('3 allowed').waitFor();
    await sites.getByRole('button', { name: 'Save' }).click();
    await sites.waitFor({ state: 'detached' });
    const saved = await until('/v1/settings/sandbox', (c) => c.network_hosts.length === 3);
    assert.deepEqual(saved.network_hosts, [
      'github.com:443',
      'gitlab.com:443',
      'api.acme.dev:8443',
    ]);
    await view.getByText('github.com, gitlab.com and api.acme.dev:8443.').waitFor();

    await view.getByRole('button', { name: /Explicit config and keys/ }).click();
    await view.getByRole('button', { name: 'Add…' }).click();
    await page.getByRole('menuitem', { name: /A CLI's login/ }).click();
    const picker = page.getByRole('dialog', { name: "Add a CLI's login" });
    await picker.locator('[data-preset="gh"]').getByRole('button', { name: 'Add' }).click();
    await until('/v1/settings/sandbox', (c) => c.credentials.some((e) => e.name === 'gh'));
    await picker.locator('[data-preset="gh"]').waitFor({ state: 'detached' });
    await picker.getByRole('button', { name: 'Done' }).click();
    await view.getByText('GitHub CLI. Copies are deleted when the session ends.').waitFor();
    assert.deepEqual(h.errors, []);
  });

  test('a search service that needs a key is chosen once its key is saved', async () => {
    const { page } = h;
    await page
      .getByRole('button', { name: 'Advanced +' })
      .click()
      .catch(() => undefined);
    await page.getByRole('button', { name: 'Web & tools' }).click();
    const view = page.getByTestId('web-and-tools-settings');
    const brave = view.locator('[data-provider="brave"]');
    await brave.getByText('Brave Search').waitFor();
    assert.ok(await brave.getByRole('radio').isDisabled());
    await brave.getByRole('button', { name: 'Add key' }).click();
    const key = brave.getByPlaceholder('Brave Search API key');
    await key.fill('bad-key-0001');
    await key.press('Enter');
    await brave.getByText('The test search with this key failed at Brave Search.').waitFor();
    await key.fill('a-good-key-0001');
    await brave.getByRole('button', { name: 'Test and save' }).click();
    await brave.getByText('Key saved').waitFor();
    // The choice shows once the server has taken it, so the radio is
    // clicked and the outcome awaited rather than checked on the spot.
    await brave.getByRole('radio').click();
    await until('/v1/web-search', (w) => w.provider === 'brave');
    await brave.getByText('In use').waitFor();
    assert.deepEqual(h.errors, []);
  });
});

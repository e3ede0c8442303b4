// The fernwicks of the settings in Debian's chromium against the stand-in:
// one installed from a repository address, reviewed and enabled, then its
// page with a screenshot, a default connection switched on, shown in the
// picker, made the default and deleted.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, standinControl, standinGet, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;

// A one-pixel PNG.
const pixel =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

before(async () => {
  const harness = await import('./harness.mjs');
  h = await harness.startE2E();
  control = standinControl(h);
  get = standinGet(h);
  await control('onboarded', { value: true });
  await control('personas', {
    personas: [
      { id: 'trelvin', name: 'Dazaze', enabled: true, default: true, builtin: true, models: [] },
      {
        id: 'scout',
        name: 'Scout',
        tagline: 'Finds what changed',
        description: 'Reads your **mail** and summarises it.',
        enabled: true,
        surfaced: false,
        group: 'engineering',
        models: [],
        tools: ['read_file', 'search'],
        recommends: [{ kind: 'connector', ref: 'gmail', tier: 'core', reason: 'Reads mail' }],
        default_connections: [{ connector: 'gmail', enabled: false }],
        media: ['one.png'],
      },
    ],
    media: { scout: { 'one.png': pixel } },
  });
  await control('access', { connectors: [{ name: 'gmail', connected: true }] });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const personaOf = async (id) =>
  (await get('/v1/personas')).personas.find((p) => p.id === id) ?? null;

describe('fernwicks in the settings', () => {
  test('install from a repository, review and enable, then configure it on its page', async () => {
    const page = h.page;
    await page.goto(h.site.origin + '/');
    await waitForBooted(page);
    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-page').waitFor();
    await page.getByRole('button', { name: /^Advanced/ }).click();
    await page.getByRole('button', { name: 'Specialists' }).click();
    await page.getByText('Manage your fernwicks and add new ones.').waitFor();
    await page.getByRole('heading', { name: 'Engineering' }).waitFor();

    await page.getByRole('button', { name: /Install a fernwick/ }).click();
    await page.getByRole('textbox', { name: 'GitHub URL' }).fill('https://github.com/team/triage');
    await page.getByRole('textbox', { name: 'GitHub URL' }).press('Enter');
    await page.getByText('Installed 1 fernwick — review and enable below.').waitFor();
    const consent = page.locator('[data-consent="triage"]');
    assert.match(await consent.innerText(), /Can read files and create & edit files/);
    await consent.getByRole('button', { name: 'Enable this fernwick' }).click();
    await consent.getByText("✓ Enabled — it's in your fernwick picker.").waitFor();
    assert.deepEqual(
      [(await personaOf('triage')).enabled, (await personaOf('triage')).surfaced],
      [true, true],
    );

    await page.getByRole('button', { name: 'Configure Scout' }).click();
    const detail = page.getByTestId('persona-detail');
    await detail.getByRole('heading', { name: 'Scout Fernwick' }).waitFor();
    await detail.getByRole('img', { name: 'Scout screenshot 1' }).waitFor();
    assert.equal(
      await detail
        .getByRole('img', { name: 'Scout screenshot 1' })
        .evaluate((img) => img.naturalWidth),
      1,
    );
    const gmail = detail.locator('[data-row="connector:gmail"]');
    await gmail.getByText('● Ready').waitFor();
    await gmail.getByRole('switch', { name: 'On by default for new sessions' }).click();
    await gmail.locator('[role="switch"][aria-checked="true"]').waitFor();
    assert.deepEqual((await personaOf('scout')).default_connections, [
      { connector: 'gmail', enabled: true, connected: true },
    ]);

    await detail.getByRole('checkbox', { name: 'Show in picker' }).check();
    await detail.getByRole('button', { name: 'Make default' }).click();
    await detail.getByRole('button', { name: 'Default for new sessions' }).waitFor();
    const scout = await personaOf('scout');
    assert.deepEqual([scout.surfaced, scout.default], [true, true]);
    assert.equal((await personaOf('trelvin')).default, false);

    await page.getByRole('button', { name: 'Back' }).click();
    await page.getByRole('button', { name: /Configure Triage/ }).click();
    await detail.getByRole('heading', { name: 'Triage Fernwick' }).waitFor();
    await detail.getByRole('button', { name: 'Delete…' }).click();
    await detail.getByRole('button', { name: 'Delete', exact: true }).click();
    await page.getByText('Manage your fernwicks and add new ones.').waitFor();
    assert.equal(await personaOf('triage'), null);
  });
});

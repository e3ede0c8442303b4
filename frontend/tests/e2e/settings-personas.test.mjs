// The fernwicks of the settings in Debian's chromium against the stand-in:
// one with an open conversation switched off after the warning,
// one installed from a repository address, reviewed and enabled, then its
// page with a screenshot, a default connection switched on, shown in the
// picker, made the default and deleted.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;

// A one-pixel PNG.
const pixel =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==';

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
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
  await control('personas', {
    personas: [
      ...(await get('/v1/personas')).personas,
      { id: 'helper', name: 'Helper', tagline: 'Lends a hand', enabled: true, models: [] },
    ],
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
  test('switch one off, install one from a repository, review and enable it, then configure and delete on their pages', async () => {
    const page = h.page;
    await page.goto(h.site.origin + '/');
    await waitForBooted(page);
    // Seeded once the page has started, so the page does not open it as the
    // last conversation; the tab reads the sessions when it opens.
    await control('sessions', { sessions: [{ session_id: 'h1', agent: 'helper' }] });
    await page.keyboard.press('Control+,');
    await page.getByTestId('settings-page').waitFor();
    await page.getByRole('button', { name: /^Advanced/ }).click();
    await page.getByRole('button', { name: 'Specialists' }).click();
    await page.getByText('Manage your fernwicks and add new ones.').waitFor();
    await page.getByRole('heading', { name: 'Engineering' }).waitFor();

    // Switching off a fernwick with an open conversation asks first.
    const helper = page.locator('[data-persona="helper"]');
    await helper.getByRole('switch', { name: 'Disable this fernwick' }).click();
    await helper.getByText('Disabling archives 1 open conversation.', { exact: false }).waitFor();
    await helper.getByRole('button', { name: 'Disable', exact: true }).click();
    await helper.getByRole('switch', { name: 'Enable this fernwick' }).waitFor();
    const archived = (await get('/v1/sessions')).sessions.find((s) => s.session_id === 'h1');
    assert.equal(archived.archived, true);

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
    const shot = detail.getByRole('img', { name: 'Scout screenshot 1' });
    await shot.waitFor();
    // The frame is drawn before its picture has loaded.
    await until(() => shot.evaluate((img) => img.complete), 'the screenshot');
    assert.equal(await shot.evaluate((img) => img.naturalWidth), 1);
    const gmail = detail.locator('[data-row="connector:gmail"]');
    await gmail.getByText('● Ready').waitFor();
    await gmail.getByRole('switch', { name: 'On by default for new sessions' }).click();
    await gmail.locator('[role="switch"][aria-checked="true"]').waitFor();
    await until(
      async () =>
        JSON.stringify((await personaOf('scout')).default_connections) ===
        JSON.stringify([{ connector: 'gmail', enabled: true, connected: true }]),
      'the default connection',
    );

    await detail.getByRole('checkbox', { name: 'Show in picker' }).click();
    await until(async () => (await personaOf('scout')).surfaced === true, 'shown in the picker');
    await detail.getByRole('button', { name: 'Make default' }).click();
    await detail.getByRole('button', { name: 'Default for new sessions' }).waitFor();
    await until(async () => (await personaOf('scout')).default === true, 'the new default');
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

// The connected apps tab in Debian's chromium against the stand-in: an app
// connected through its form (a refused key first), a tool switched off on
// its page, a parked message of a messaging bot answered, an account made
// the default, and the app disconnected again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await control('access', {
    connectors: [
      {
        name: 'linear',
        title: 'Linear',
        blurb: 'Product analytics',
        available: true,
        connected: false,
        fields: [
          { key: 'api_key', label: 'API key', secret: true, required: true },
          { key: 'host', label: 'Host' },
        ],
        instructions: ['Open your project settings', 'Create a personal API key'],
        tools: [
          { name: 'query', label: 'Run a query', kind: 'read', enabled: true },
          { name: 'annotate', label: 'Add an annotation', kind: 'write', enabled: true },
        ],
      },
      {
        name: 'telegram',
        title: 'Telegram',
        connected: true,
        two_way: true,
        allowed_users: ['u1'],
        allowed_user_names: { u1: 'Mary Ann Lee' },
        unauthorized: [
          { id: 'm1', user_id: 'u7', user_name: 'Robin Hale', chat_name: 'Ops', text: 'hello bot' },
        ],
      },
      {
        name: 'attio',
        title: 'Attio',
        connected: true,
        accounts: [
          { account_id: 'w1', name: 'Work', default: true },
          { account_id: 'w2', name: 'Side project' },
        ],
      },
    ],
  });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const appOf = async (name) =>
  (await get('/v1/connectors')).connectors.find((c) => c.name === name) ?? null;

describe('connected apps', () => {
  test('connect, switch a tool, answer a parked message, pick a default account, disconnect', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await page.getByTestId('settings-page').waitFor();
    await page.getByText('Connected · 2').waitFor();

    // The row's pill opens the dialog and leaves the list in place.
    const row = page.locator('[data-connector="linear"]');
    await row.getByRole('button', { name: 'Connect' }).click();
    const dialog = page.getByRole('dialog', { name: 'Connect Linear' });
    await dialog.waitFor();
    await dialog.getByText('Create a personal API key').waitFor();
    await dialog.getByRole('button', { name: 'Connect' }).click();
    await dialog.getByText('API key is required.').waitFor();
    const key = dialog.getByLabel('API key');
    assert.equal(await key.getAttribute('type'), 'password');
    await key.fill('lin-very-secret');
    await dialog.getByRole('button', { name: 'Connect' }).click();
    await dialog.waitFor({ state: 'detached' });
    await page.getByText('Connected · 3').waitFor();
    assert.equal((await appOf('linear')).connected, true);
    assert.ok(!(await page.content()).includes('lin-very-secret'));

    // The generic page: the write tool switched off reaches the server.
    await page.locator('[data-connector="linear"]').click();
    await page.getByText('Tools exposed to Tavrel Dazaze').waitFor();
    // The box follows the record, so it turns off once the refresh after
    // the switch brings the server's answer.
    const box = page.getByRole('checkbox', { name: /Add an annotation/ });
    await box.click();
    await until(
      async () =>
        (await appOf('linear')).tools.find((t) => t.name === 'annotate').enabled === false,
      'the tool switch',
    );
    await until(async () => !(await box.isChecked()), 'the box to follow');
    await page.getByRole('button', { name: '‹ Connectors' }).click();

    // The messaging bot: allow the parked sender and deliver the message.
    await page.locator('[data-connector="telegram"]').click();
    await page.getByText("Messages from senders you haven't allowed · 1").waitFor();
    await page.getByText('Allowed to approve').waitFor();
    await page.getByRole('button', { name: 'Allow & deliver' }).click();
    await page.getByTitle('ID: u7').waitFor();
    await until(
      async () => (await appOf('telegram')).allowed_users.join() === 'u1,u7',
      'the allowed sender',
    );
    await page.getByText('hello bot').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: '‹ Connectors' }).click();

    // The accounts page of an account-based app.
    await page.locator('[data-connector="attio"]').click();
    await page.getByText('2 accounts').waitFor();
    await page.getByRole('button', { name: 'Make default' }).click();
    await until(
      async () => (await appOf('attio')).accounts.find((a) => a.account_id === 'w2').default,
      'the default account',
    );
    await page
      .locator('[data-account="w1"]')
      .getByRole('button', { name: 'Make default' })
      .waitFor();
    await page.getByRole('button', { name: '‹ Connectors' }).click();

    // Disconnect brings Linear back to the available list.
    await page.locator('[data-connector="linear"]').click();
    await page.getByRole('button', { name: 'Disconnect' }).click();
    await page.getByText('Connected · 2').waitFor();
    await page
      .locator('[data-connector="linear"]')
      .getByRole('button', { name: 'Connect' })
      .waitFor();
    assert.deepEqual(h.errors, []);
  });
});

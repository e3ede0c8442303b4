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
  test('filled accent buttons keep their text readable (4.5:1) in both themes', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await page.getByRole('button', { name: '+ Add custom MCP server' }).click();
    const dialog = page.getByRole('dialog', { name: 'Add custom MCP server' });
    await dialog.getByRole('button', { name: 'Add & test' }).waitFor();
    const ratios = {};
    for (const theme of ['light', 'dark']) {
      ratios[theme] = await page.evaluate((mode) => {
        document.documentElement.setAttribute('data-theme', mode);
        const channel = (c) => {
          const v = c / 255;
          return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
        };
        const luminance = (css) => {
          const [r, g, b] = css.match(/[\d.]+/g).map(Number);
          return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
        };
        return [...document.querySelectorAll('.conn-pill-accent')].map((button) => {
          const style = getComputedStyle(button);
          const [hi, lo] = [luminance(style.color), luminance(style.backgroundColor)].sort(
            (a, b) => b - a,
          );
          return (hi + 0.05) / (lo + 0.05);
        });
      }, theme);
    }
    for (const theme of ['light', 'dark']) {
      assert.ok(ratios[theme].length > 0, `accent buttons in the ${theme} theme`);
      for (const ratio of ratios[theme]) assert.ok(ratio >= 4.5, `${theme}: ${ratio.toFixed(2)}:1`);
    }
    await page.keyboard.press('Escape');
  });
});

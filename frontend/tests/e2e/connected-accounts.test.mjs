// The Gmail and HubSpot pages in Debian's chromium against the stand-in: a
// sender filter typed and saved, a mailbox made the default, quick edits
// during slow saves and a refused save that keeps what was typed, a portal
// disconnected and a hidden field removed, each shown again by the next
// refresh of the page.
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
        name: 'gmail',
        title: 'Gmail',
        connected: true,
        accounts: [{ email: 'me@example.org', default: true }, { email: 'work@example.org' }],
        filters: { senders: [], labels: [] },
      },
      {
        name: 'hubspot',
        title: 'HubSpot',
        connected: true,
        portals: [
          { hub_id: 11, name: 'Main', default: true, access: 'write', managed: true },
          { hub_id: 22, name: 'Sandbox portal', sandbox: true },
        ],
        hidden_fields: ['salary'],
      },
    ],
  });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const record = async (name) =>
  (await get('/v1/connectors')).connectors.find((c) => c.name === name) ?? null;

describe('account pages', () => {
  test('Gmail: a sender filter and a new default mailbox', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await page.locator('[data-connector="gmail"]').click();
    await page.getByText('Never show agents').waitFor();
    const senders = page.getByRole('textbox', { name: 'Senders' });
    await senders.fill('  @news.example ');
    await senders.press('Enter');
    await page.getByText('@news.example').waitFor();
    await until(
      async () => (await record('gmail')).filters.senders.join() === '@news.example',
      'the saved sender filter',
    );
    await page
      .locator('[data-account="work@example.org"]')
      .getByRole('button', { name: 'Make default' })
      .click();
    await until(
      async () => (await record('gmail')).accounts[1].default === true,
      'the new default',
    );
    await page
      .locator('[data-account="me@example.org"]')
      .getByRole('button', { name: 'Make default' })
      .waitFor();
  });

  test('Gmail: two quick edits during a slow save, then a failing save, keep exactly what was typed', async () => {
    const page = h.page;
    const route = 'PATCH /v1/connectors/gmail/filters';
    const chips = () =>
      page
        .locator('.gp-list-row', { hasText: 'Senders' })
        .locator('.gp-chip > span:first-child')
        .allInnerTexts();
    // Each save takes longer than the page's refresh, so polls with the old
    // record arrive while the edits are in flight.
    await control('connector-faults', { route, delay_ms: 700 });
    const senders = page.getByRole('textbox', { name: 'Senders' });
    await senders.fill('a@quick.example');
    await senders.press('Enter');
    await page.getByRole('button', { name: 'Remove @news.example' }).click();
    await senders.fill('b@quick.example');
    await senders.press('Enter');
    assert.deepEqual(await chips(), ['a@quick.example', 'b@quick.example']);
    await until(
      async () =>
        (await record('gmail')).filters.senders.join() === 'a@quick.example,b@quick.example',
      'both edits saved',
    );
    await page.waitForTimeout(5600);
    assert.deepEqual(await chips(), ['a@quick.example', 'b@quick.example']);

    // A save the server refuses: the address stays, and the page says so.
    await control('connector-faults', { route, status: 500, detail: 'filters are read-only now' });
    await senders.fill('hide@quick.example');
    await senders.press('Enter');
    const alert = page.getByRole('alert').filter({ hasText: 'Not saved' });
    await alert.waitFor();
    assert.match(await alert.innerText(), /filters are read-only now/);
    await page.waitForTimeout(5600);
    assert.deepEqual(await chips(), ['a@quick.example', 'b@quick.example', 'hide@quick.example']);
    assert.equal((await record('gmail')).filters.senders.length, 2);

    await control('connector-faults', { route, clear: true });
    await alert.getByRole('button', { name: 'Try again' }).click();
    await alert.waitFor({ state: 'detached' });
    await until(
      async () => (await record('gmail')).filters.senders.includes('hide@quick.example'),
      'the retried save',
    );
    assert.deepEqual(await chips(), ['a@quick.example', 'b@quick.example', 'hide@quick.example']);
  });

  test('HubSpot: a portal disconnected and a hidden field removed', async () => {
    const page = h.page;
    await page.getByRole('button', { name: '‹ Connectors' }).click();
    await page.locator('[data-connector="hubspot"]').click();
    await page.getByText('2 portals').waitFor();
    await page.getByRole('button', { name: 'Disconnect this portal Sandbox portal' }).click();
    await page.getByText('1 portal', { exact: true }).waitFor();
    await page.getByRole('button', { name: 'Remove salary' }).click();
    await until(
      async () => (await record('hubspot')).hidden_fields.length === 0,
      'the emptied list',
    );
    await page.getByRole('button', { name: 'Remove salary' }).waitFor({ state: 'detached' });
  });
});

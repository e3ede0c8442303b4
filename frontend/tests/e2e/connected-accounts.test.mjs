// The Gmail and HubSpot pages in Debian's chromium against the stand-in: a
// sender filter typed and saved, a mailbox made the default, a portal
// disconnected and a hidden field removed, each shown again by the next
// refresh of the page.
import { after, before, describe, test } from 'node:test';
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

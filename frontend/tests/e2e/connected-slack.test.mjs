// The Slack page in Debian's chromium against the stand-in: with manual
// tokens, a person picked from the workspace directory and made an approval
// owner (whose chip then loses its remove button); with the relay, the
// how-it-works panel above the workspace, collapsed and still collapsed
// after a reload.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  asDesktopShell,
  standinControl,
  standinGet,
  until,
  waitForBooted,
} from './app-helpers.mjs';

let h;
let control;
let get;

const manualSlack = {
  name: 'slack',
  title: 'Slack',
  connected: true,
  mode: 'socket',
  account: 'Acme',
  two_way: true,
  allowed_users: [],
  approval_owner_ids: [],
};

before(async () => {
  const harness = await import('./harness.mjs');
  h = await harness.startE2E();
  control = standinControl(h);
  get = standinGet(h);
  await control('onboarded', { value: true });
  await control('access', { connectors: [manualSlack] });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

// Slack in the catalogue opens the overview across machines; this
// computer's own Slack page is one click further.
async function openSlackPage(page) {
  await page.locator('[data-connector="slack"]').click();
  await page.getByRole('button', { name: 'Manage on this computer ›' }).click();
}

const slackOf = async () =>
  (await get('/v1/connectors')).connectors.find((c) => c.name === 'slack') ?? null;

describe('Slack page', () => {
  test('manual tokens: a person from the directory, then made an approval owner', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await openSlackPage(page);
    await page.getByText('Connected · Socket Mode (manual tokens)').waitFor();
    assert.equal(await page.getByText('+ Add workspace').count(), 0);
    await page
      .getByText('Choose at least one owner before routing Inbox approvals to Slack.')
      .waitFor();

    await page.getByRole('button', { name: '+ Add person' }).click();
    const picker = page.getByRole('dialog', { name: '+ Add person' });
    await picker.getByPlaceholder('Type a name…').fill('rav');
    await picker.getByText('Ravi Mehta').click();
    await picker.waitFor({ state: 'detached' });
    await until(async () => (await slackOf()).allowed_users.includes('U101'), 'the person');
    await page.getByRole('button', { name: 'Remove Ravi Mehta' }).waitFor();

    await page.getByRole('button', { name: '+ Add owner' }).click();
    const owners = page.getByRole('dialog', { name: '+ Add owner' });
    await owners.getByText('Ravi Mehta').click();
    await owners.waitFor({ state: 'detached' });
    await until(async () => (await slackOf()).approval_owner_ids.includes('U101'), 'the owner');
    await page.getByText('· owner').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Remove Ravi Mehta' }).count(), 0);
  });

  test('relay: the how-it-works panel stays collapsed across a reload', async () => {
    const page = h.page;
    await control('access', {
      connectors: [
        {
          ...manualSlack,
          mode: 'relay',
          workspaces: [
            {
              team_id: 'T1',
              account: 'Acme',
              domain: 'acme',
              installer_user_id: 'U100',
              installer_name: 'Ada Brook',
              allowed_users: ['U100'],
              approval_owner_ids: ['U100'],
            },
          ],
        },
      ],
    });
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await page.reload();
    await waitForBooted(page);
    await openSlackPage(page);
    await page.getByText('Getting started with Slack & Tavrel Dazaze').waitFor();
    await page.getByText(/you're on the People list/).waitFor();
    await page.getByRole('tab', { name: 'Allow teammates' }).click();
    await page.getByText(/Teammates aren't auto-trusted/).waitFor();
    await page.getByRole('button', { name: /Hide/ }).click();
    assert.equal(await page.getByRole('tablist').count(), 0);
    await page.reload();
    await waitForBooted(page);
    await openSlackPage(page);
    await page.getByRole('button', { name: /How it works/ }).waitFor();
    assert.equal(await page.getByRole('tablist').count(), 0);
  });
});

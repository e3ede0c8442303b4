// The Slack overview across machines in Debian's chromium against the
// stand-in: Slack is connected on this computer and held by a cloud sandbox
// too; the user moves a workspace's mentions to a fernwick of the sandbox and
// then to this computer, adds and removes a person, takes back a channel
// that the cloud had given to a session of the sandbox, and goes on to this
// computer's own Slack page.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;
let post;

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  post = async (path, body) => {
    const res = await fetch(`http://127.0.0.1:${h.standin.port}${path}`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
      body: JSON.stringify(body ?? {}),
    });
    assert.ok(res.ok, `${path} answered ${res.status}`);
  };
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const workspace = {
  team_id: 'T1',
  account: 'Acme',
  installer_user_id: 'U100',
  installer_name: 'Ada Brook',
  allowed_users: ['U100'],
};

async function seed() {
  await post('/v1/cloud/login', {});
  await control('machines', {
    machines: [{ id: 'cb', name: 'Build box', provenance: 'fly' }],
    cloud: true,
  });
  await control('access', {
    connectors: [
      { name: 'slack', title: 'Slack', connected: true, mode: 'relay', workspaces: [workspace] },
    ],
    subscriptions: [
      {
        session_id: 's1',
        session_title: 'Standup',
        channel: 'slack:T1/C1',
        channel_name: 'general',
      },
    ],
  });
  await control('cloud-lists', {
    connections: [
      {
        connection_id: 'c-slack',
        connector: 'slack',
        status: 'connected',
        holders: [{ machine_id: 'cb' }],
        routing: { T1: { machine_id: 'cb', persona: 'ghost' } },
      },
    ],
    people: [],
    subscriptions: [
      { source: 'slack:T1/C1', machine_id: 'cb', session_id: 's1', title: 'Standup' },
    ],
  });
}

const routingOf = async () =>
  (await get('/v1/cloud/connections?connector=slack')).connections[0].routing.T1;
const members = async () =>
  (await get('/v1/cloud/people?connector=slack&scope=T1')).people.map((p) => p.member);
const allowedHere = async () =>
  (await get('/v1/connectors')).connectors.find((c) => c.name === 'slack').allowed_users ?? [];

describe('Slack overview across machines', () => {
  test('routing, people and subscriptions across this computer and a sandbox', async () => {
    const { page } = h;
    await seed();
    await page.goto(`${h.site.origin}/#/settings/slack`);
    await waitForBooted(page);
    await page.getByText('Live · managed relay · on ⌂ This computer · ☁ Build box').waitFor();
    const acme = page.getByRole('region', { name: 'Acme' });
    await acme
      .getByText('ghost is not on Build box — its default answers until you pick one')
      .waitFor();

    await acme.getByRole('combobox', { name: 'Fernwick' }).selectOption('chat');
    await until(async () => (await routingOf()).persona === 'chat', 'the fernwick routing');
    await acme.getByText('one session per thread').waitFor();
    assert.equal(await acme.getByRole('combobox', { name: 'Fernwick' }).inputValue(), 'chat');

    await acme.getByRole('combobox', { name: 'Machine' }).selectOption('desktop');
    await until(async () => (await routingOf()).machine_id === 'desktop', 'the machine routing');
    await until(
      async () => (await acme.getByRole('combobox', { name: 'Fernwick' }).inputValue()) === '',
      'the default fernwick of this computer',
    );

    const input = acme.getByPlaceholder('+ Add person (user id)');
    await input.fill('U200');
    await input.press('Enter');
    await until(async () => (await members()).includes('U200'), 'the person in the cloud');
    await until(async () => (await allowedHere()).includes('U200'), 'the person on this computer');
    const remove = acme.getByRole('button', { name: 'Remove U200' });
    await remove.click();
    await remove.waitFor({ state: 'detached' });
    assert.deepEqual(await members(), []);
    assert.equal((await allowedHere()).includes('U200'), false);

    // The channel that the cloud and this computer both list shows once, as
    // the cloud's row; once the cloud forgets it, it is this computer's own.
    const subscribed = page.locator('section').filter({ hasText: 'Subscribed channels' });
    await subscribed.getByText('Subscribed channels · 1').waitFor();
    await subscribed.getByText('#general').waitFor();
    await subscribed.getByText('☁ Build box · Standup').waitFor();
    assert.equal(await acme.getByText('this computer only').count(), 0);
    await subscribed.getByRole('button', { name: 'Unsubscribe' }).click();
    await acme.getByText('this computer only').waitFor();
    await subscribed.getByText('☁ Build box · Standup').waitFor({ state: 'detached' });
    assert.deepEqual((await get('/v1/cloud/subscriptions?connector=slack')).subscriptions, []);

    await page.getByRole('button', { name: 'Manage on this computer ›' }).click();
    await page.getByRole('button', { name: '‹ Connectors' }).waitFor();
    await page.getByRole('button', { name: 'Disconnect workspace' }).waitFor();
  });
});

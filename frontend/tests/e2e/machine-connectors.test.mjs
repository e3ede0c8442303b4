// The connected apps of a remote computer, in Debian's chromium against the
// stand-in: an app is connected there with fields sealed to the machine's
// key (opened here by Node's own crypto, independent of the page's), an app
// connected on this computer is copied to it without a new sign-in, and the
// copy is disconnected on the machine again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';
import { machineSealKey } from './machineSeal.mjs';

let h;
let control;
let get;
const machine = machineSealKey();
const typedSecret = 'lin_api_0123456789';

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
  await control('machines', {
    machines: [{ id: 'lab', name: 'Lab box', seal_pubkey: machine.publicKey }],
  });
  await control('machines/lab/access', {
    connectors: [
      {
        name: 'linear',
        title: 'Linear',
        blurb: 'Issues and projects',
        available: true,
        connected: false,
        instructions: ['Create a personal API key in Linear.'],
        fields: [
          { key: 'api_key', label: 'API key', secret: true, required: true },
          { key: 'workspace', label: 'Workspace', required: false },
        ],
        tools: [{ name: 'list_issues', label: 'List issues', enabled: true }],
      },
    ],
  });
  // GitHub is connected on this computer, and its connection can be copied.
  await control('access', {
    connectors: [
      {
        name: 'github',
        connected: true,
        handoff: { ok: true, portable: true, profiles: ['github:octo'] },
      },
    ],
  });
});
after(async () => {
  await h?.close();
});

const onMachine = async (name) =>
  (await get('/v1/machines/lab/p/v1/connectors')).connectors.find((c) => c.name === name);

describe('connectors of a remote computer', () => {
  test('connect with sealed fields, copy a held connection, disconnect the copy', async () => {
    const { page } = h;
    const bodies = [];
    page.on('request', (r) => bodies.push(r.postData() ?? ''));
    page.on('dialog', (dialog) => void dialog.accept());
    await page.goto(`${h.site.origin}/#/settings/connectors?m=lab`);
    await waitForBooted(page);

    const held = page.getByTestId('remote-held-github');
    await held.getByText('on This computer').waitFor();
    const linear = page.getByTestId('remote-available-linear');
    await linear.getByTestId('remote-connect-linear').click();
    await linear.getByText('Create a personal API key in Linear.').waitFor();
    await linear.locator('input[type="password"]').fill(typedSecret);
    await linear.getByTestId('remote-connect-submit-linear').click();
    await page.getByTestId('remote-connector-linear').waitFor();
    await linear.waitFor({ state: 'detached' });
    await until(async () => (await onMachine('linear'))?.connected === true, 'Linear on the box');
    assert.deepEqual(machine.open((await onMachine('linear')).sealed_envelope), {
      fields: { api_key: typedSecret },
    });
    assert.deepEqual(
      bodies.filter((b) => b.includes(typedSecret)),
      [],
    );

    await held.getByTestId('remote-enable-github').click();
    await page.getByTestId('remote-connector-github').waitFor();
    await held.waitFor({ state: 'detached' });
    const [secret] = (await get('/v1/machines/lab/secrets')).secrets;
    assert.equal(secret.profile, 'github:octo');
    // A copy leaves this computer's connection in place.
    const local = (await get('/v1/connectors')).connectors.find((c) => c.name === 'github');
    assert.equal(local.connected, true);

    await page.getByTestId('remote-disconnect-github').click();
    await page.getByTestId('remote-held-github').waitFor();
    await until(async () => (await onMachine('github'))?.connected === false, 'GitHub to go');
    assert.deepEqual(h.errors, []);
  });
});

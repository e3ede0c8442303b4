// A model key sent to a remote computer from its keys card, in Debian's
// chromium against the stand-in: the key leaves the page only as an envelope
// sealed to the machine's X25519 key, and the machine's side (played here by
// Node's own crypto, an implementation independent of the page's) opens it
// and finds the typed key with the hash the page sent beside it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';
import { machineSealKey } from './machineSeal.mjs';

let h;
let control;
let get;
const machine = machineSealKey();
const typedKey = 'sk-lab-0123456789';

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
  // Without the key wallet, keys go to a machine one by one from its card.
  await control('capabilities', { wallet: false });
  await control('machines', {
    machines: [
      {
        id: 'lab',
        name: 'Lab box',
        seal_pubkey: machine.publicKey,
        seal_fingerprint: 'ab12cd34',
      },
    ],
  });
});
after(async () => {
  await h?.close();
});

describe('keys card', () => {
  test('a typed key reaches the machine sealed, and is revoked again', async () => {
    const { page } = h;
    const bodies = [];
    page.on('request', (r) => bodies.push(r.postData() ?? ''));
    await page.goto(`${h.site.origin}/#/settings/machines`);
    await waitForBooted(page);
    await page.locator('.settings-other-computers > summary').click();
    const row = page.locator('[data-testid="machine-row"][data-id="lab"]');
    // A row's actions show while the pointer is over it.
    await row.hover();
    await row.getByRole('button', { name: 'Keys' }).click();
    const card = page.getByTestId('machine-keys-card');
    await card.getByRole('heading', { name: 'Keys on Lab box' }).waitFor();
    assert.equal(await card.getByTestId('seal-fingerprint').textContent(), 'ab12cd34');

    await card.getByTestId('keys-provider').selectOption('openai');
    await card.getByTestId('keys-value').fill(`  ${typedKey} `);
    await card.getByTestId('keys-deploy').click();
    await card.getByText('Deployed provider:openai — the machine owns its copy now.').waitFor();
    await card.getByTestId('deployed-provider:openai').waitFor();
    assert.equal(await card.getByTestId('keys-value').inputValue(), '');

    const [secret] = (await get('/v1/machines/lab/secrets')).secrets;
    assert.equal(secret.profile, 'provider:openai');
    const opened = machine.open(secret.envelope);
    const record = opened.profiles['provider:openai'];
    assert.equal(record.api_key, typedKey);
    assert.match(record.key_set_at, /^\d{4}-\d{2}-\d{2}$/);
    assert.equal(secret.hash, createHash('sha256').update(JSON.stringify(record)).digest('hex'));
    // The key itself never left the page in the clear.
    assert.deepEqual(
      bodies.filter((b) => b.includes(typedKey)),
      [],
    );

    await card.getByTestId('deployed-provider:openai').getByRole('button').click();
    await card.getByText('Revoked provider:openai.').waitFor();
    await card.getByTestId('deployed-provider:openai').waitFor({ state: 'detached' });
    await until(
      async () => (await get('/v1/machines/lab/secrets')).secrets.length === 0,
      'the revoked key to go',
    );
    assert.deepEqual(h.errors, []);
  });
});

// Model keys sent to a remote computer from its keys card and from its
// Models & Keys panel, in Debian's chromium against the stand-in: a typed key
// leaves the page only as an envelope sealed to the machine's X25519 key, and
// the machine's side (played here by Node's own crypto, an implementation
// independent of the page's) opens it and finds the key with the hash the
// page sent beside it; a wallet key goes by name only.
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
    // The fingerprint shown is the key's own digest, not the server's text.
    const digest = createHash('sha256')
      .update(Buffer.from(machine.publicKey, 'base64'))
      .digest('hex')
      .replace(/(.{4})(?=.)/g, '$1 ');
    assert.equal(await card.getByTestId('seal-fingerprint').textContent(), digest);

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
  test('the Models & Keys panel of a machine: its models, a sealed key and a wallet key', async () => {
    const { page } = h;
    await control('capabilities', { wallet: true });
    await control('wallet', { profiles: ['provider:alpha', 'personal'] });
    const bodies = [];
    page.on('request', (r) => bodies.push(r.postData() ?? ''));
    // A new address differing only in its fragment keeps the document, so the
    // page is loaded again to read the changed capabilities.
    await page.goto(`${h.site.origin}/#/settings/models?m=lab`);
    await page.reload();
    await waitForBooted(page);
    const panel = page.getByTestId('machine-models-panel');
    await panel.getByRole('heading', { name: 'Models & Keys' }).waitFor();
    // The machine's own models, grouped by provider.
    await panel.getByTestId('active-tavrel').waitFor();
    await panel.getByTestId('active-ollama').waitFor();

    await panel.getByTestId('paste-key').fill(typedKey);
    await panel.getByTestId('paste-deploy').click();
    await panel.getByText('Deployed provider:anthropic — Lab box owns its copy now.').waitFor();
    await panel.getByTestId('ledger-provider:anthropic').waitFor();
    const sealed = (await get('/v1/machines/lab/secrets')).secrets.find(
      (s) => s.profile === 'provider:anthropic',
    );
    assert.equal(machine.open(sealed.envelope).profiles['provider:anthropic'].api_key, typedKey);

    // Only the wallet's provider keys are offered; they go by name, not by value.
    const pick = panel.getByTestId('wallet-pick');
    assert.deepEqual(await pick.locator('option').allTextContents(), [
      "From this computer's wallet…",
      'provider:alpha',
    ]);
    await pick.selectOption('provider:alpha');
    await panel.getByTestId('wallet-send').click();
    await panel.getByText('Sent provider:alpha to Lab box.').waitFor();
    await panel.getByTestId('ledger-provider:alpha').waitFor();
    assert.deepEqual((await get('/v1/machines/lab/secrets')).secrets.map((s) => s.profile).sort(), [
      'provider:alpha',
      'provider:anthropic',
    ]);
    assert.deepEqual(
      bodies.filter((b) => b.includes(typedKey)),
      [],
    );

    await panel.getByTestId('ledger-provider:anthropic').getByRole('button').click();
    await panel.getByText('Revoked provider:anthropic on Lab box.').waitFor();
    await panel.getByTestId('ledger-provider:anthropic').waitFor({ state: 'detached' });
    assert.deepEqual(h.errors, []);
  });
});

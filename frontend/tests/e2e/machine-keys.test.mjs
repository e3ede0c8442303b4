// A model key sent to a remote computer from its keys card, in Debian's
// chromium against the stand-in: the key leaves the page only as an envelope
// sealed to the machine's X25519 key, and the machine's side (played here by
// Node's own crypto, an implementation independent of the page's) opens it
// and finds the typed key with the hash the page sent beside it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createDecipheriv,
  createHash,
  createPublicKey,
  diffieHellman,
  generateKeyPairSync,
  hkdfSync,
} from 'node:crypto';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;
const machineKeys = generateKeyPairSync('x25519');
const machinePublic = Buffer.from(machineKeys.publicKey.export({ format: 'jwk' }).x, 'base64url');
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
        seal_pubkey: machinePublic.toString('base64'),
        seal_fingerprint: 'ab12cd34',
      },
    ],
  });
});
after(async () => {
  await h?.close();
});

// Opens an envelope as the machine does: ephemeral public key, then the
// ChaCha20-Poly1305 text under the key derived from the shared secret.
function openEnvelope(text) {
  const bytes = Buffer.from(text, 'base64');
  const ephemeral = bytes.subarray(0, 32);
  const shared = diffieHellman({
    privateKey: machineKeys.privateKey,
    publicKey: createPublicKey({
      key: { kty: 'OKP', crv: 'X25519', x: ephemeral.toString('base64url') },
      format: 'jwk',
    }),
  });
  const info = Buffer.concat([Buffer.from('quillmarsh-seal-v1'), ephemeral, machinePublic]);
  const key = Buffer.from(hkdfSync('sha256', shared, Buffer.alloc(0), info, 32));
  const sealed = bytes.subarray(32);
  const decipher = createDecipheriv('chacha20-poly1305', key, Buffer.alloc(12), {
    authTagLength: 16,
  });
  decipher.setAuthTag(sealed.subarray(sealed.length - 16));
  const plain = Buffer.concat([
    decipher.update(sealed.subarray(0, sealed.length - 16)),
    decipher.final(),
  ]);
  return JSON.parse(plain.toString('utf8'));
}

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
    const opened = openEnvelope(secret.envelope);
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

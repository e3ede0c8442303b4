// Pairing a phone from the tools area in Debian's chromium against the
// stand-in: the connection code shown as a QR code, and a waiting phone
// allowed after its number was compared.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startOnboardedApp, waitForBooted } from './app-helpers.mjs';

let h;

before(async () => {
  ({ h } = await startOnboardedApp());
});
after(async () => {
  await h?.close();
});

test('the phone entry shows a connection code and allows the waiting phone', async () => {
  const { page } = h;
  await page.goto(`${h.site.origin}/#/tools`);
  await waitForBooted(page);
  await page.getByRole('button', { name: /^Tavrel Dazaze/ }).click();
  const pairing = page.locator('.ocean-phone');
  await pairing.getByRole('heading', { name: 'Take your work with you' }).waitFor();
  await pairing.getByRole('button', { name: 'Show connection code' }).click();
  await pairing.locator('.ocean-phone-code svg').waitFor();
  await pairing.getByText(/^Expires in \d+s$/).waitFor();
  await pairing.getByRole('button', { name: 'Tailscale' }).click();
  assert.equal(await pairing.locator('.ocean-phone-code').count(), 0);
  const phone = pairing.locator('.ocean-phone-device');
  assert.equal(await phone.locator('.ocean-phone-verification').textContent(), '4821');
  await phone.getByRole('button', { name: 'Allow phone' }).click();
  await phone.getByText('Paired', { exact: true }).waitFor();
  assert.equal(h.errors.length, 0, h.errors.join('\n'));
});

// Connecting a phone to the agent services of this computer from the tools
// area, in Debian's chromium against the stand-in: an OpenCode connection
// started on a chosen network and seen from the DS Harness tab, whose tools
// are prepared once it has stopped, and a Hermes connection started with
// its sign-in details.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let get;

before(async () => {
  ({ h, get } = await startOnboardedApp());
});
after(async () => {
  await h?.close();
});

test('the agent-service tabs start, stop and prepare connections', async () => {
  const { page } = h;
  await page.goto(`${h.site.origin}/#/tools`);
  await waitForBooted(page);
  await page.getByRole('button', { name: /^OpenCode/ }).click();
  const panel = page.getByRole('tabpanel');
  const state = (text) => panel.locator('.dazaze-connection-status', { hasText: text });

  await panel.getByRole('heading', { name: 'Take OpenCode with you' }).waitFor();
  await state('Not connected').waitFor();
  await panel.getByRole('combobox', { name: 'Network' }).selectOption('100.101.1.2');
  await panel.getByRole('button', { name: 'Show connection code', exact: true }).click();
  await panel.getByRole('img', { name: 'Connection QR code' }).waitFor();
  await state('Ready to scan').waitFor();
  const running = await get('/v1/tavrel/connections');
  assert.deepEqual([running.running, running.mode], [true, 'opencode']);

  // The DS Harness tools are not prepared yet, and nothing is prepared
  // while another connection runs.
  await page.getByRole('tab', { name: 'DS Harness' }).click();
  await panel.getByRole('heading', { name: 'Take DS Harness with you' }).waitFor();
  await state('OpenCode is running').waitFor();
  assert.equal(await panel.getByRole('img').count(), 0);
  assert.equal(await panel.getByRole('button', { name: 'Prepare connection' }).isDisabled(), true);
  await page.getByRole('tab', { name: 'OpenCode' }).click();
  await panel.getByRole('button', { name: 'Stop connection' }).click();
  await state('Not connected').waitFor();

  await page.getByRole('tab', { name: 'DS Harness' }).click();
  await panel.getByRole('button', { name: 'Prepare connection' }).click();
  await panel.getByRole('button', { name: 'Show connection code', exact: true }).click();
  await panel.getByRole('img', { name: 'Connection QR code' }).waitFor();
  await until(
    async () => (await get('/v1/tavrel/connections')).mode === 'dsh',
    'the DS Harness connection to run',
  );
  await panel.getByRole('button', { name: 'Stop connection' }).click();
  await state('Not connected').waitFor();

  await page.getByRole('tab', { name: 'Hermes Agent' }).click();
  await state('Not connected').waitFor();
  await panel.getByRole('button', { name: 'Show connection code', exact: true }).click();
  await state('Ready to scan').waitFor();
  await panel.locator('.ocean-phone-code svg').waitFor();
  const address = panel.getByRole('textbox', { name: 'Hermes address' });
  assert.equal(await address.inputValue(), 'http://192.168.0.2:9119/');
  await panel.getByRole('button', { name: 'Show phone sign-in details' }).click();
  const password = panel.getByLabel('Connection password');
  await password.waitFor();
  assert.match(await password.inputValue(), /^[0-9a-f]{24}$/);
  await panel.getByRole('button', { name: 'Stop connection' }).click();
  await state('Not connected').waitFor();
  await password.waitFor({ state: 'detached' });
  assert.equal((await get('/v1/tavrel/hermes')).running, false);
  assert.equal(h.errors.length, 0, h.errors.join('\n'));
});

// The first start of the application in Debian's chromium against the
// stand-in, as a newcomer meets it inside the desktop shell: the welcome,
// its choices, and no welcome on the next start.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { mkdir } from 'node:fs/promises';
import { asDesktopShell, standinControl, standinGet, waitForBooted } from './app-helpers.mjs';

let harness;
before(async () => {
  harness = await import('./harness.mjs');
  await mkdir(harness.artifactsDir, { recursive: true });
});

async function firstStart() {
  const e2e = await harness.startE2E();
  await asDesktopShell(e2e.context);
  await e2e.page.goto(e2e.site.origin + '/');
  await waitForBooted(e2e.page);
  return e2e;
}

test('a first start shows the welcome; exploring onboards and the next start shows none', async () => {
  const e2e = await firstStart();
  const { page } = e2e;
  try {
    const dialog = page.getByRole('dialog', { name: 'Make room for your real work.' });
    await dialog.waitFor();
    assert.ok(await dialog.getByRole('button', { name: 'Explore examples' }).isVisible());
    assert.ok(await dialog.getByRole('checkbox', { name: /Help improve Tavrel/ }).isVisible());
    await page.screenshot({ path: path.join(harness.artifactsDir, 'app-first-start.png') });
    assert.equal((await standinGet(e2e)('/v1/settings')).onboarded, false);

    await dialog.getByRole('button', { name: 'Explore examples' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await standinGet(e2e)('/v1/settings')).onboarded, true);
    // The user stays where they were: the Work agent's empty session.
    assert.ok(await page.getByText('From notes to finished work.').isVisible());

    await page.reload();
    await waitForBooted(page);
    await page.waitForTimeout(500);
    assert.equal(await page.getByTestId('welcome-dialog').count(), 0);
    assert.deepEqual(e2e.errors, []);
  } finally {
    await e2e.close();
  }
});

test('choosing a model from the welcome opens the model settings', async () => {
  const e2e = await firstStart();
  const { page } = e2e;
  try {
    await page.getByRole('button', { name: /Choose your AI/ }).click();
    await page.getByTestId('settings-page').waitFor();
    assert.equal(await page.getByTestId('settings-page').getAttribute('data-tab'), 'models');
    assert.match(page.url(), /#\/settings\/models$/);
    assert.equal((await standinGet(e2e)('/v1/settings')).onboarded, true);
  } finally {
    await e2e.close();
  }
});

test('with the server refusing to save, the welcome stays and asks to try again', async () => {
  const e2e = await harness.startE2E();
  await asDesktopShell(e2e.context);
  const { page } = e2e;
  try {
    // The save goes nowhere: the request fails as an unreachable server's would.
    await page.route('**/v1/settings/onboarded', (route) => route.abort('connectionrefused'));
    await page.goto(e2e.site.origin + '/');
    await waitForBooted(page);
    await page.getByRole('button', { name: 'Explore examples' }).click();
    const alert = page.getByRole('alert');
    await alert.waitFor();
    assert.equal(await alert.textContent(), 'Could not save your preference. Please try again.');
    assert.ok(await page.getByTestId('welcome-dialog').isVisible());
    await page.unroute('**/v1/settings/onboarded');
    await page.keyboard.press('Escape');
    await page.getByTestId('welcome-dialog').waitFor({ state: 'detached' });
    assert.equal((await standinGet(e2e)('/v1/settings')).onboarded, true);
  } finally {
    await e2e.close();
  }
});

test('in a plain browser there is no welcome and no update check', async () => {
  const e2e = await harness.startE2E();
  const { page } = e2e;
  try {
    await page.goto(e2e.site.origin + '/');
    await waitForBooted(page);
    await page.waitForTimeout(2500);
    assert.equal(await page.getByTestId('welcome-dialog').count(), 0);
    assert.equal(await page.getByTestId('update-banner').count(), 0);
  } finally {
    await e2e.close();
  }
});

test('a refused settings read at the start of a welcomed user opens no welcome', async () => {
  const e2e = await harness.startE2E();
  await asDesktopShell(e2e.context);
  const { page } = e2e;
  try {
    await standinControl(e2e)('onboarded', { value: true });
    // The server is restarting: its settings read is refused with a detail.
    await page.route('**/v1/settings', (route) =>
      route.request().method() === 'GET'
        ? route.fulfill({
            status: 503,
            contentType: 'application/json',
            body: JSON.stringify({ detail: 'Server restarting.' }),
          })
        : route.continue(),
    );
    await page.goto(e2e.site.origin + '/');
    await waitForBooted(page);
    // The boot ends once the settings answer was taken (or let go).
    await page.waitForFunction(
      () => performance.getEntriesByName('tavrel:boot:done').length > 0,
      undefined,
      { timeout: 15000 },
    );
    assert.equal(await page.getByTestId('welcome-dialog').count(), 0);
  } finally {
    await e2e.close();
  }
});

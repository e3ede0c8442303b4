// A remote computer that lists a session whose id no address may carry, in
// Debian's chromium against the stand-in: the window stays up, that session
// says it cannot be opened, the rest of the list works, and a reload starts
// elsewhere rather than on it again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, say, startOnboardedApp, waitForBooted } from './app-helpers.mjs';

let h;
let control;

before(async () => {
  ({ h, control } = await startOnboardedApp());
  await control('sessions', {
    sessions: [{ session_id: 'home1', title: 'Local plans', updated_at: '2026-01-01T00:00:01Z' }],
  });
  await control('machines', { machines: [{ id: 'm1', name: 'Lab box', connected: true }] });
  await control('machines/m1/sessions', {
    sessions: [
      // The newest of all, so a start without a route would pick it first.
      { session_id: 'a/b', title: 'Slashed', updated_at: '2026-01-03T00:00:00Z' },
      { session_id: 'fine', title: 'Lab notes', updated_at: '2026-01-02T00:00:00Z' },
    ],
  });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const row = (title) => h.page.locator('.ocean-row', { hasText: title }).locator('.ocean-row-main');

describe('a session id that no address may carry', () => {
  test('cannot be opened, and the rest of the list still works', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/`);
    await waitForBooted(page);
    await row('Slashed').click();
    await page.getByTestId('session-unopenable').waitFor();
    assert.match(
      await page.getByTestId('session-unopenable').textContent(),
      /This session cannot be opened/,
    );
    assert.equal(await page.getByTestId('view-fault').count(), 0);

    await row('Lab notes').click();
    await page.getByTestId('session-unopenable').waitFor({ state: 'detached' });
    await row('Local plans').click();
    await say(page, 'hello there');
    await page.locator('.bubble-assistant').first().waitFor();
    assert.deepEqual(h.errors, []);
  });

  test('a reload, even at its route, starts on a session that can be opened', async () => {
    const page = h.page;
    await row('Slashed').click();
    await page.getByTestId('session-unopenable').waitFor();
    await page.reload();
    await waitForBooted(page);
    await page.locator('.ocean-row', { hasText: 'Slashed' }).waitFor();
    assert.equal(await page.getByTestId('session-unopenable').count(), 0);
    assert.equal(await page.getByTestId('view-fault').count(), 0);
    await page.goto(`${h.site.origin}/#/s/a%2Fb`);
    await page.reload();
    await waitForBooted(page);
    await page.locator('.ocean-row', { hasText: 'Local plans' }).waitFor();
    assert.equal(await page.getByTestId('view-fault').count(), 0);
    assert.deepEqual(h.errors, []);
  });
});

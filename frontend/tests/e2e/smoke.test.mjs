import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startE2E } from './harness.mjs';

test('the built page boots into the application against the stand-in', async () => {
  const e2e = await startE2E();
  try {
    await e2e.page.goto(e2e.site.origin + '/');
    await e2e.page.waitForFunction(
      () => document.documentElement.dataset.booted === 'connected',
      null,
      {
        timeout: 20000,
      },
    );
    const { page } = e2e;
    assert.equal(await page.locator('html').getAttribute('data-platform'), 'linux');
    assert.ok(await page.getByRole('navigation', { name: 'Dazaze navigation' }).isVisible());
    assert.ok(
      await page.getByRole('heading', { name: 'From notes to finished work.' }).isVisible(),
    );
    await page.locator('[data-testid="session-view"][data-connected="true"]').waitFor();
    assert.deepEqual(e2e.errors, []);
  } finally {
    await e2e.close();
  }
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startE2E } from './harness.mjs';

test('the built page boots against the stand-in with the injected globals', async () => {
  const e2e = await startE2E();
  try {
    await e2e.page.goto(e2e.site.origin + '/');
    await e2e.page.waitForFunction(() => document.documentElement.dataset.booted === 'connected', null, {
      timeout: 20000,
    });
    assert.deepEqual(e2e.errors, []);
  } finally {
    await e2e.close();
  }
});

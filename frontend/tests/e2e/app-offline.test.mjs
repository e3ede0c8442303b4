// The page when the local server is away, in Debian's chromium: with the
// server stopped the boot gives up after its retries and the page shows that
// it is reconnecting, and it comes back by itself once the server returns; a
// server that accepts requests but never answers them does not hold the page
// either, nor one that drops every health request while its sockets work.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from '../../../standin/server.js';
import { asDesktopShell, standinControl } from './app-helpers.mjs';

const harness = await import('./harness.mjs');
// About 20 s of retries, plus room for a slow machine.
const bootGivesUpWithin = 30000;

test('with the server stopped the page says it reconnects, and recovers when the server is back', async () => {
  const e2e = await harness.startE2E();
  const port = e2e.standin.port;
  let restarted = null;
  try {
    await e2e.standin.close();
    const { page } = e2e;
    await page.goto(e2e.site.origin + '/');
    assert.ok(await page.getByTestId('boot-screen').isVisible());
    const strip = page.getByTestId('reconnecting');
    await strip.waitFor({ timeout: bootGivesUpWithin });
    assert.match(
      await strip.textContent(),
      /Reconnecting… The connection to the fernwick dropped; retrying\./,
    );
    assert.equal(await page.evaluate(() => document.documentElement.dataset.booted), 'failed');

    restarted = await startServer({ token: e2e.token, port });
    e2e.standin = restarted;
    await page
      .locator('[data-testid="session-view"][data-connected="true"]')
      .waitFor({ timeout: 30000 });
    assert.equal(await strip.count(), 0);
    // The lists come back with the next refresh.
    await standinControl(e2e)('sessions', {
      sessions: [
        {
          session_id: 'back01',
          title: 'Back again',
          agent: 'trelvin',
          messages: [{ role: 'user', content: 'hi' }],
        },
      ],
    });
    await page.locator('.ocean-row', { hasText: 'Back again' }).waitFor({ timeout: 15000 });
    assert.deepEqual(e2e.errors, []);
  } finally {
    await e2e.close();
    await restarted?.close();
  }
});

test('a server that never answers its health request does not hold the boot', async () => {
  const e2e = await harness.startE2E();
  try {
    // Each request is held longer than the whole boot waits (and no longer, so the
    // test's server can end soon after).
    await standinControl(e2e)('health', { mode: 'slow', delay_ms: 25000 });
    const { page } = e2e;
    await page.goto(e2e.site.origin + '/');
    await page.getByTestId('app').waitFor({ timeout: bootGivesUpWithin });
    assert.equal(await page.getByTestId('boot-screen').count(), 0);
    assert.equal(await page.evaluate(() => document.documentElement.dataset.booted), 'failed');
    // The session itself still reaches the server over its socket.
    await page
      .locator('[data-testid="session-view"][data-connected="true"]')
      .waitFor({ timeout: 20000 });
  } finally {
    await standinControl(e2e)('health', { mode: 'ok' }).catch(() => {});
    await e2e.close();
  }
});

test('while health connections are dropped the splash keeps starting and retrying, then the page opens and finishes its boot once health answers', async () => {
  const e2e = await harness.startE2E();
  try {
    // The server is up (its sockets work) but drops every health request.
    await standinControl(e2e)('health', { mode: 'down' });
    const { page } = e2e;
    let healthAsked = 0;
    page.on('request', (request) => {
      if (new URL(request.url()).pathname === '/v1/health') healthAsked += 1;
    });
    await page.goto(e2e.site.origin + '/');
    // The boot screen stays while the health request is retried, saying only
    // that the program starts.
    await page.waitForFunction(() => document.querySelector('[data-testid="boot-screen"]'));
    const deadline = Date.now() + bootGivesUpWithin;
    while (healthAsked < 5 && Date.now() < deadline) await page.waitForTimeout(100);
    assert.ok(healthAsked >= 5, `health asked ${healthAsked} times`);
    const splash = page.getByTestId('boot-screen');
    assert.equal(await splash.getByRole('status').textContent(), 'Starting Tavrel Dazaze…');
    assert.equal(await splash.innerText(), 'Starting Tavrel Dazaze…');

    // After its retries the page opens without the server's health.
    await page.getByTestId('app').waitFor({ timeout: bootGivesUpWithin });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.booted), 'failed');
    const askedWhileBooting = healthAsked;
    assert.ok(askedWhileBooting >= 10, `health asked ${askedWhileBooting} times during the boot`);

    // Health answers again: the boot finishes by itself.
    await standinControl(e2e)('health', { mode: 'ok' });
    await page.waitForFunction(
      () => document.documentElement.dataset.booted === 'connected',
      null,
      {
        timeout: 20000,
      },
    );
    assert.ok(healthAsked > askedWhileBooting);
    assert.deepEqual(e2e.errors, []);
  } finally {
    await standinControl(e2e)('health', { mode: 'ok' }).catch(() => {});
    await e2e.close();
  }
});

test('a boot that found no server finishes when the server is back, on the session in the address', async () => {
  const e2e = await harness.startE2E();
  const port = e2e.standin.port;
  let restarted = null;
  try {
    await asDesktopShell(e2e.context);
    await e2e.standin.close();
    const { page } = e2e;
    await page.goto(e2e.site.origin + '/#/s/keep01');
    await page.getByTestId('reconnecting').waitFor({ timeout: bootGivesUpWithin });
    assert.equal(await page.evaluate(() => document.documentElement.dataset.booted), 'failed');
    // While the server is away the address keeps naming the session.
    assert.equal(await page.evaluate(() => location.hash), '#/s/keep01');

    restarted = await startServer({ token: e2e.token, port });
    e2e.standin = restarted;
    await standinControl(e2e)('sessions', {
      sessions: [
        {
          session_id: 'keep01',
          title: 'Quarterly figures',
          agent: 'trelvin',
          messages: [
            { role: 'user', content: 'Sum up the quarter' },
            { role: 'assistant', content: 'Revenue rose by a tenth.' },
          ],
        },
      ],
    });
    // The boot finishes by itself: the session in the address is restored
    // with its messages, the welcome check runs (this server was never
    // onboarded), the settings are read and the page counts as connected.
    await page.getByText('Revenue rose by a tenth.').waitFor({ timeout: 30000 });
    await page.getByTestId('welcome-dialog').waitFor({ timeout: 10000 });
    await page.waitForFunction(() => document.documentElement.dataset.booted === 'connected');
    assert.equal(await page.evaluate(() => location.hash), '#/s/keep01');
    assert.equal(await page.getByText('Loading models…').count(), 0);
    assert.deepEqual(e2e.errors, []);
  } finally {
    await e2e.close();
    await restarted?.close();
  }
});

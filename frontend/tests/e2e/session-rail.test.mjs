// The right rail and the session access panel in Debian's chromium against
// the stand-in: a sandboxed session's tabs, a source switched off, a folder
// and a site added for the session, and a channel that another session holds;
// a refused folder and sources that cannot be read.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import { asDesktopShell, startOnboardedApp, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;
const workspace = path.join(os.tmpdir(), 'tavrel-e2e-rail');
const extra = path.join(os.tmpdir(), 'tavrel-e2e-rail-notes');

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await control('sessions', {
    sessions: [
      {
        session_id: 'rail1',
        title: 'Quarterly numbers',
        workspace,
        sandboxed: true,
        messages: [{ role: 'user', content: 'Collect the numbers', ts: 1 }],
        artifacts: [{ path: 'out/summary.md', name: 'summary.md', kind: 'markdown', size: 12 }],
      },
      {
        session_id: 'rail2',
        title: 'Support desk',
        messages: [{ role: 'user', content: 'Answer the desk', ts: 1 }],
      },
    ],
  });
  await control('access', {
    connectors: [{ name: 'slack', connected: true, channels: true, detail: 'acme' }],
    subscriptions: [{ session_id: 'rail2', channel: 'slack:C9', fixed: true }],
  });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

describe('the right rail', () => {
  test('shows the session tabs and its results', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/s/rail1`);
    await waitForBooted(page);
    // The rail starts hidden until the user shows it.
    await page.getByRole('button', { name: 'Show side panel' }).click();
    const rail = page.getByTestId('right-rail');
    const tabs = rail.getByRole('tab');
    await rail.getByRole('button', { name: 'summary.md' }).waitFor();
    assert.deepEqual(
      (await tabs.allTextContents()).map((text) => text.replace(/\d+$/, '')),
      ['Progress', 'Results', 'Files', 'Access', 'Board'],
    );
  });

  test('the access panel changes sources, folders, sites and channels on the server', async () => {
    const page = h.page;
    const rail = page.getByTestId('right-rail');
    await rail.getByRole('tab', { name: 'Access' }).click();
    const summary = rail.getByTestId('access-summary');
    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="access-summary"]')?.textContent ===
        'Slack · 1 folder',
    );

    await rail.getByRole('switch').click();
    await page.waitForFunction(
      () =>
        document.querySelector('[data-testid="access-summary"]')?.textContent ===
        'no sources · 1 folder',
    );
    const connections = await get('/v1/sessions/rail1/connections');
    assert.deepEqual(connections.connected, [
      { connector: 'slack', enabled: false, detail: 'acme' },
    ]);

    await rail.getByRole('button', { name: '+ Give access to a folder…' }).click();
    await rail.getByPlaceholder('Choose or paste a folder path…').fill(extra);
    await rail.getByRole('button', { name: 'Add', exact: true }).click();
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="access-root"]').length === 2,
    );
    assert.equal(await summary.textContent(), 'no sources · 2 folders');
    const roots = (await get('/v1/sessions/rail1/roots')).roots;
    assert.deepEqual(
      roots.map((r) => [r.path, r.writable]),
      [
        [workspace, true],
        [extra, false],
      ],
    );

    await rail.getByTestId('session-site-add').click();
    await rail.getByTestId('session-site-input').fill('Docs.Example.com:443');
    await rail.getByTestId('session-site-allow').click();
    const site = rail.locator('[data-testid="session-site"][data-source="session"]');
    await site.waitFor();
    assert.match(await site.textContent(), /^docs\.example\.comSession only/);

    await rail.getByRole('button', { name: /^Channels · 0/ }).click();
    await rail.getByRole('combobox', { name: 'Add a channel' }).fill('C9');
    await rail.getByRole('button', { name: 'Add', exact: true }).click();
    const held = rail.getByTestId('channel-held');
    await held.waitFor();
    assert.equal(
      await held.textContent(),
      'Already answered by Support desk on This computer. Unsubscribe that one first — it holds the whole workspace.',
    );
    assert.equal(await rail.getByTestId('channel-move').count(), 0);
  });

  test('a folder the server refuses keeps its typed path; sources that cannot be read say so', async () => {
    const page = h.page;
    const roots = 'POST /v1/sessions/rail2/roots';
    const sources = 'GET /v1/sessions/rail2/connections';
    await control('faults', {
      route: roots,
      status: 403,
      detail: 'That folder is not yours to share.',
    });
    await control('faults', {
      route: sources,
      status: 500,
      text: '<html>Internal Server Error</html>',
    });
    try {
      await page.goto('about:blank');
      await page.goto(`${h.site.origin}/#/s/rail2`);
      await waitForBooted(page);
      const rail = page.getByTestId('right-rail');
      // The rail is a chunk of its own: a rail shown since the last test may
      // still be loading, so wait for it or for the button that shows it.
      const show = page.getByRole('button', { name: 'Show side panel' });
      await rail.or(show).first().waitFor();
      if (!(await rail.isVisible())) await show.click();
      await rail.getByRole('tab', { name: 'Access' }).click();
      await rail.getByTestId('access-sources-failed').waitFor();
      assert.equal(await rail.getByText('No connectors enabled for this session.').count(), 0);

      await rail.getByRole('button', { name: '+ Give access to a folder…' }).click();
      const field = rail.getByPlaceholder('Choose or paste a folder path…');
      await field.fill(extra);
      await rail.getByRole('button', { name: 'Add', exact: true }).dblclick();
      await rail
        .getByRole('alert')
        .filter({ hasText: 'That folder is not yours to share.' })
        .waitFor();
      assert.equal(await field.inputValue(), extra);
      const kept = (await get('/v1/sessions/rail2/roots')).roots.map((r) => r.path);
      assert.ok(!kept.includes(extra));
    } finally {
      await control('faults', { route: roots, clear: true });
      await control('faults', { route: sources, clear: true });
    }
  });
});

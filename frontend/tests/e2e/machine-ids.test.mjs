// Ids that two computers share, in Debian's chromium against the stand-in:
// this computer and the connected box "m1" each hold a session "s1" with a
// waiting approval "a1". Every answer lands on the computer whose card was
// pressed, and the other one's item stays waiting.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, say, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;

const approval = (title, tool, args) => ({
  id: 'a1',
  kind: 'approval',
  title,
  session_id: 's1',
  data: { tool, arguments: args },
});

// This computer and the box "m1" each hold a session "s1" with a waiting
// approval "a1": the same ids on both computers.
async function seedTwoComputers() {
  await control('sessions', {
    sessions: [{ session_id: 's1', title: 'Local notes', updated_at: '2026-01-01T00:00:02Z' }],
  });
  await control('inbox', {
    item: approval('Write notes.txt', 'write_file', { path: 'notes.txt' }),
  });
  await control('machines', { machines: [{ id: 'm1', name: 'Backup box', connected: true }] });
  await control('machines/m1/sessions', {
    sessions: [{ session_id: 's1', title: 'Remote backups', updated_at: '2026-01-01T00:00:01Z' }],
  });
  await control('machines/m1/inbox', {
    item: approval('Clean the backups', 'run_shell', { command: 'rm -rf /srv/backups' }),
  });
}

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await seedTwoComputers();
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const stateOf = async (path) => (await get(path)).items.map((item) => [item.id, item.state]);

describe('two computers with the same ids', () => {
  test('the inbox answers each card on its own computer', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/s/s1`);
    await waitForBooted(page);
    await page.getByRole('button', { name: 'Needs your input' }).first().click();
    const cards = page.getByTestId('inbox-card');
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="inbox-card"]').length === 2,
    );
    const local = cards.filter({ hasText: 'notes.txt' });
    await local.getByRole('button', { name: 'Allow once' }).click();
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="inbox-card"]').length === 1,
    );
    assert.deepEqual(await stateOf('/v1/inbox'), [['a1', 'resolved']]);
    assert.deepEqual(await stateOf('/v1/machines/m1/p/v1/inbox'), [['a1', 'pending']]);
    assert.match(await cards.first().textContent(), /rm -rf \/srv\/backups/);
  });

  test('each session of the list opens and is answered on its own computer', async () => {
    const page = h.page;
    // A fresh local item for this computer's "s1", with the same id again.
    await control('reset', {});
    await seedTwoComputers();
    await page.goto(`${h.site.origin}/#/s/s1`);
    await waitForBooted(page);
    const rows = page.locator('.ocean-row[data-session-id="s1"]');
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );

    // The remote row opens the remote session, with the remote request in the slot.
    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    const slot = page.getByTestId('gate-slot');
    await slot.getByText('rm -rf /srv/backups').first().waitFor();
    assert.equal(
      await rows
        .filter({ hasText: 'Remote backups' })
        .getAttribute('class')
        .then((c) => /active/.test(c)),
      true,
    );
    assert.equal(
      await rows
        .filter({ hasText: 'Local notes' })
        .getAttribute('class')
        .then((c) => /active/.test(c)),
      false,
    );

    // The local row opens this computer's session; the lists keep polling
    // meanwhile, and its answer still goes to this computer.
    await rows.filter({ hasText: 'Local notes' }).locator('.ocean-row-main').click();
    await slot.getByText('notes.txt').first().waitFor();
    // The lists are read again every 5 s; the answer is given after that.
    await page.waitForTimeout(5500);
    await slot.getByRole('button', { name: 'Allow', exact: true }).click();
    await until(
      async () => (await stateOf('/v1/inbox'))[0]?.[1] === 'resolved',
      "this computer's item answered",
    );
    assert.deepEqual(await stateOf('/v1/inbox'), [['a1', 'resolved']]);
    assert.deepEqual(await stateOf('/v1/machines/m1/p/v1/inbox'), [['a1', 'pending']]);

    // And the remote one is answered on the remote computer.
    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    await slot.getByText('rm -rf /srv/backups').first().waitFor();
    await slot.getByRole('button', { name: 'Deny' }).click();
    await until(
      async () => (await stateOf('/v1/machines/m1/p/v1/inbox'))[0]?.[1] === 'resolved',
      "the box's item answered",
    );
    assert.deepEqual(await stateOf('/v1/machines/m1/p/v1/inbox'), [['a1', 'resolved']]);
    assert.deepEqual(h.errors, []);
  });

  test("undoing a memory of the box's session forgets it on the box only", async () => {
    const page = h.page;
    const rows = page.locator('.ocean-row[data-session-id="s1"]');
    // Both computers number their memories from 1.
    await rows.filter({ hasText: 'Local notes' }).locator('.ocean-row-main').click();
    await say(page, 'remember tea at four');
    await until(async () => (await get('/v1/memory')).memory.length === 1, 'the local memory');
    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    await say(page, 'remember coffee at nine');
    await until(
      async () => (await get('/v1/machines/m1/p/v1/memory')).memory.length === 1,
      "the box's memory",
    );
    await page.getByTestId('memory-notice-undo').click();
    await page.getByTestId('memory-notice-undone').waitFor();
    await until(
      async () => (await get('/v1/machines/m1/p/v1/memory')).memory.length === 0,
      "the box's memory forgotten",
    );
    assert.deepEqual(
      (await get('/v1/memory')).memory.map((m) => [m.id, m.content]),
      [[1, 'tea at four']],
    );
    assert.deepEqual(h.errors, []);
  });

  test("the options of the box's row keep, rename, archive and delete it on the box only", async () => {
    await control('reset', {});
    await control('onboarded', { value: true });
    await seedTwoComputers();
    const page = h.page;
    // This computer's "s1" is open while the box's row is changed.
    await page.goto(`${h.site.origin}/#/s/s1`);
    await waitForBooted(page);
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );
    await page
      .locator('.ocean-row[data-session-id="s1"]')
      .filter({ hasText: 'Local notes' })
      .locator('.ocean-row-main')
      .click();
    const remote = () =>
      page
        .locator('.ocean-row[data-session-id="s1"]')
        .filter({ hasText: /Remote backups|Old backups/ });
    const choose = async (item) => {
      await remote().hover();
      await remote().getByRole('button', { name: 'Task options' }).click();
      await page.getByRole('menuitem', { name: item }).click();
    };
    const lists = async () => [
      (await get('/v1/sessions')).sessions.map((s) => [s.title, !!s.pinned, !!s.archived]),
      (await get('/v1/machines/m1/p/v1/sessions')).sessions.map((s) => [
        s.title,
        !!s.pinned,
        !!s.archived,
      ]),
    ];
    const local = [['Local notes', false, false]];

    await choose('Keep at top');
    await until(async () => (await lists())[1][0]?.[1] === true, "the box's row kept at top");
    await choose('Rename');
    const field = page.getByRole('textbox', { name: 'Task name' });
    await field.fill('Old backups');
    await field.press('Enter');
    await until(async () => (await lists())[1][0]?.[0] === 'Old backups', "the box's row renamed");
    await choose('Archive');
    await until(async () => (await lists())[1][0]?.[2] === true, "the box's row archived");
    assert.deepEqual(await lists(), [local, [['Old backups', true, true]]]);
    // This computer's session stays open.
    assert.equal(await page.evaluate(() => location.hash), '#/s/s1');
    assert.match(
      await page
        .locator('.ocean-row[data-session-id="s1"]')
        .filter({ hasText: 'Local notes' })
        .getAttribute('class'),
      /active/,
    );

    await page.getByRole('button', { name: 'Show archive' }).click();
    page.once('dialog', (dialog) => dialog.accept());
    await choose('Delete');
    await until(async () => (await lists())[1].length === 0, "the box's row deleted");
    assert.deepEqual(await lists(), [local, []]);
    assert.deepEqual(h.errors, []);
  });
  test("the rail of the box's session reads and writes on the box after the lists are read again", async () => {
    await control('reset', {});
    await control('onboarded', { value: true });
    await seedTwoComputers();
    const folder = (path) => ({ path, label: path, writable: false, exists: true });
    await control('sessions', {
      sessions: [
        { session_id: 's1', title: 'Local notes', roots: [folder('/home/me/local-notes')] },
      ],
    });
    await control('machines/m1/sessions', {
      sessions: [{ session_id: 's1', title: 'Remote backups', roots: [folder('/srv/backups')] }],
    });
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/`);
    await waitForBooted(page);
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );
    await page
      .locator('.ocean-row[data-session-id="s1"]')
      .filter({ hasText: 'Remote backups' })
      .locator('.ocean-row-main')
      .click();
    // This computer's list, which also holds "s1", is read again after the
    // box's session opened.
    await page.waitForResponse(
      (r) => new URL(r.url()).pathname === '/v1/sessions' && r.request().method() === 'GET',
    );
    const railToggle = page.locator('.main-topbar-end .ocean-icon-button[aria-pressed="false"]');
    if (await railToggle.count()) await railToggle.click();
    await page.locator('#rail-tab-access').click();
    const access = page.locator('#rail-panel-access');
    await access.getByText('/srv/backups').first().waitFor();
    assert.equal(await access.getByText('/home/me/local-notes').count(), 0);
    // Removing the folder removes it from the box's session only.
    await access.getByRole('button', { name: 'Remove' }).first().click();
    const roots = async (path) => (await get(path)).roots.map((r) => r.path);
    await until(
      async () => (await roots('/v1/machines/m1/p/v1/sessions/s1/roots')).length === 0,
      "the box's folder removed",
    );
    assert.deepEqual(await roots('/v1/sessions/s1/roots'), ['/home/me/local-notes']);
    assert.deepEqual(h.errors, []);
  });
  test("going from this computer's session to the box's one of the same id shows the box's folders and board", async () => {
    await control('reset', {});
    await control('onboarded', { value: true });
    await seedTwoComputers();
    const folder = (path) => ({ path, label: path, writable: false, exists: true });
    const board = (title) => ({
      space: 'sp1',
      items: [{ id: 1, title, state: 'open', creator: 'you', timeline: [] }],
    });
    await control('sessions', {
      sessions: [
        {
          session_id: 's1',
          title: 'Local notes',
          roots: [folder('/home/me/local-notes')],
          board: board('Tidy the notes'),
        },
      ],
    });
    await control('machines/m1/sessions', {
      sessions: [
        {
          session_id: 's1',
          title: 'Remote backups',
          roots: [folder('/srv/backups')],
          board: board('Rotate the backups'),
        },
      ],
    });
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/s1`);
    await waitForBooted(page);
    const rows = page.locator('.ocean-row[data-session-id="s1"]');
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );
    await rows.filter({ hasText: 'Local notes' }).locator('.ocean-row-main').click();
    const railToggle = page.locator('.main-topbar-end .ocean-icon-button[aria-pressed="false"]');
    if (await railToggle.count()) await railToggle.click();
    await page.locator('#rail-tab-files').click();
    const files = page.locator('#rail-panel-files');
    await files.getByText('/home/me/local-notes').first().waitFor();
    await page.locator('#rail-tab-board').click();
    const boardPanel = page.locator('#rail-panel-board');
    await boardPanel.getByText('Tidy the notes').first().waitFor();

    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    await boardPanel.getByText('Rotate the backups').first().waitFor();
    assert.equal(await boardPanel.getByText('Tidy the notes').count(), 0);
    await page.locator('#rail-tab-files').click();
    await files.getByText('/srv/backups').first().waitFor();
    assert.equal(await files.getByText('/home/me/local-notes').count(), 0);
    assert.deepEqual(h.errors, []);
  });
  test("a message typed for the box's session stays with it, not with this computer's of the same id", async () => {
    await control('reset', {});
    await control('onboarded', { value: true });
    await seedTwoComputers();
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/s1`);
    await waitForBooted(page);
    const rows = page.locator('.ocean-row[data-session-id="s1"]');
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );
    const box = page.locator('.session-composer textarea');
    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    await page.getByTestId('gate-slot').getByText('rm -rf /srv/backups').first().waitFor();
    await box.fill('Rotate the backups tonight');
    await rows.filter({ hasText: 'Local notes' }).locator('.ocean-row-main').click();
    await page.getByTestId('gate-slot').getByText('notes.txt').first().waitFor();
    assert.equal(await box.inputValue(), '');
    // Back on the box's session, its unsent message is there again.
    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    await until(
      async () => (await box.inputValue()) === 'Rotate the backups tonight',
      "the box's unsent message",
    );
    assert.deepEqual(h.errors, []);
  });
  test("a reload on the box's session opens the box's session again, not this computer's of the same id", async () => {
    await control('reset', {});
    await control('onboarded', { value: true });
    await seedTwoComputers();
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/s1`);
    await waitForBooted(page);
    const rows = page.locator('.ocean-row[data-session-id="s1"]');
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );
    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    await page.getByTestId('gate-slot').getByText('rm -rf /srv/backups').first().waitFor();
    await page.waitForFunction(() => location.hash === '#/s/s1?m=m1');
    await page.reload();
    await waitForBooted(page);
    await page.getByTestId('gate-slot').getByText('rm -rf /srv/backups').first().waitFor();
    assert.match(await rows.filter({ hasText: 'Remote backups' }).getAttribute('class'), /active/);
    assert.equal(await page.getByTestId('gate-slot').getByText('notes.txt').count(), 0);
    assert.deepEqual(h.errors, []);
  });
  test("going to another agent and back returns to the box's session, not this computer's of the same id", async () => {
    await control('reset', {});
    await control('onboarded', { value: true });
    await seedTwoComputers();
    await control('sessions', {
      sessions: [{ session_id: 'c9', title: 'Quick question', agent: 'chat' }],
    });
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/s1`);
    await waitForBooted(page);
    const rows = page.locator('.ocean-row[data-session-id="s1"]');
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );
    await rows.filter({ hasText: 'Remote backups' }).locator('.ocean-row-main').click();
    await page.getByTestId('gate-slot').getByText('rm -rf /srv/backups').first().waitFor();
    await page.getByRole('button', { name: 'Ask', exact: true }).click();
    await page.waitForFunction(() => location.hash === '#/s/c9');
    // The next day: the page starts again on the other agent's session.
    await page.reload();
    await waitForBooted(page);
    await page.waitForFunction(
      () => document.querySelectorAll('.ocean-row[data-session-id="s1"]').length === 2,
    );
    await page.getByRole('button', { name: 'Dazaze', exact: true }).click();
    await page.waitForFunction(() => location.hash === '#/s/s1?m=m1');
    await page.getByTestId('gate-slot').getByText('rm -rf /srv/backups').first().waitFor();
    assert.match(await rows.filter({ hasText: 'Remote backups' }).getAttribute('class'), /active/);
    assert.deepEqual(h.errors, []);
  });
});

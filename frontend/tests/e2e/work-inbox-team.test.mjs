// The inbox page and the team view in Debian's chromium against the
// stand-in: requests of this computer and of a connected machine answered in
// place, a reminder channel saved, and a lead's board item finished from the
// team view.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  asDesktopShell,
  leadSession,
  startOnboardedApp,
  teamSummary,
  waitForBooted,
  workerSession,
} from './app-helpers.mjs';

let h;
let control;
let get;

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await control('sessions', {
    sessions: [
      leadSession({
        board: {
          space: 'sp1',
          items: [
            {
              id: 1,
              title: 'Write the release notes',
              state: 'review',
              assignee: 'ana',
              creator: 'lead',
            },
            { id: 2, title: 'Old chore', state: 'done' },
          ],
        },
      }),
      workerSession(),
    ],
  });
  await control('inbox', {
    item: {
      kind: 'directory',
      title: 'Needs a folder',
      session_id: 'lead1',
      session_title: 'Launch plan',
      created_at: '2026-01-01T00:00:01Z',
      data: { path: '/tmp/launch', primary: true, writable: false },
    },
  });
  await control('inbox', {
    item: {
      kind: 'question',
      title: 'Two questions',
      session_id: 'lead1',
      session_title: 'Launch plan',
      created_at: '2026-01-01T00:00:03Z',
      questions: [
        { question: 'Which day?', header: 'day', options: ['Monday', 'Friday'] },
        { question: 'Who signs?', header: 'signer', options: ['Ana', 'Bo'] },
      ],
    },
  });
  await control('machines', { machines: [{ id: 'm1', name: 'Studio', connected: true }] });
  // Ids are unique per server only; the remote one is given its own here so
  // that the page's record of which machine holds an item stays unambiguous.
  await control('machines/m1/inbox', {
    item: {
      id: 'remote-1',
      kind: 'notice',
      title: 'Backup finished',
      session_id: 'r1',
      session_title: 'Nightly backup',
      created_at: '2026-01-01T00:00:02Z',
    },
  });
  await control('access', {
    connectors: [{ name: 'slack', connected: true, approval_owner_ids: ['U1'] }],
  });
  await control(
    'teams',
    teamSummary({
      items: [
        {
          id: 1,
          title: 'Write the release notes',
          state: 'review',
          group: 'review',
          assignee: 'ana',
          updated: 1000,
        },
      ],
      workers: [{ actor: 'ana', role: 'writer', session_id: 'w1', running: true, items: [1] }],
      lead: { running: false },
      totals: {
        done: 1,
        total: 2,
        elapsed_s: 120,
        tokens: 2000,
        asks_answered: 0,
        asks_waiting: 0,
      },
      counts: { waiting: 0, working: 0, review: 1, queued: 0 },
      generated_at: 1060,
    }),
  );
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

describe('the inbox page', () => {
  test('answers requests of this computer and of a connected machine in place', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/s/lead1`);
    await waitForBooted(page);
    await page.getByRole('button', { name: 'Needs your input' }).first().click();
    const cards = page.getByTestId('inbox-card');
    await page.waitForFunction(
      () => document.querySelectorAll('[data-testid="inbox-card"]').length === 3,
    );
    assert.deepEqual(await cards.evaluateAll((list) => list.map((card) => card.dataset.kind)), [
      'directory',
      'notice',
      'question',
    ]);
    assert.match(await cards.nth(1).textContent(), /⌂ Studio/);

    await cards.nth(0).getByRole('button', { name: 'Make workspace' }).click();
    await cards.getByRole('button', { name: 'Dismiss' }).click();
    const question = page.locator('[data-testid="inbox-card"][data-kind="question"]');
    await question.getByRole('button', { name: 'Friday' }).click();
    await question.getByRole('button', { name: 'Bo' }).click();
    await page.getByText(/You’re all caught up/).waitFor();

    const local = (await get('/v1/inbox?state=resolved')).items;
    assert.deepEqual(
      local.map((item) => [item.kind, item.resolution]),
      [
        ['directory', '{"granted":true,"path":"/tmp/launch","writable":false}'],
        ['question', '{"day":"Friday","signer":"Bo"}'],
      ],
    );
    const remote = (await get('/v1/machines/m1/p/v1/inbox?state=resolved')).items;
    assert.deepEqual(
      remote.map((item) => item.resolution),
      ['seen'],
    );
  });

  test('saves a Slack channel for reminders and names it on the list', async () => {
    const page = h.page;
    await page.getByRole('tab', { name: 'Reminders' }).click();
    const mirror = page.getByTestId('inbox-mirror');
    await mirror.getByPlaceholder('Find a Slack channel').fill('C42');
    await mirror.getByRole('button', { name: 'Save reminder' }).click();
    await mirror.getByRole('button', { name: 'Use Tavrel only' }).waitFor();
    const bindings = (await get('/v1/inbox/routing')).bindings;
    assert.deepEqual(bindings, [{ name: 'default', channel: 'slack', target: 'C42' }]);
    await page.getByRole('tab', { name: 'To review' }).click();
    await page.getByTestId('inbox-routing').getByText('slack:C42').waitFor();
  });
});

describe('the team view', () => {
  test('the quick look opens a task of the lead, which is marked done in the team view', async () => {
    const page = h.page;
    await page.getByRole('button', { name: 'Launch plan' }).click();
    const quick = page.getByRole('button', { name: 'Team quick look' });
    assert.equal(await quick.textContent(), '0 working · 1 ready for review · 0 queued');
    await quick.click();
    const pop = page.getByTestId('team-quick-pop');
    await pop.getByText('1 of 2 done', { exact: false }).waitFor();
    // Choosing a task in the quick look opens the team view at that task.
    await pop.getByText('Write the release notes').click();
    const team = page.getByTestId('team-view');
    await team.getByTestId('team-task-detail').waitFor();
    await team.getByText('filed by lead').waitFor();
    await team.getByRole('button', { name: 'Mark done' }).click();
    // The detail is loaded again after the change, with the move on its timeline.
    await team.getByText(/moved to done/).waitFor();
    assert.equal((await get('/v1/sessions/lead1/board/item?id=1')).state, 'done');
    await team.getByRole('button', { name: 'Close team view' }).click();
    await team.waitFor({ state: 'detached' });
    assert.deepEqual(h.errors, []);
  });
});

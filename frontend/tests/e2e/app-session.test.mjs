// Working in the application as a newcomer would, in Debian's chromium
// against the stand-in: a session in a project folder with a streamed reply,
// a plan and an approval answered from their cards, the sidebar's row menu,
// and a reload that comes back to the last session.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import os from 'node:os';
import path from 'node:path';
import {
  asDesktopShell,
  clientFrames,
  say,
  startOnboardedApp,
  streamedLengths,
  waitForBooted,
} from './app-helpers.mjs';

let h;
let control;
let get;
const project = path.join(os.tmpdir(), 'tavrel-e2e-project');

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

async function open(address = '/') {
  await h.page.goto(h.site.origin + address);
  await waitForBooted(h.page);
  return h.page;
}

const openSessionId = (page) => page.evaluate(() => location.hash.replace(/^#\/s\//, ''));
const row = (page, title) => page.locator('.ocean-row', { hasText: title });

describe('the application', () => {
  let sessionId;

  test('a Build session starts in the folder chosen at its gate, and its reply streams in', async () => {
    const page = await open();
    await page.getByRole('button', { name: 'Build', exact: true }).click();
    const gate = page.getByTestId('folder-gate');
    await gate.waitFor();
    assert.ok(await gate.getByRole('heading', { name: 'Choose a project folder' }).isVisible());
    await gate.getByRole('textbox').fill(project);
    await gate.getByRole('button', { name: 'Open', exact: true }).click();
    await gate.waitFor({ state: 'detached' });
    await page.locator('[data-testid="session-view"][data-connected="true"]').waitFor();

    const lengths = await streamedLengths(page, control, () =>
      say(page, 'Give me a long overview'),
    );
    assert.ok(lengths.length >= 5, `the reply grew in steps: ${lengths}`);
    assert.match(
      await page.locator('.bubble-assistant').last().textContent(),
      /Here is a longer answer/,
    );

    sessionId = await openSessionId(page);
    const listed = (await get('/v1/sessions')).sessions.find((s) => s.session_id === sessionId);
    assert.deepEqual([listed.agent, listed.workspace], ['code', project]);
    // The sidebar lists the new session under its first words.
    await row(page, 'Give me a long overview').waitFor();
    assert.equal(await page.getByTestId('main-title').textContent(), 'Give me a long overview');
  });

  test('a plan and an approval are answered from the card above the composer', async () => {
    const page = h.page;
    await say(page, 'Make a plan for the release');
    const card = page.getByTestId('planreq-card');
    await card.waitFor();
    assert.match(await card.textContent(), /Read the brief/);
    await card.getByRole('button', { name: 'Approve — ask per step' }).click();
    await page.getByText('Plan approved; starting with step 1.').waitFor();
    assert.deepEqual(await clientFrames(control, sessionId, 'plan_response'), [
      { type: 'plan_response', approved: true, mode: 'interactive' },
    ]);

    await say(page, 'Now write a file with the notes');
    const approval = page.getByTestId('approval-row');
    await approval.waitFor();
    assert.match(await approval.textContent(), /Write notes\.txt/);
    await approval.getByRole('button', { name: 'Allow', exact: true }).click();
    await page.getByText('Done: notes.txt is written.').waitFor();
    assert.equal(await page.getByTestId('gate-slot').count(), 0);
    assert.equal((await clientFrames(control, sessionId, 'approval')).length, 1);
    assert.deepEqual(h.errors, []);
  });

  test('the sidebar renames, pins, archives and deletes sessions', async () => {
    await control('sessions', {
      sessions: [
        {
          session_id: 'ops01',
          title: 'Ops review',
          agent: 'trelvin',
          updated_at: '2026-12-01T00:00:00Z',
          messages: [{ role: 'user', content: 'ops' }],
        },
        {
          session_id: 'old02',
          title: 'Old notes',
          agent: 'trelvin',
          updated_at: '2026-01-01T00:00:00Z',
          messages: [{ role: 'user', content: 'old' }],
        },
      ],
    });
    const page = await open();
    const menu = async (title) => {
      await row(page, title).hover();
      await row(page, title).getByRole('button', { name: 'Task options' }).click();
      return page.getByRole('menu', { name: 'Task options' });
    };

    await (await menu('Ops review')).getByRole('menuitem', { name: 'Rename' }).click();
    const name = page.getByRole('textbox', { name: 'Task name' });
    await name.fill('  Weekly ops review  ');
    await name.press('Enter');
    await row(page, 'Weekly ops review').waitFor();
    assert.equal(
      (await get('/v1/sessions')).sessions.find((s) => s.session_id === 'ops01').title,
      'Weekly ops review',
    );

    await (await menu('Old notes')).getByRole('menuitem', { name: 'Keep at top' }).click();
    await page.waitForFunction(
      () => document.querySelector('.ocean-row .ocean-row-title')?.textContent === 'Old notes',
    );
    assert.equal(
      (await get('/v1/sessions')).sessions.find((s) => s.session_id === 'old02').pinned,
      true,
    );

    await (await menu('Weekly ops review')).getByRole('menuitem', { name: 'Archive' }).click();
    await row(page, 'Weekly ops review').waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Show archive' }).click();
    await row(page, 'Weekly ops review').waitFor();
    await page.getByRole('button', { name: 'Show recent work' }).click();

    // Deleting asks first; the question names the session.
    let question = '';
    page.once('dialog', (dialog) => {
      question = dialog.message();
      void dialog.accept();
    });
    await (await menu('Old notes')).getByRole('menuitem', { name: 'Delete' }).click();
    await row(page, 'Old notes').waitFor({ state: 'detached' });
    assert.match(question, /^Delete 'Old notes'\?/);
    const ids = (await get('/v1/sessions')).sessions.map((s) => s.session_id);
    assert.ok(!ids.includes('old02'), 'the server no longer holds it');
    assert.ok(ids.includes('ops01'), 'the archived one is kept');
  });

  test('a message that needs a folder waits for one: cancelled it goes back, sent in a temporary folder', async () => {
    await control('reset');
    await control('onboarded', { value: true });
    // A newcomer's page: no agent has a last session yet.
    await h.page.evaluate(() => window.localStorage.clear());
    const page = await open();
    await page.getByRole('button', { name: 'Build', exact: true }).click();
    await page.getByTestId('folder-gate').getByRole('button', { name: 'Cancel' }).click();
    await say(page, 'Sketch the landing page');
    const dialog = page.getByTestId('send-folder-dialog');
    await dialog.waitFor();
    assert.ok(
      await dialog.getByRole('heading', { name: 'Where should Build Fernwick work?' }).isVisible(),
    );
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    assert.equal(
      await page.locator('.session-composer textarea').inputValue(),
      'Sketch the landing page',
    );

    await page.locator('.session-composer textarea').press('Enter');
    await dialog.waitFor();
    await dialog.getByRole('button', { name: 'Use temporary folder' }).click();
    await page.getByText('Temporary folder created · git initialized').waitFor();
    await page.getByText('You said: Sketch the landing page.', { exact: false }).waitFor();
    const id = await openSessionId(page);
    assert.equal(
      (await get('/v1/sessions')).sessions.find((s) => s.session_id === id).workspace,
      path.join(os.tmpdir(), 'standin-scratch', id),
    );
  });

  test('a reload comes back to the session that was open', async () => {
    await control('sessions', {
      sessions: [
        {
          session_id: 'keep03',
          title: 'Budget draft',
          agent: 'trelvin',
          updated_at: '2025-06-01T00:00:00Z',
          messages: [
            { role: 'user', content: 'Draft the budget' },
            { role: 'assistant', content: 'Here is the budget draft.' },
          ],
        },
      ],
    });
    const page = await open();
    await row(page, 'Budget draft').click();
    await page.getByText('Here is the budget draft.').waitFor();
    await page.waitForFunction(() => location.hash === '#/s/keep03');
    await page.reload();
    await waitForBooted(page);
    await page.getByText('Here is the budget draft.').waitFor();
    assert.equal(await page.getByTestId('main-title').textContent(), 'Budget draft');
    assert.equal(await openSessionId(page), 'keep03');
  });
});

describe('a session whose earlier messages cannot be read', () => {
  // The session's history read answered as a failing server answers it; a
  // 404 is a session the server does not know yet, which has no messages.
  const cases = [
    [
      '500 with a detail',
      { status: 500, detail: 'The session store is locked.' },
      /could not be read: The session store is locked\. Trying again…/,
    ],
    [
      'a body that is not JSON',
      { status: 502, text: '<html>Bad gateway</html>' },
      /could not be read: the server did not answer\./,
    ],
    ['a dropped connection', { drop: true }, /could not be read: the server did not answer\./],
    ['404, a session not known yet', { status: 404, detail: 'No such session.' }, null],
  ];
  for (const [name, fault, shown] of cases) {
    test(`says so in its transcript and reads them again: ${name}`, async () => {
      await control('sessions', {
        sessions: [
          {
            session_id: 'hist1',
            title: 'Quarterly figures',
            messages: [
              { role: 'user', content: 'Sum the figures' },
              { role: 'assistant', content: 'The total is 42.' },
            ],
          },
        ],
      });
      const route = 'GET /v1/sessions/hist1/messages';
      await control('faults', { route, ...fault });
      try {
        await h.page.goto('about:blank');
        const page = await open('/#/s/hist1');
        await row(page, 'Quarterly figures').waitFor();
        const view = page.getByTestId('session-view');
        if (shown) {
          await view.getByText(shown).waitFor();
          assert.equal(await page.getByText('The total is 42.').count(), 0);
          // Once the server answers again, the history comes by itself.
          await control('faults', { route, clear: true });
          await page.getByText('The total is 42.').waitFor();
          assert.equal(await view.getByText(/could not be read/).count(), 0);
        } else {
          await page.locator('.session-composer textarea').waitFor();
          assert.equal(await page.getByText(/could not be read/).count(), 0);
        }
      } finally {
        await control('faults', { route, clear: true });
      }
      assert.deepEqual(h.errors, []);
    });
  }
});

test("a failed first read of the lists is told, and a failed poll keeps this computer's and the box's sessions in the sidebar", async () => {
  await control('sessions', { sessions: [{ session_id: 'kept1', title: 'Kept locally' }] });
  // A first read that fails says so instead of "Your work will appear here."
  await control('faults', { route: 'GET /v1/sessions', status: 500, detail: 'Busy.' });
  await h.page.goto('about:blank');
  const page = await open('/');
  await page.getByText('Your work could not be read just now.', { exact: false }).waitFor();
  assert.equal(await page.getByText('Your work will appear here.').count(), 0);
  await control('faults', { route: 'GET /v1/sessions', clear: true });
  await row(page, 'Kept locally').waitFor();
  assert.equal(
    await page.getByText('Your work could not be read just now.', { exact: false }).count(),
    0,
  );
  await control('machines', { machines: [{ id: 'm1', name: 'Lab box', connected: true }] });
  await control('machines/m1/sessions', {
    sessions: [{ session_id: 'kept2', title: 'Kept on the box' }],
  });
  await row(page, 'Kept on the box').waitFor();
  const routes = ['GET /v1/sessions', 'GET /v1/machines', 'GET /v1/machines/m1/sessions'];
  for (const route of routes) await control('faults', { route, status: 500, detail: 'Busy.' });
  try {
    // Two later polls of every list answer with the failure.
    const failed = new Map();
    const count = (r) => {
      const where = new URL(r.url()).pathname;
      if (r.status() === 500) failed.set(where, (failed.get(where) ?? 0) + 1);
    };
    page.on('response', count);
    // The lists are read every 5 s: this waits up to a minute on a loaded machine.
    const lists = ['/v1/sessions', '/v1/machines', '/v1/machines/m1/sessions'];
    for (let i = 0; i < 600 && !lists.every((where) => (failed.get(where) ?? 0) >= 2); i++)
      await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(
      lists.map((where) => (failed.get(where) ?? 0) >= 2),
      [true, true, true],
      'two failed polls of each list',
    );
    page.off('response', count);
    assert.ok(await row(page, 'Kept locally').isVisible());
    assert.ok(await row(page, 'Kept on the box').isVisible());
  } finally {
    for (const route of routes) await control('faults', { route, clear: true });
  }
  assert.deepEqual(h.errors, []);
});

test('the folder gate tells a refused or unreadable open where it was asked, and opens once per click', async () => {
  const route = 'POST /v1/workspaces/open';
  const opens = [];
  const count = (r) => {
    if (r.method() === 'POST' && new URL(r.url()).pathname === '/v1/workspaces/open') opens.push(r);
  };
  // A fresh start: no folder chosen before, so that Build asks for one.
  await control('reset', {});
  await control('onboarded', { value: true });
  await h.page.goto(`${h.site.origin}/`);
  await h.page.evaluate(() => localStorage.clear());
  await h.page.goto('about:blank');
  const page = await open('/');
  page.on('request', count);
  try {
    await page.getByRole('button', { name: 'Build', exact: true }).click();
    const gate = page.getByTestId('folder-gate');
    await gate.getByRole('textbox').fill('/srv/elsewhere');
    const cases = [
      [
        { status: 403, detail: 'That folder is outside what this server may open.' },
        'That folder is outside what this server may open.',
      ],
      [{ status: 500, text: '<html>Internal error</html>' }, 'Could not open that folder.'],
      [{ drop: true }, 'Could not open that folder.'],
    ];
    for (const [fault, shown] of cases) {
      await control('faults', { route, ...fault, delay_ms: 300 });
      const before = opens.length;
      await gate.getByRole('button', { name: 'Open', exact: true }).dblclick();
      await gate.getByText(shown, { exact: true }).waitFor();
      assert.equal(opens.length - before, 1, `one open for ${shown}`);
      assert.equal(await gate.getByRole('textbox').inputValue(), '/srv/elsewhere');
    }
  } finally {
    page.off('request', count);
    await control('faults', { route, clear: true });
  }
  assert.deepEqual(h.errors, []);
});

test("the unread note shows beside a cloud box's rows, and a failed read of the cloud list keeps that box's sessions", async () => {
  await control('reset', {});
  await control('onboarded', { value: true });
  await control('machines', {
    cloud: true,
    machines: [{ id: 'c1', name: 'Cloud box', connected: true }],
  });
  await control('machines/c1/sessions', {
    sessions: [{ session_id: 'oncloud', title: 'Kept on the cloud' }],
  });
  const note = 'Your work could not be read just now. It is asked for again in a moment.';
  // This computer's first read fails while the cloud box answers: its rows
  // show, and so does the note that this computer's own list is missing.
  await control('faults', { route: 'GET /v1/sessions', status: 500, detail: 'Busy.' });
  await h.page.goto('about:blank');
  const page = await open('/');
  const cloudRow = row(page, 'Kept on the cloud');
  try {
    await cloudRow.waitFor();
    await page.getByText(note, { exact: true }).waitFor();
  } finally {
    await control('faults', { route: 'GET /v1/sessions', clear: true });
  }
  await page.getByText(note, { exact: true }).waitFor({ state: 'detached' });

  const route = 'GET /v1/cloud/machines';
  let failed = 0;
  const answered = (r) => {
    if (new URL(r.url()).pathname === '/v1/cloud/machines' && r.status() >= 400) failed += 1;
  };
  const dropped = (r) => {
    if (new URL(r.url()).pathname === '/v1/cloud/machines') failed += 1;
  };
  page.on('response', answered);
  page.on('requestfailed', dropped);
  try {
    for (const fault of [
      { status: 503, detail: 'The cloud is busy.' },
      { status: 502, text: '<html>Bad gateway</html>' },
      { drop: true },
    ]) {
      await control('faults', { route, ...fault });
      // Two failed polls (every 5 s): the second comes after the first was
      // drawn. This waits up to a minute on a loaded machine.
      const start = failed;
      for (let i = 0; i < 600 && failed - start < 2; i++)
        await new Promise((r) => setTimeout(r, 100));
      assert.ok(
        failed - start >= 2,
        `two failed reads of the cloud list with ${JSON.stringify(fault)}`,
      );
      assert.ok(
        await cloudRow.isVisible(),
        `the cloud box's row is kept with ${JSON.stringify(fault)}`,
      );
    }
  } finally {
    page.off('response', answered);
    page.off('requestfailed', dropped);
    await control('faults', { route, clear: true });
  }
  // A real answer that the account is signed out still empties the list.
  await control('machines', { cloud: true, machines: [], session: 'signed_out' });
  await cloudRow.waitFor({ state: 'detached' });
  assert.deepEqual(h.errors, []);
});

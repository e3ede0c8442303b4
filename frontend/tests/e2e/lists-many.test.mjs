// Lists of 2,000 entries in Debian's chromium against the stand-in: the
// sessions of the rail, the memories, the skills, the specialists, the
// routines, the session search and the team chat. Each draws only the rows
// near the window, reaches its last entry by scrolling, keeps its rows in
// reading order for the keyboard, and keeps the drawn rows' text in the page
// for find-in-page. A row's menu lies over the rows drawn after it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  leadSession,
  startOnboardedApp,
  teamSummary,
  until,
  waitForBooted,
  workerSession,
} from './app-helpers.mjs';

const many = 2000;
let h;
let control;

before(async () => {
  ({ h, control } = await startOnboardedApp());
  await control('sessions', {
    sessions: [
      ...Array.from({ length: many }, (_, i) => ({
        session_id: `s${i}`,
        title: `Session ${String(i).padStart(4, '0')}`,
        updated_at: 1000 + i,
      })),
      leadSession({ team: { chat_enabled: true }, updated_at: 1 }),
      workerSession(),
    ],
  });
  await control(
    'teams',
    teamSummary({
      items: [],
      workers: [{ actor: 'ana', role: 'writer', session_id: 'w1', running: true, items: [] }],
      lead: { running: false },
      totals: { done: 0, total: 0, elapsed_s: 1, tokens: 1, asks_answered: 0, asks_waiting: 0 },
      counts: { waiting: 0, working: 0, review: 0, queued: 0 },
      generated_at: 1,
    }),
  );
  await control('memory', {
    memory: Array.from({ length: many }, (_, i) => ({
      content: `Memory ${String(i).padStart(4, '0')} about the quarterly ledgers`,
    })),
  });
  // The stand-in's own records, as a server that has been in use for long
  // holds them (two thousand requests would only slow the set-up).
  const state = h.standin.state;
  state.skills = Array.from({ length: many }, (_, i) => ({
    name: `skill-${String(i).padStart(4, '0')}`,
    description: `Skill ${i}`,
    instructions: 'x',
    files: 0,
    scope: 'global',
    source: 'local',
    enabled: true,
  }));
  for (let i = 0; i < many; i++)
    state.automations.set(`task-${i}`, {
      id: `task-${i}`,
      title: `Routine ${String(i).padStart(4, '0')}`,
      instructions: 'Sum up the ledgers',
      cron: '0 9 * * *',
      enabled: true,
      workspace: '',
      agent: 'trelvin',
      always_allowed: [],
      seen_runs_at: 0,
      runs: [],
    });
  state.teamChat = {
    t1: Array.from({ length: many }, (_, i) => ({
      seq: i + 1,
      author: i % 3 ? 'ana' : 'lead',
      author_role: i % 3 ? 'worker' : 'lead',
      text: `Message ${String(i).padStart(4, '0')} for @ana`,
      ts: new Date(Date.UTC(2026, 0, 1) + i * 60_000).toISOString(),
    })),
  };
  state.personas.push(
    ...Array.from({ length: many }, (_, i) => ({
      id: `p${i}`,
      name: `Specialist ${String(i).padStart(4, '0')}`,
      tagline: 'Reads ledgers',
      enabled: true,
      models: [],
    })),
  );
});
after(async () => {
  await h?.close();
});

// Scrolls the element that scrolls `rowSelector`'s rows by `by` pixels (to
// its end when `by` is Infinity).
function scrollRows([rowSelector, by]) {
  const row = document.querySelector(rowSelector);
  for (let el = row?.parentElement; el; el = el.parentElement) {
    const { overflowY } = getComputedStyle(el);
    if (overflowY === 'auto' || overflowY === 'scroll') {
      el.scrollTop = by === Infinity ? el.scrollHeight : el.scrollTop + by;
      return true;
    }
  }
  return false;
}

const lists = [
  {
    name: 'the sessions of the rail',
    open: '#/s/s1999',
    row: '.ocean-row',
    first: 'Session 1999',
    last: 'Session 0000',
  },
  {
    name: 'the memories',
    open: '#/settings/memory',
    row: '.memory-row',
    first: 'Memory 0000',
    last: 'Memory 1999',
  },
  {
    name: 'the skills',
    open: '#/settings/skills',
    row: '.skills-row',
    first: 'skill-0000',
    last: 'skill-1999',
  },
  {
    name: 'the specialists',
    open: '#/settings/fernwicks',
    row: '.persona-row',
    first: 'Specialist 0000',
    last: 'Specialist 1999',
  },
  {
    name: 'the routines',
    open: '#/s/s1999',
    // The sidebar's first entry opens the routines.
    click: '.ocean-nav .ocean-nav-item >> nth=0',
    row: '[data-testid="routine-card"]',
    first: 'Routine 0000',
    last: 'Routine 1999',
    item: '[data-testid="routine-card"]',
  },
];

describe('lists of 2,000 entries', () => {
  for (const list of lists) {
    test(`${list.name} draw the rows near the window and reach the last by scrolling`, async () => {
      const page = h.page;
      await page.goto('about:blank');
      await page.goto(`${h.site.origin}/${list.open}`);
      await waitForBooted(page);
      if (list.click) await page.locator(list.click).click();
      const rows = page.locator(list.row);
      await rows.filter({ hasText: list.first }).first().waitFor();
      const drawn = await rows.count();
      assert.ok(drawn > 3 && drawn < 80, `${list.name}: ${drawn} rows drawn of ${many}`);
      // The drawn rows are the page's own text: find-in-page sees them.
      assert.equal(
        await page.evaluate((text) => document.body.innerText.includes(text), list.first),
        true,
      );
      // The rows follow one another in the document as on screen, so the
      // keyboard meets them in reading order.
      const tops = await rows.evaluateAll((els) => els.map((el) => el.getBoundingClientRect().top));
      assert.deepEqual(
        tops,
        [...tops].sort((a, b) => a - b),
        `${list.name}: rows in document order`,
      );

      // Scrolled to the end (the list's height settles as rows are measured).
      const lastRow = rows.filter({ hasText: list.last });
      for (let i = 0; i < 50 && !(await lastRow.count()); i++) {
        assert.ok(await page.evaluate(scrollRows, [list.row, Infinity]), 'a scroller');
        await page.waitForTimeout(50);
      }
      await lastRow.first().waitFor();
      assert.ok((await rows.count()) < 80);
      // The last row is drawn inside the window, not under another row.
      const box = await lastRow.first().boundingBox();
      const top = await page.evaluate(
        ([x, y, item]) => document.elementFromPoint(x, y)?.closest(item)?.textContent,
        [box.x + 4, box.y + box.height / 2, list.item ?? '[role="listitem"]'],
      );
      assert.ok(top?.includes(list.last), `${list.name}: the last row shows "${top}"`);
      assert.deepEqual(h.errors, []);
    });
  }

  test("a session row's menu lies over the rows drawn after it, and Tab goes down the rows", async () => {
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/s1999`);
    await waitForBooted(page);
    const row = page.locator('.ocean-row[data-session-id="s1995"]');
    await row.waitFor();
    await row.hover();
    await row.locator('.ocean-row-more').click();
    const items = page.locator('.ocean-row-menu [role="menuitem"]');
    await items.last().waitFor();
    for (const item of await items.all()) {
      const box = await item.boundingBox();
      const shown = await page.evaluate(
        ([x, y]) => document.elementFromPoint(x, y)?.closest('[role="menuitem"]')?.textContent,
        [box.x + box.width / 2, box.y + box.height / 2],
      );
      assert.equal(shown, await item.textContent(), 'the menu item is the topmost there');
    }
    await page.keyboard.press('Escape');
    await page.locator('.ocean-row-menu').waitFor({ state: 'detached' });

    // A row being renamed keeps what was typed while the list scrolls away
    // and back.
    await row.hover();
    await row.locator('.ocean-row-more').click();
    await items.first().click();
    const field = page.locator('.ocean-rename input');
    await field.fill('A title not saved yet');
    for (let i = 0; i < 50 && !(await page.locator('[data-session-id="s0"]').count()); i++) {
      await page.evaluate(scrollRows, ['.ocean-row', Infinity]);
      await page.waitForTimeout(50);
    }
    for (let i = 0; i < 50 && !(await page.locator('[data-session-id="s1999"]').count()); i++) {
      await page.evaluate(scrollRows, ['.ocean-row', -1e9]);
      await page.waitForTimeout(50);
    }
    await page.locator('[data-session-id="s1999"]').waitFor();
    assert.equal(await field.inputValue(), 'A title not saved yet');
    await field.press('Escape');
    await page.locator('.ocean-rename').waitFor({ state: 'detached' });

    // From a row's main button, Tab reaches its options and then the next
    // row down, across the rows the list draws as it scrolls.
    await page.locator('.ocean-row[data-session-id="s1990"] .ocean-row-main').focus();
    const reached = [];
    for (let i = 0; i < 80; i++) {
      await page.keyboard.press('Tab');
      const at = await page.evaluate(
        () =>
          document.activeElement?.closest('.ocean-row')?.getAttribute('data-session-id') ?? null,
      );
      if (at && reached.at(-1) !== at) reached.push(at);
    }
    assert.deepEqual(
      reached.slice(0, 30),
      Array.from({ length: 30 }, (_, i) => `s${1990 - i}`),
      'Tab goes down the sessions one by one',
    );
    assert.deepEqual(h.errors, []);
  });

  test('a memory being edited keeps its editor and draft while the list scrolls away and back', async () => {
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/settings/memory`);
    await waitForBooted(page);
    const row = page.locator('.memory-row', { hasText: 'Memory 0001' });
    await row.hover();
    await row.locator('[data-testid^="memory-edit-btn-"]').click();
    const editor = page.locator('.memory-row-editing textarea');
    await editor.fill('A draft not saved yet');
    for (let i = 0; i < 50 && !(await page.getByText('Memory 1999').count()); i++) {
      await page.evaluate(scrollRows, ['.memory-row', Infinity]);
      await page.waitForTimeout(50);
    }
    await page.getByText('Memory 1999').first().waitFor();
    for (let i = 0; i < 50 && !(await page.getByText('Memory 0000').count()); i++) {
      await page.evaluate(scrollRows, ['.memory-row', -1e9]);
      await page.waitForTimeout(50);
    }
    await page.getByText('Memory 0000').first().waitFor();
    assert.equal(await editor.inputValue(), 'A draft not saved yet');
    assert.ok((await page.locator('.memory-row').count()) < 80);
    assert.deepEqual(h.errors, []);
  });

  test('the search over 2,000 sessions draws the rows near its window and follows the arrows', async () => {
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/s1999`);
    await waitForBooted(page);
    await page.getByRole('button', { name: 'Find' }).first().click();
    const dialog = page.locator('dialog.ocean-search-layer');
    const options = dialog.getByRole('option');
    await options.first().waitFor();
    const drawn = await options.count();
    assert.ok(drawn > 3 && drawn < 80, `search rows drawn: ${drawn}`);
    // Down 60 rows: the highlighted row is drawn, in view, and named by the
    // field as its active row.
    for (let i = 0; i < 60; i++) await page.keyboard.press('ArrowDown');
    const active = await dialog.locator('input').getAttribute('aria-activedescendant');
    const row = dialog.locator(`[id="${active}"]`);
    assert.equal(await row.getAttribute('aria-selected'), 'true');
    assert.equal(await row.getAttribute('data-position'), '61');
    assert.match(await row.textContent(), /Session 1939/);
    const [list, shown] = await Promise.all([
      dialog.locator('.ocean-search-list').boundingBox(),
      row.boundingBox(),
    ]);
    assert.ok(shown.y >= list.y && shown.y + shown.height <= list.y + list.height + 1);
    // A new query highlights its first row, back at the top of the list.
    await dialog.locator('input').fill('Session 00');
    await options.filter({ hasText: 'Session 0099' }).waitFor();
    const first = dialog.locator(
      `[id="${await dialog.locator('input').getAttribute('aria-activedescendant')}"]`,
    );
    assert.match(await first.textContent(), /Session 0099/);
    await page.keyboard.press('Enter');
    await page.waitForURL(/#\/s\/s99$/);
    assert.deepEqual(h.errors, []);
  });

  test('a team chat of 2,000 messages opens at its end, follows new ones, and stays where the reader scrolled', async () => {
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/lead1`);
    await waitForBooted(page);
    const railToggle = page.locator('.main-topbar-end .ocean-icon-button[aria-pressed="false"]');
    if (await railToggle.count()) await railToggle.click();
    await page.locator('#rail-tab-team').click();
    await page.getByTestId('team-chat-open').click();
    const chat = page.getByTestId('team-chat');
    const messages = chat.getByTestId('chat-message');
    const list = chat.locator('.team-chat-list');
    const inView = async (text) => {
      const row = messages.filter({ hasText: text });
      if (!(await row.count())) return false;
      const [port, box] = await Promise.all([list.boundingBox(), row.first().boundingBox()]);
      return box.y >= port.y - 1 && box.y + box.height <= port.y + port.height + 1;
    };
    await until(() => inView('Message 1999'), 'the newest message at the end of the log');
    const drawn = await messages.count();
    assert.ok(drawn > 3 && drawn < 80, `chat messages drawn: ${drawn}`);

    // A message sent shows at the end.
    const field = chat.locator('.team-chat-input input');
    await field.fill('Sent from the page');
    await field.press('Enter');
    await until(() => inView('Sent from the page'), 'the sent message at the end');

    // Read back up; a message that arrives then leaves the view where it is.
    await list.hover();
    for (let i = 0; i < 5; i++) await page.mouse.wheel(0, -600);
    await until(async () => !(await inView('Sent from the page')), 'the reader to scroll up');
    // The message shown at the middle of the log, once the wheel's scroll
    // has come to rest.
    const shownAtMiddle = () =>
      list.evaluate((el) => {
        const box = el.getBoundingClientRect();
        const at = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
        return at?.closest('[data-testid="chat-message"]')?.textContent ?? null;
      });
    let settled = null;
    await until(async () => {
      const [before, now] = [settled, await list.evaluate((el) => el.scrollTop)];
      settled = now;
      return before === now;
    }, 'the scroll to come to rest');
    const reading = await shownAtMiddle();
    assert.ok(reading, 'a message at the middle of the log');
    const height = await list.evaluate((el) => el.scrollHeight);
    h.standin.state.teamChat.t1.push({
      seq: many + 2,
      author: 'lead',
      author_role: 'lead',
      text: 'Arrived while reading',
      ts: new Date().toISOString(),
    });
    // It is not drawn, far below the view, but the log has grown by it; the
    // reader still sees the message they were reading.
    await until(
      async () => (await list.evaluate((el) => el.scrollHeight)) > height,
      'the log to take the new message',
    );
    assert.equal(await shownAtMiddle(), reading, 'the view stays');
    assert.equal(await inView('Arrived while reading'), false);
    assert.deepEqual(h.errors, []);
  });
});

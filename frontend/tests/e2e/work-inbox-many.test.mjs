// An inbox of 2,000 requests and a board of 2,000 tasks in Debian's chromium
// against the stand-in: only the rows near the window are drawn, the last
// one is reached by scrolling, a poll that answers the same list redraws
// nothing, and answering a request in place still works.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startOnboardedApp, waitForBooted } from './app-helpers.mjs';

let h;
let control;

before(async () => {
  ({ h, control } = await startOnboardedApp());
  await control('sessions', {
    sessions: [
      {
        session_id: 'board1',
        title: 'Big board',
        board: {
          space: 'sp1',
          items: Array.from({ length: 2000 }, (_, i) => ({
            id: i + 1,
            title: `Task ${i + 1}`,
            state: 'open',
          })),
        },
      },
    ],
  });
  for (let i = 0; i < 2000; i++)
    await control('inbox', {
      item: {
        kind: 'notice',
        title: `Request ${String(i).padStart(4, '0')}`,
        session_id: `s${i % 20}`,
        session_title: `Session ${i % 20}`,
        created_at: new Date(Date.UTC(2026, 0, 1) + i * 1000).toISOString(),
      },
    });
});
after(async () => {
  await h?.close();
});

test('an inbox of 2,000 requests draws the cards near the window', async () => {
  const page = h.page;
  await page.goto(`${h.site.origin}/`);
  await waitForBooted(page);
  await page.getByRole('button', { name: 'Needs your input' }).first().click();
  await page.locator('[data-testid="inbox-card"]').first().waitFor();
  const drawn = () => page.locator('[data-testid="inbox-card"]').count();
  const first = await drawn();
  assert.ok(first > 2 && first < 60, `cards drawn: ${first}`);

  // A poll that answers the same list changes no card in the page.
  await page.evaluate(() => {
    window.__changed = 0;
    new MutationObserver((records) => (window.__changed += records.length)).observe(
      document.querySelector('.inbox-page'),
      { childList: true, subtree: true, characterData: true },
    );
  });
  await page.waitForTimeout(4500);
  assert.equal(await page.evaluate(() => window.__changed), 0, 'an equal poll redraws nothing');

  // Scrolled to the end, the last request shows, and still only a few cards.
  const order = await page.locator('[data-testid="inbox-card"]').allTextContents();
  const last = order[0].includes('Request 1999') ? 'Request 0000' : 'Request 1999';
  for (let i = 0; i < 200 && !(await page.getByText(last).count()); i++) {
    await page.evaluate(() => {
      const card = document.querySelector('[data-testid="inbox-card"]');
      for (let el = card; el; el = el.parentElement)
        if (getComputedStyle(el).overflowY === 'auto') return el.scrollBy(0, 8000);
    });
    await page.waitForTimeout(20);
  }
  await page.getByText(last).waitFor();
  assert.ok((await drawn()) < 60);
  await page
    .locator('[data-testid="inbox-card"]', { hasText: last })
    .getByRole('button', { name: 'Dismiss' })
    .click();
  await page.getByText(last).waitFor({ state: 'detached' });
  assert.equal(h.errors.length, 0, h.errors.join('\n'));
});

test('a board of 2,000 tasks in the rail draws the rows near the window', async () => {
  const page = h.page;
  // A fresh load: the page reads its start route once.
  await page.goto('about:blank');
  await page.goto(`${h.site.origin}/#/s/board1`);
  await waitForBooted(page);
  await page.getByRole('button', { name: 'Show side panel' }).click();
  const rail = page.getByTestId('right-rail');
  await rail.getByRole('tab', { name: /^Board/ }).click();
  await rail.locator('.board-rail-row').first().waitFor();
  const drawn = () => rail.locator('.board-rail-row').count();
  assert.ok((await drawn()) < 120, `rows drawn: ${await drawn()}`);
  for (let i = 0; i < 300 && !(await rail.getByText('Task 2000', { exact: true }).count()); i++) {
    await page.evaluate(() => {
      const row = document.querySelector('.board-rail-row');
      for (let el = row; el; el = el.parentElement)
        if (getComputedStyle(el).overflowY === 'auto') return el.scrollBy(0, 4000);
    });
    await page.waitForTimeout(20);
  }
  await rail.getByText('Task 2000', { exact: true }).waitFor();
  assert.ok((await drawn()) < 120);
  assert.equal(h.errors.length, 0, h.errors.join('\n'));
});

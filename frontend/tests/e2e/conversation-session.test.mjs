// A work session in Debian's chromium against the stand-in server, as a user
// lives it: a reply streams in, a tool asks for approval and is allowed or
// refused, an unsent draft survives a reload, and an answer given while the
// connection is down is not taken as given.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { rm } from 'node:fs/promises';
import { clientFrames, standinControl, streamedLengths, until } from './app-helpers.mjs';
import { buildTestPage } from './pages/build-page.mjs';

let distDir;
let harness;
let h;
let control;

before(async () => {
  distDir = await buildTestPage('conversation', { prefix: 'conv-dist-', asIndex: true });
  process.env.TAVREL_E2E_DIST = distDir;
  harness = await import('./harness.mjs');
  h = await harness.startE2E();
  control = standinControl(h);
  await control('turn-delay', { ms: 5 });
});

after(async () => {
  await h?.close();
  if (distDir) await rm(distDir, { recursive: true, force: true });
});

async function openSession(id) {
  const { page } = h;
  await page.goto(`${h.site.origin}/tests/e2e/pages/conversation.html?session=${id}&agent=trelvin`);
  await page.locator('[data-testid="session-view"][data-connected="true"]').waitFor();
  return page;
}

async function say(page, text) {
  const box = page.getByRole('textbox');
  await box.fill(text);
  await box.press('Enter');
}

describe('a work session', () => {
  test('a task gets its reply streamed in, then kept as a bubble', async () => {
    const page = await openSession('stream1');
    const lengths = await streamedLengths(page, control, async () => {
      await say(page, 'write a long answer');
      await page.getByText('write a long answer').waitFor();
    });
    assert.ok(lengths.length >= 5, `the reply grew in steps: ${lengths}`);
    assert.deepEqual(
      lengths,
      [...lengths].sort((a, b) => a - b),
    );
    const bubble = page.locator('.bubble-assistant').last();
    assert.match(await bubble.textContent(), /^AssistantHere is a longer answer\. part1 part2/);
    assert.equal(await bubble.locator('p').count(), 2);
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });

  test('a command asks for approval; allowed once, its step finishes', async () => {
    const page = await openSession('approve1');
    await say(page, 'run a command');
    const card = page.getByTestId('approval-card');
    await card.waitFor();
    assert.match(await card.textContent(), /Run a command — list the folder/);
    assert.deepEqual(await card.getByRole('button').allTextContents(), [
      'Allow once',
      'Allow this command for this session',
      'Allow read-only commands',
      'Deny',
    ]);
    await card.getByRole('button', { name: 'Allow once' }).click();
    await page.getByText('The folder holds notes.txt.').waitFor();
    assert.equal(await page.getByTestId('gate-slot').count(), 0);
    await page.getByRole('button', { name: '1 step' }).click();
    const step = page.getByTestId('turn-step');
    assert.match(await step.textContent(), /Ran ls -la — list the folder/);
    assert.equal(await step.getAttribute('data-status'), 'ok');
    assert.ok(await step.getByText('✓ user-approved').isVisible());
    assert.deepEqual(await clientFrames(control, 'approve1', 'approval'), [
      { type: 'approval', decision: 'once' },
    ]);
  });

  test('a file write that is denied shows as refused', async () => {
    const page = await openSession('deny1');
    await say(page, 'write a file for me');
    const row = page.getByTestId('approval-row');
    await row.waitFor();
    assert.match(await row.textContent(), /Write notes\.txt/);
    await row.getByRole('button', { name: 'Deny' }).click();
    await page.getByText('Understood, I left the file alone.').waitFor();
    await page.getByRole('button', { name: '1 step' }).click();
    const step = page.getByTestId('turn-step');
    assert.equal(await step.getAttribute('data-status'), 'denied');
    assert.ok(await step.getByText('denied', { exact: true }).isVisible());
    assert.match(await step.locator('.step-dot').getAttribute('class'), /step-dot-danger/);
    assert.deepEqual(await clientFrames(control, 'deny1', 'approval'), [
      { type: 'approval', decision: 'deny' },
    ]);
  });

  test('an unsent draft is back after a reload', async () => {
    const page = await openSession('draft1');
    await page.getByRole('textbox').fill('An idea I have not sent yet');
    await page.reload();
    await page.locator('[data-testid="session-view"][data-connected="true"]').waitFor();
    assert.equal(await page.getByRole('textbox').inputValue(), 'An idea I have not sent yet');
  });

  test('while the connection is down the card stays open, and it works once it is back', async () => {
    // The page's sockets, so that the answer can be given at a moment when
    // the session has none opening or open: one caught opening keeps the
    // answer and writes it the instant it opens, just before the held server
    // cuts it.
    await h.context.addInitScript(() => {
      const Native = window.WebSocket;
      window.__sockets = [];
      window.WebSocket = class extends Native {
        constructor(...args) {
          super(...args);
          window.__sockets.push(this);
        }
      };
    });
    const page = await openSession('drop1');
    await say(page, 'write a file please');
    const row = page.getByTestId('approval-row');
    await row.waitFor();
    await control('sockets/hold', { session_id: 'drop1' });
    await control('sockets/drop', { session_id: 'drop1' });
    await page.getByTestId('reconnecting').waitFor();
    const note = page.getByTestId('gate-delivery');
    assert.match(await note.textContent(), /connection to this session is down/);
    await until(
      () =>
        page.evaluate(() => {
          const session = window.__sockets.filter((ws) => ws.url.includes('/ws/session/drop1'));
          if (session.some((ws) => ws.readyState <= WebSocket.OPEN)) return false;
          const buttons = document.querySelectorAll('[data-testid="approval-row"] button');
          [...buttons].find((b) => b.textContent.trim() === 'Allow').click();
          return true;
        }),
      'a moment with the session socket closed',
    );
    assert.match(await note.textContent(), /Not sent/);
    await page.waitForTimeout(1500);
    assert.ok(await row.isVisible(), 'the card is still open');
    assert.equal(await page.getByText('✓ user-approved').count(), 0);
    assert.deepEqual(await clientFrames(control, 'drop1', 'approval'), []);

    await control('sockets/hold', { session_id: 'drop1', held: false });
    await page
      .locator('[data-testid="session-view"][data-connected="true"]')
      .waitFor({ timeout: 20000 });
    const again = page.getByTestId('approval-row');
    await again.waitFor();
    await again.getByRole('button', { name: 'Allow', exact: true }).click();
    await page.getByText('Done: notes.txt is written.').waitFor();
    assert.equal(await page.getByTestId('gate-slot').count(), 0);
  });

  // 60 rounds are drawn whole; 1,000 rounds (2,000 rows) only near the window.
  for (const rounds of [60, 1000])
    test(`the view follows the end of a conversation of ${rounds} rounds unless the user scrolls up`, async () => {
      const messages = [];
      for (let i = 0; i < rounds; i++)
        messages.push(
          { role: 'user', content: `Question ${i}` },
          { role: 'assistant', content: `Answer ${i}, with a few words to fill the line.` },
        );
      const id = `follow${rounds}`;
      await control('sessions', { sessions: [{ session_id: id, messages }] });
      const page = await openSession(id);
      await page.getByText(`Answer ${rounds - 1},`).waitFor();
      const gap = () =>
        page.evaluate(() => {
          const el = document.querySelector('.session-scroll');
          return el.scrollHeight - el.scrollTop - el.clientHeight;
        });
      await page.waitForFunction(() => {
        const el = document.querySelector('.session-scroll');
        return el.scrollHeight - el.scrollTop - el.clientHeight <= 48;
      });
      await control('turn-delay', { ms: 20 });
      try {
        await say(page, 'now be slow');
        await page.getByTestId('live-answer').waitFor();
        await page.waitForTimeout(300);
        assert.ok((await gap()) <= 48, 'following the streaming reply');
        await page.mouse.move(600, 300);
        await page.mouse.wheel(0, -1500);
        const jump = page.getByRole('button', { name: 'Jump to latest' });
        await jump.waitFor();
        await page.waitForTimeout(400);
        const after = await gap();
        assert.ok(after > 48, `the view stays where the user scrolled (${after})`);
        await jump.click();
        await page.waitForFunction(() => {
          const el = document.querySelector('.session-scroll');
          return el.scrollHeight - el.scrollTop - el.clientHeight <= 48;
        });
        await page.getByText('Finished the slow answer.').waitFor();
      } finally {
        await control('turn-delay', { ms: 5 });
      }
    });
});

describe('a conversation of thousands of rows', () => {
  test('draws the rows near the window, and scrolling, find and the keyboard reach all of them', async () => {
    const messages = [];
    for (let i = 0; i < 1000; i++)
      messages.push(
        { role: 'user', content: `Question ${i}` },
        {
          role: 'assistant',
          content: `Answer ${i}${i % 7 === 0 ? ':\n\n- a list\n- of two\n\nand a closing line.' : '.'}`,
        },
      );
    await control('sessions', { sessions: [{ session_id: 'many1', messages }] });
    const page = await openSession('many1');
    await page.getByText('Answer 999.').waitFor();
    const view = () =>
      page.evaluate(() => {
        const el = document.querySelector('.session-scroll');
        const rows = [...document.querySelectorAll('.transcript .virtual-row')];
        return {
          gap: el.scrollHeight - el.scrollTop - el.clientHeight,
          drawn: rows.length,
          first: Number(rows[0]?.dataset.index),
          overlaps: rows.some((row, i) => {
            const next = rows[i + 1];
            return (
              next && next.getBoundingClientRect().top < row.getBoundingClientRect().bottom - 0.5
            );
          }),
        };
      });
    await page.waitForFunction(() => {
      const el = document.querySelector('.session-scroll');
      return el.scrollHeight - el.scrollTop - el.clientHeight <= 48;
    });
    let now = await view();
    assert.ok(now.drawn > 3 && now.drawn < 80, `rows drawn at the end: ${now.drawn}`);
    assert.equal(now.overlaps, false);
    // Find-in-page sees the text on screen.
    assert.equal(await page.evaluate(() => window.find('Answer 998.')), true);

    // Back to the first row, wheel by wheel as a reader scrolls.
    await page.mouse.move(600, 300);
    const top = () => page.evaluate(() => document.querySelector('.session-scroll').scrollTop);
    for (let i = 0; i < 300 && (await top()) > 0; i++) {
      await page.mouse.wheel(0, -5000);
      await page.waitForTimeout(20);
    }
    await page.getByText('Question 0', { exact: true }).waitFor();
    now = await view();
    assert.equal(now.first, 0);
    assert.ok(now.drawn < 80, `rows drawn at the start: ${now.drawn}`);
    assert.equal(now.overlaps, false);
    // The keyboard goes from the transcript to the composer below it.
    await page.getByText('Question 0', { exact: true }).click();
    const order = await page.evaluate(() => {
      const rows = [...document.querySelectorAll('.transcript .virtual-row')];
      return rows
        .map((row) => Number(row.dataset.index))
        .every((n, i, all) => i === 0 || n > all[i - 1]);
    });
    assert.equal(order, true, 'the drawn rows stand in the document in their order');
    // The jump to the latest answer lands at the end again.
    await page.evaluate(() => {
      const el = document.querySelector('.session-scroll');
      el.scrollTo({ top: el.scrollHeight });
    });
    await page.getByText('Answer 999.').waitFor();
    await page.waitForFunction(() => {
      const el = document.querySelector('.session-scroll');
      return el.scrollHeight - el.scrollTop - el.clientHeight <= 48;
    });
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });
});

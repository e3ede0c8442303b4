// Board attachments in Debian's chromium against the stand-in: a file named
// "evil.png" whose bytes are an SVG with a script, served as "image/png", is
// offered to save and is never drawn or opened as a page of the app, so its
// script never runs; a real PNG is drawn.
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

const svg =
  '<svg xmlns="http://www.w3.org/2000/svg" onload="localStorage.setItem(\'owned\',\'1\')">' +
  '<script>localStorage.setItem("owned","1")</script></svg>';
// A 1 by 1 PNG.
const png =
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

before(async () => {
  ({ h, control } = await startOnboardedApp());
  await control('sessions', {
    sessions: [
      leadSession({
        board: {
          space: 'sp1',
          items: [
            {
              id: 1,
              title: 'Design the poster',
              state: 'review',
              assignee: 'ana',
              creator: 'lead',
              timeline: [
                { seq: 1, kind: 'created', actor: 'lead' },
                {
                  seq: 2,
                  kind: 'comment',
                  actor: 'ana',
                  body: 'two drafts',
                  refs: ['attachment://evil.png', 'attachment://draft.png#Draft'],
                },
              ],
            },
          ],
          attachments: {
            'evil.png': { type: 'image/png', data_b64: Buffer.from(svg).toString('base64') },
            'draft.png': { type: 'text/html', data_b64: png },
          },
        },
      }),
      workerSession(),
    ],
  });
  await control(
    'teams',
    teamSummary({
      items: [
        {
          id: 1,
          title: 'Design the poster',
          state: 'review',
          group: 'review',
          assignee: 'ana',
          updated: 1000,
        },
      ],
      workers: [{ actor: 'ana', role: 'designer', session_id: 'w1', running: false, items: [1] }],
      lead: { running: false },
      totals: {
        done: 0,
        total: 1,
        elapsed_s: 60,
        tokens: 100,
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

describe('board attachments', () => {
  test('an SVG named evil.png is only offered to save and its script never runs', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/s/lead1`);
    await waitForBooted(page);
    await page.getByRole('button', { name: 'Team quick look' }).click();
    await page.getByTestId('team-quick-pop').getByText('Design the poster').click();
    const detail = page.getByTestId('team-task-detail');
    await detail.waitFor();

    // The real picture is drawn, though the server called it a web page.
    const draft = detail.getByAltText('Draft');
    await draft.waitFor();
    await page.waitForFunction(() => {
      const img = document.querySelector('img[alt="Draft"]');
      return img instanceof HTMLImageElement && img.complete && img.naturalWidth === 1;
    });
    assert.equal(
      await draft.evaluate((img) => img.closest('a')?.getAttribute('target') ?? null),
      null,
    );

    // The disguised one is a link to save, never a picture or a page.
    const evil = detail.getByRole('link', { name: 'evil.png' });
    await evil.waitFor();
    assert.equal(await detail.getByAltText('evil.png').count(), 0);
    assert.equal(await evil.getAttribute('target'), null);
    assert.equal(await evil.getAttribute('download'), 'evil.png');
    const type = await evil.evaluate(async (a) => (await (await fetch(a.href)).blob()).type);
    assert.equal(type, 'application/octet-stream');

    const saved = page.waitForEvent('download');
    await evil.click();
    await saved;
    await draft.click();
    await page.waitForTimeout(500);
    assert.equal(h.context.pages().length, 1);
    assert.equal(await page.evaluate(() => localStorage.getItem('owned')), null);
    assert.deepEqual(h.errors, []);
  });
});

#!/usr/bin/env node
// Browser benchmarks of the conversation views, in Debian's chromium against
// the stand-in server. Prints its figures; it is not part of scripts/test.
//
//   node bench/frontend/conversation.mjs [--runs 5] [--frames 5000] [--rate 200] [--items 2000]
//
// 1. Streaming: the server sends 5,000 assistant_delta frames at 200 per
//    second while the user types into the composer. Printed: the longest
//    gap between animation frames (goal: none over 50 ms) and the input
//    latency of the keystrokes (Event Timing: from the key press to the
//    next paint).
// 2. History: a session whose history makes 2,000 transcript items is
//    opened. Printed: the time from the history's answer to the first paint
//    of the transcript (goal: at most 300 ms), and from navigation start.
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { history } from './history.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, '../../frontend');

function option(name, fallback) {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
}
const runs = option('runs', 5);
const frameCount = option('frames', 5000);
const rate = option('rate', 200);
const itemCount = option('items', 2000);

const percentile = (values, p) => {
  if (!values.length) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
};
const ms = (v) => `${v.toFixed(1)} ms`;


async function main() {
  const { buildTestPage } = await import(path.join(frontend, 'tests/e2e/pages/build-page.mjs'));
  const distDir = await buildTestPage('conversation', {
    prefix: 'conv-bench-dist-',
    logLevel: 'error',
    asIndex: true,
  });
  process.env.TAVREL_E2E_DIST = distDir;
  const harness = await import(path.join(frontend, 'tests/e2e/harness.mjs'));
  const h = await harness.startE2E();
  const { standinControl } = await import(path.join(frontend, 'tests/e2e/app-helpers.mjs'));
  const control = standinControl(h);
  const pageUrl = (session) =>
    `${h.site.origin}/tests/e2e/pages/conversation.html?session=${session}&agent=trelvin`;
  try {
    // ---- streaming ----
    const page = h.page;
    await page.goto(pageUrl('bench-stream'));
    await page.locator('[data-testid="session-view"][data-connected="true"]').waitFor();
    await page.evaluate(() => {
      const w = window;
      w.__gaps = [];
      w.__events = [];
      let last = performance.now();
      const tick = (now) => {
        w.__gaps.push(now - last);
        last = now;
        if (!w.__stop) requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries())
          if (entry.name === 'keydown' || entry.name === 'keypress' || entry.name === 'keyup')
            w.__events.push({
              name: entry.name,
              duration: entry.duration,
              delay: entry.processingStart - entry.startTime,
            });
      }).observe({ type: 'event', durationThreshold: 16, buffered: false });
      // Keystrokes below the observer's threshold still count as fast ones.
      w.__keys = 0;
      document.addEventListener('keydown', () => (w.__keys += 1), true);
    });
    const started = Date.now();
    await control('stream', {
      session_id: 'bench-stream',
      count: frameCount,
      rate,
    });
    const box = page.getByRole('textbox');
    await box.click();
    const typing = (async () => {
      const text = 'typing while the reply streams in ';
      for (let i = 0; Date.now() - started < (frameCount / rate) * 1000 - 500; i++) {
        await page.keyboard.type(text[i % text.length]);
        await page.waitForTimeout(120);
      }
    })();
    await typing;
    await page
      .locator('[data-testid="live-answer"]')
      .waitFor({ state: 'detached', timeout: 120_000 });
    const stream = await page.evaluate(() => {
      const w = window;
      w.__stop = true;
      return { gaps: w.__gaps.slice(2), events: w.__events, keys: w.__keys };
    });
    const elapsed = (Date.now() - started) / 1000;
    const keyDurations = stream.events.filter((e) => e.name === 'keydown').map((e) => e.duration);
    console.log(
      `streaming: ${frameCount} assistant_delta frames at ${rate}/s, ${elapsed.toFixed(1)} s`,
    );
    console.log(`  animation frames: ${stream.gaps.length}`);
    console.log(`  longest frame gap: ${ms(Math.max(...stream.gaps))} (goal: ≤ 50 ms)`);
    console.log(
      `  frame gap p99: ${ms(percentile(stream.gaps, 99))}, p50: ${ms(percentile(stream.gaps, 50))}`,
    );
    console.log(`  frame gaps over 50 ms: ${stream.gaps.filter((g) => g > 50).length}`);
    console.log(
      `  keystrokes: ${stream.keys}, of which slower than 16 ms to the next paint: ${keyDurations.length}`,
    );
    console.log(
      `  input latency (key press to next paint): max ${ms(keyDurations.length ? Math.max(...keyDurations) : 0)}, p95 of the slow ones ${ms(percentile(keyDurations, 95))}`,
    );

    // ---- history ----
    await control('sessions', {
      sessions: [
        {
          session_id: 'bench-history',
          title: 'Long history',
          messages: history(itemCount),
        },
      ],
    });
    const firstPaint = [];
    const sinceStart = [];
    let rendered = 0;
    let totalRows = 0;
    const allRows = [];
    const loadGaps = [];
    for (let run = 0; run < runs; run++) {
      const context = await h.browser.newContext({
        viewport: { width: 1360, height: 900 },
      });
      const port = h.standin.port;
      await context.addInitScript(
        ({ port, token }) => {
          window.__FERNWICK_HTTP__ = `http://127.0.0.1:${port}`;
          window.__FERNWICK_WS__ = `ws://127.0.0.1:${port}`;
          window.__FERNWICK_API_TOKEN__ = token;
          window.__ZEL_PLATFORM__ = 'linux';
          // The first frame painted after the transcript got its rows.
          const watch = new MutationObserver(() => {
            const transcript = document.querySelector('.transcript');
            if (!transcript || transcript.querySelectorAll('.virtual-row, .transcript > *').length < 5)
              return;
            watch.disconnect();
            requestAnimationFrame(() =>
              setTimeout(() => {
                window.__historyPaint = performance.now();
                window.__rows = transcript.querySelectorAll('.virtual-row').length;
              }, 0),
            );
          });
          watch.observe(document, { childList: true, subtree: true });
        },
        { port, token: h.token },
      );
      const p = await context.newPage();
      await p.goto(pageUrl('bench-history'));
      await p.waitForFunction(() => window.__historyPaint !== undefined, null, {
        timeout: 60_000,
      });
      // Then the older rows follow in chunks; the longest frame meanwhile.
      await p.evaluate(() => {
        window.__loadGaps = [];
        let last = performance.now();
        const tick = (now) => {
          window.__loadGaps.push(now - last);
          last = now;
          if (!window.__allRows) requestAnimationFrame(tick);
        };
        requestAnimationFrame(tick);
        // All visible rows drawn: the view rests at the end of the
        // conversation, its last row is drawn and the rows fill the window.
        const check = setInterval(() => {
          const transcript = document.querySelector('.transcript');
          const scroller = document.querySelector('.session-scroll');
          const total = Number(transcript?.dataset.rows ?? 0);
          const rows = transcript ? [...transcript.querySelectorAll('.virtual-row')] : [];
          const last = rows[rows.length - 1];
          const atEnd =
            scroller && scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight <= 2;
          const virtualDone =
            last && Number(last.dataset.index) === total - 1 && atEnd &&
            rows[0].getBoundingClientRect().top <= scroller.getBoundingClientRect().top;
          const plainDone = rows.length === 0 && total > 0 && transcript.childElementCount >= total;
          if (virtualDone || plainDone) {
            window.__allRows = performance.now();
            clearInterval(check);
          }
        }, 5);
      });
      await p.waitForFunction(() => window.__allRows !== undefined, null, {
        timeout: 60_000,
      });
      const figures = await p.evaluate(() => {
        const answer = performance
          .getEntriesByType('resource')
          .find((e) => e.name.includes('/v1/sessions/bench-history/messages'));
        return {
          paint: window.__historyPaint,
          answered: answer ? answer.responseEnd : 0,
          rows: window.__rows,
          all: window.__allRows,
          total: Number(document.querySelector('.transcript').dataset.rows),
          longest: Math.max(...window.__loadGaps),
        };
      });
      firstPaint.push(figures.paint - figures.answered);
      sinceStart.push(figures.paint);
      rendered = figures.rows;
      allRows.push(figures.all - figures.answered);
      loadGaps.push(figures.longest);
      totalRows = figures.total;
      await context.close();
    }
    console.log(`history: ${itemCount} transcript items in ${totalRows} rows, ${runs} runs`);
    console.log(
      `  first paint after the history answered: median ${ms(percentile(firstPaint, 50))}, max ${ms(Math.max(...firstPaint))} (goal: ≤ 300 ms)`,
    );
    console.log(
      `  the first paint holds the latest ${rendered} rows; all visible rows drawn after median ${ms(percentile(allRows, 50))}`,
    );
    console.log(
      `  longest frame gap until then: max ${ms(Math.max(...loadGaps))}`,
    );
    console.log(
      `  first paint since navigation start: median ${ms(percentile(sinceStart, 50))}, max ${ms(Math.max(...sinceStart))}`,
    );
    if (h.errors.length) console.log(`page errors: ${h.errors.join('; ')}`);
  } finally {
    await h.close();
    await rm(distDir, { recursive: true, force: true });
  }
}

await main();

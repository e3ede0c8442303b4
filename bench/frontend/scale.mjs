#!/usr/bin/env node
// The page at scale, in Debian's chromium against the stand-in, with the
// built page (frontend/dist). Each figure is printed with its goal and its
// ratio to a baseline measured in the same run: the same action in a
// session of two messages (or an inbox of ten requests, or a PDF whose every
// page is drawn). It is not part of scripts/test.
//
//   node bench/frontend/scale.mjs [--runs 3]
//
// With TAVREL_BENCH_JSON=1 the last line is "FIGURES " and the figures as
// JSON, for bench/run-all.
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { history } from './history.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, '../../frontend');
const option = (name, fallback) => {
  const at = process.argv.indexOf(`--${name}`);
  return at > 0 ? Number(process.argv[at + 1]) : fallback;
};
const runs = option('runs', 3);
const median = (xs) => (xs.length ? [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)] : 0);
const ms = (v) => `${v.toFixed(1)} ms`;
const figures = {};


// Watches the page's frames and long tasks until `stop` is called.
function monitor() {
  const w = window;
  w.__gaps = [];
  w.__long = [];
  w.__stop = false;
  let last = performance.now();
  const tick = (now) => {
    w.__gaps.push(now - last);
    last = now;
    if (!w.__stop) requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  w.__observer = new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) w.__long.push(entry.duration);
  });
  w.__observer.observe({ type: 'longtask' });
}
function stopMonitor() {
  const w = window;
  w.__stop = true;
  w.__observer.disconnect();
  const gaps = w.__gaps.slice(1);
  return {
    longest: Math.max(0, ...gaps),
    blocked: w.__long.reduce((sum, d) => sum + Math.max(0, d - 50), 0),
    longTasks: w.__long.filter((d) => d > 50).length,
    longestTask: Math.max(0, ...w.__long),
  };
}

async function app(h) {
  const { standinControl } = await import(path.join(frontend, 'tests/e2e/app-helpers.mjs'));
  const control = standinControl(h);
  const open = async (hash) => {
    const context = await h.browser.newContext({
      viewport: { width: 1360, height: 900 },
    });
    await context.addInitScript(
      ({ port, token }) => {
        window.__FERNWICK_HTTP__ = `http://127.0.0.1:${port}`;
        window.__FERNWICK_WS__ = `ws://127.0.0.1:${port}`;
        window.__FERNWICK_API_TOKEN__ = token;
        window.__ZEL_PLATFORM__ = 'linux';
      },
      { port: h.standin.port, token: h.token },
    );
    const page = await context.newPage();
    await page.goto(`${h.site.origin}/${hash}`);
    await page.waitForFunction(
      () => document.documentElement.dataset.booted === 'connected',
      null,
      {
        timeout: 60_000,
      },
    );
    return { page, close: () => context.close() };
  };
  return { control, open };
}

async function conversation(h) {
  const { control, open } = await app(h);
  await control('onboarded', { value: true });
  await control('sessions', {
    sessions: [
      { session_id: 'base', title: 'Short', messages: history(2, { usage: false }) },
      { session_id: 'mid', title: 'Thousand', messages: history(1000, { usage: false }) },
      { session_id: 'big', title: 'Two thousand', messages: history(2000, { usage: false }) },
    ],
  });
  const openSession = async (id) => {
    const opened = await open(`#/s/${id}`);
    await opened.page.locator('[data-testid="session-view"][data-connected="true"]').waitFor();
    await opened.page.waitForTimeout(500);
    return opened;
  };

  // Streaming 2,000 deltas at 200 per second.
  const stream = {};
  for (const id of ['base', 'big']) {
    const { page, close } = await openSession(id);
    await page.evaluate(monitor);
    await control('stream', { session_id: id, count: 2000, rate: 200 });
    await page.locator('[data-testid="live-answer"]').waitFor({ timeout: 30_000 });
    await page
      .locator('[data-testid="live-answer"]')
      .waitFor({ state: 'detached', timeout: 120_000 });
    stream[id] = await page.evaluate(stopMonitor);
    await close();
  }
  figures.streamLongest = {
    value: stream.big.longest,
    base: stream.base.longest,
    goal: 50,
  };
  figures.streamBlocked = {
    value: stream.big.blocked,
    base: stream.base.blocked,
  };

  // Idle for 20 s.
  const idle = {};
  for (const id of ['base', 'mid']) {
    const { page, close } = await openSession(id);
    await page.evaluate(monitor);
    await page.waitForTimeout(20_000);
    idle[id] = await page.evaluate(stopMonitor);
    await close();
  }
  figures.idleLongTask = {
    value: idle.mid.longestTask,
    base: idle.base.longestTask,
    goal: 50,
    count: idle.mid.longTasks,
  };

  // Typing 40 characters: from each key press to the paint after it.
  const typing = {};
  for (const id of ['base', 'mid']) {
    const { page, close } = await openSession(id);
    await page.evaluate(() => {
      window.__keys = [];
      document.addEventListener(
        'keydown',
        (event) => {
          const at = event.timeStamp;
          requestAnimationFrame(() => {
            const channel = new MessageChannel();
            channel.port1.onmessage = () => window.__keys.push(performance.now() - at);
            channel.port2.postMessage(null);
          });
        },
        true,
      );
    });
    await page.locator('.session-composer textarea').click();
    const text = 'forty characters typed into the box now!';
    for (const ch of text) {
      await page.keyboard.type(ch);
      await page.waitForTimeout(60);
    }
    const keys = await page.evaluate(() => window.__keys);
    typing[id] = { median: median(keys), worst: Math.max(...keys) };
    await close();
  }
  figures.typingMedian = {
    value: typing.mid.median,
    base: typing.base.median,
    goal: 16,
  };
  figures.typingWorst = {
    value: typing.mid.worst,
    base: typing.base.worst,
    goal: 50,
  };

  // Opening a session: the first paint of its rows, and all visible rows.
  const opening = { base: { first: [], all: [] }, big: { first: [], all: [] } };
  for (let run = 0; run < runs; run++)
    for (const id of ['base', 'big']) {
      const context = await h.browser.newContext({
        viewport: { width: 1360, height: 900 },
      });
      await context.addInitScript(
        ({ port, token }) => {
          window.__FERNWICK_HTTP__ = `http://127.0.0.1:${port}`;
          window.__FERNWICK_WS__ = `ws://127.0.0.1:${port}`;
          window.__FERNWICK_API_TOKEN__ = token;
          window.__ZEL_PLATFORM__ = 'linux';
          // The first frame with rows, and the first at which the rows fill
          // the view at its end.
          const watch = () => {
            const transcript = document.querySelector('.transcript');
            const scroller = document.querySelector('.session-scroll');
            if (transcript && window.__first === undefined && transcript.firstElementChild)
              window.__first = performance.now();
            if (transcript && scroller && window.__all === undefined) {
              const rows = transcript.querySelectorAll('.virtual-row');
              const total = Number(transcript.dataset.rows);
              const last = rows[rows.length - 1];
              const atEnd = scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight <= 2;
              const full = rows.length
                ? last && Number(last.dataset.index) === total - 1 && atEnd
                : transcript.childElementCount >= total;
              if (full) window.__all = performance.now();
            }
            if (window.__all === undefined) requestAnimationFrame(watch);
          };
          requestAnimationFrame(watch);
        },
        { port: h.standin.port, token: h.token },
      );
      const page = await context.newPage();
      await page.goto(`${h.site.origin}/#/s/${id}`);
      await page.waitForFunction(() => window.__all !== undefined, null, {
        timeout: 60_000,
      });
      const got = await page.evaluate((sid) => {
        const answer = performance
          .getEntriesByType('resource')
          .find((e) => e.name.includes(`/v1/sessions/${sid}/messages`));
        return {
          first: window.__first - answer.responseEnd,
          all: window.__all - answer.responseEnd,
        };
      }, id);
      opening[id].first.push(got.first);
      opening[id].all.push(got.all);
      await context.close();
    }
  figures.openFirstPaint = {
    value: median(opening.big.first),
    base: median(opening.base.first),
    goal: 300,
  };
  figures.openAllRows = {
    value: median(opening.big.all),
    base: median(opening.base.all),
  };

  // The inbox: the longest frame over two polls, with 10 and then 2,000 requests.
  const inbox = {};
  let seeded = 0;
  for (const [name, count] of [
    ['base', 10],
    ['big', 2000],
  ]) {
    for (; seeded < count; seeded++)
      await control('inbox', {
        item: {
          kind: 'notice',
          title: `Request ${seeded}`,
          session_id: `s${seeded % 20}`,
          session_title: `Session ${seeded % 20}`,
          created_at: new Date(Date.UTC(2026, 0, 1) + seeded * 1000).toISOString(),
        },
      });
    const { page, close } = await open('#/s/base');
    await page.getByRole('button', { name: 'Needs your input' }).first().click();
    await page.locator('[data-testid="inbox-card"]').first().waitFor();
    await page.waitForTimeout(500);
    await page.evaluate(monitor);
    await page.waitForTimeout(8500);
    inbox[name] = await page.evaluate(stopMonitor);
    await close();
  }
  figures.inboxLongest = {
    value: inbox.big.longest,
    base: inbox.base.longest,
    goal: 50,
  };
}

// The other long lists: the longest frame of one action on each, with the
// stand-in's few items and then with 2,000 of each (sessions in the rail,
// memories, skills, specialists, routines). `--lists-only` runs these alone.
async function lists(h) {
  const { control, open } = await app(h);
  await control('onboarded', { value: true });
  const state = h.standin.state;
  const actions = [
    ['listsRailSwitch', 'opening another session from the rail', '#/s/base', async (page) => {
      await page.locator('.ocean-row .ocean-row-main').nth(1).click();
    }],
    ['listsSearch', 'opening the session search', '#/s/base', async (page) => {
      await page.locator('.ocean-list-head .ocean-icon-button').first().click();
      await page.locator('dialog.ocean-search-layer [role="option"]').first().waitFor();
    }],
    ['listsMemory', 'opening the memories', '#/settings/context', async (page) => {
      await page.locator('[data-tab="memory"]').last().click();
      await page.locator('.memory-row').first().waitFor();
    }],
    ['listsSkills', 'opening the skills', '#/settings/context', async (page) => {
      await page.locator('[data-tab="skills"]').last().click();
      await page.locator('.skills-row').first().waitFor();
    }],
    ['listsSpecialists', 'opening the specialists', '#/settings/context', async (page) => {
      await page.locator('[data-tab="personas"]').last().click();
      await page.locator('.persona-row').first().waitFor();
    }],
    ['listsRoutines', 'opening the routines', '#/s/base', async (page) => {
      await page.locator('.ocean-nav .ocean-nav-item').nth(0).click();
      await page.locator('[data-testid="routine-card"]').first().waitFor();
    }],
  ];
  const measure = async () => {
    const out = {};
    for (const [key, , hash, act] of actions) {
      const got = [];
      for (let run = 0; run < runs; run++) {
        const { page, close } = await open(hash);
        await page.waitForTimeout(800);
        await page.evaluate(monitor);
        await act(page);
        await page.waitForTimeout(1000);
        got.push((await page.evaluate(stopMonitor)).longest);
        await close();
      }
      out[key] = median(got);
    }
    return out;
  };
  await control('sessions', {
    sessions: [
      { session_id: 'base', title: 'Short', messages: history(2, { usage: false }) },
      { session_id: 'other', title: 'Other', updated_at: 0 },
    ],
  });
  await control('memory', { memory: [{ content: 'One memory' }] });
  state.skills = [{ name: 'one-skill', description: 'One', instructions: 'x', files: 0, scope: 'global', source: 'local', enabled: true }];
  state.automations.set('task-one', { id: 'task-one', title: 'One routine', instructions: 'x', cron: '0 9 * * *', enabled: true, workspace: '', agent: 'trelvin', always_allowed: [], seen_runs_at: 0, runs: [] });
  const base = await measure();
  const many = 2000;
  await control('sessions', {
    sessions: Array.from({ length: many }, (_, i) => ({
      session_id: `list${i}`,
      title: `Session ${i}`,
      updated_at: 1000 + i,
    })),
  });
  await control('memory', {
    memory: Array.from({ length: many }, (_, i) => ({ content: `Memory ${i} about the ledgers` })),
  });
  state.skills = Array.from({ length: many }, (_, i) => ({
    name: `skill-${i}`,
    description: `Skill ${i}`,
    instructions: 'x',
    files: 0,
    scope: 'global',
    source: 'local',
    enabled: true,
  }));
  state.personas.push(
    ...Array.from({ length: many }, (_, i) => ({
      id: `p${i}`,
      name: `Specialist ${i}`,
      tagline: 'Reads ledgers',
      enabled: true,
      models: [],
    })),
  );
  for (let i = 0; i < many; i++)
    state.automations.set(`task-${i}`, {
      id: `task-${i}`,
      title: `Routine ${i}`,
      instructions: 'x',
      cron: '0 9 * * *',
      enabled: true,
      workspace: '',
      agent: 'trelvin',
      always_allowed: [],
      seen_runs_at: 0,
      runs: [],
    });
  const big = await measure();
  for (const [key, label] of actions)
    figures[key] = { value: big[key], base: base[key], goal: 50, label };
}

// A PDF of `pages` pages, each a filled square, with a correct
// cross-reference table.
function makePdf(pages) {
  const objects = ['<< /Type /Catalog /Pages 2 0 R >>', ''];
  const kids = [];
  for (let i = 0; i < pages; i++) {
    const stream = `${i % 2 ? '0 0 1' : '1 0 0'} rg 40 40 200 200 re f`;
    const content = objects.length + 2;
    kids.push(`${objects.length + 1} 0 R`);
    objects.push(
      `<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${content} 0 R >>`,
    );
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(' ')}] /Count ${pages} >>`;
  let out = '%PDF-1.4\n';
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) out += `${String(at).padStart(10, '0')} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1').toString('base64');
}

async function pdf() {
  const { buildTestPage } = await import(path.join(frontend, 'tests/e2e/pages/build-page.mjs'));
  const distDir = await buildTestPage('artifact', {
    prefix: 'scale-artifact-dist-',
    logLevel: 'error',
    asIndex: true,
  });
  // A second instance of the harness, serving the artifact page.
  process.env.TAVREL_E2E_DIST = distDir;
  const harness = await import(`${path.join(frontend, 'tests/e2e/harness.mjs')}?artifact`);
  const h = await harness.startE2E();
  try {
    const { standinControl } = await import(path.join(frontend, 'tests/e2e/app-helpers.mjs'));
    await standinControl(h)('sessions', {
      sessions: [
        {
          session_id: 'pdf1',
          artifacts: [
            {
              path: 'long.pdf',
              name: 'long.pdf',
              kind: 'pdf',
              size: 1,
              modified_at: 0,
              data_url: `data:application/pdf;base64,${makePdf(200)}`,
            },
          ],
        },
      ],
    });
    const page = h.page;
    await page.goto(`${h.site.origin}/tests/e2e/pages/artifact.html?session=pdf1&path=long.pdf`);
    await page.locator('canvas.artifact-pdf-page').first().waitFor({ timeout: 60_000 });
    // Read the whole document, slot by slot, sampling the canvases held.
    const result = await page.evaluate(async () => {
      const bytes = () =>
        [...document.querySelectorAll('canvas.artifact-pdf-page')].reduce(
          (sum, c) => sum + c.width * c.height * 4,
          0,
        );
      const slots = [...document.querySelectorAll('.artifact-pdf-slot')];
      let peak = bytes();
      let pageBytes = 0;
      for (const slot of slots) {
        slot.scrollIntoView();
        for (let i = 0; i < 100 && !slot.querySelector('canvas'); i++)
          await new Promise((r) => setTimeout(r, 10));
        const c = slot.querySelector('canvas');
        if (c) pageBytes = Math.max(pageBytes, c.width * c.height * 4);
        peak = Math.max(peak, bytes());
      }
      return { peak, pageBytes, pages: slots.length };
    });
    figures.pdfPeak = {
      value: result.peak,
      base: result.pageBytes * result.pages,
      pages: result.pages,
    };
  } finally {
    await h.close();
    await rm(distDir, { recursive: true, force: true });
  }
}

const only = process.argv.includes('--pdf-only');
const listsOnly = process.argv.includes('--lists-only');
if (!only) {
  const harness = await import(path.join(frontend, 'tests/e2e/harness.mjs'));
  const h = await harness.startE2E();
  try {
    if (!listsOnly) await conversation(h);
  } finally {
    await h.close();
  }
  // The lists on a stand-in of their own, so that their 2,000 sessions do
  // not weigh on the figures above.
  const lh = await harness.startE2E();
  try {
    await lists(lh);
  } finally {
    await lh.close();
  }
}
if (!listsOnly) await pdf();

const ratio = (f) => (f.base > 0 ? `${(f.value / f.base).toFixed(2)}x` : 'n/a');
const line = (label, f, unit = ms, goal = '') =>
  f && console.log(`${label}: ${unit(f.value)} (baseline ${unit(f.base)}, ratio ${ratio(f)})${goal}`);
const mb = (v) => `${(v / 1048576).toFixed(1)} MB`;
console.log('the page at scale (chromium, built page, stand-in)');
line(
  '  streaming 2,000 deltas at 200/s into 2,000 items, longest frame',
  figures.streamLongest,
  ms,
  ' (goal ≤ 50 ms)',
);
line('  the same, total blocked time', figures.streamBlocked);
line(
  '  opening a 2,000-item session, first paint after its history',
  figures.openFirstPaint,
  ms,
  ' (goal ≤ 300 ms)',
);
line('  the same, all visible rows drawn', figures.openAllRows);
line(
  `  idle 20 s with 1,000 items, longest task (${figures.idleLongTask?.count} over 50 ms)`,
  figures.idleLongTask,
  ms,
  ' (goal: none over 50 ms)',
);
line(
  '  typing 40 characters with 1,000 items, median key to paint',
  figures.typingMedian,
  ms,
  ' (goal ≤ 16 ms)',
);
line('  the same, worst key to paint', figures.typingWorst, ms, ' (goal ≤ 50 ms)');
line(
  '  inbox of 2,000 requests, longest frame over two polls',
  figures.inboxLongest,
  ms,
  ' (goal ≤ 50 ms)',
);
for (const [key, f] of Object.entries(figures))
  if (key.startsWith('lists'))
    line(`  lists of 2,000 items, ${f.label}, longest frame`, f, ms, ' (goal ≤ 50 ms)');
if (figures.pdfPeak)
line(
  `  PDF of ${figures.pdfPeak.pages} pages, peak canvas memory while read through (baseline: every page drawn)`,
  figures.pdfPeak,
  mb,
  ' (goal: bounded)',
);
if (process.env.TAVREL_BENCH_JSON === '1') console.log('FIGURES ' + JSON.stringify(figures));

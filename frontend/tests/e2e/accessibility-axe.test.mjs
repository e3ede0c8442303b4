// axe-core over the application's main views in Debian's chromium against
// the stand-in: home, a session with a plan card and with an approval card,
// inbox, routines, the tools menu and a tool page, connected apps and an
// app's page, the settings tabs, phone and computers; in the light and the
// dark theme, and three of them in Arabic, right to left. Any critical or
// serious finding fails the run, listed with the elements it names.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { asDesktopShell, say, startOnboardedApp, waitForBooted } from './app-helpers.mjs';

const require = createRequire(import.meta.url);
const axePath = require.resolve('axe-core/axe.min.js');

let h;
let control;

before(async () => {
  ({ h, control } = await startOnboardedApp());
  await control('sessions', {
    sessions: [
      { session_id: 'home1', title: 'New task', agent: 'trelvin' },
      // A session of its own for each run that starts a turn, since an
      // unanswered card holds its session's turn.
      ...['light-en', 'dark-en', 'light-ar'].flatMap((run) => [
        { session_id: `plan-${run}`, title: 'Quarterly plan', agent: 'trelvin' },
        { session_id: `file-${run}`, title: 'Notes file', agent: 'trelvin' },
      ]),
    ],
  });
  for (const item of [
    {
      kind: 'question',
      title: 'Which quarter should the report cover?',
      session_id: 'plan-light-en',
    },
    { kind: 'approval', title: 'Write notes.txt', session_id: 'file-light-en' },
  ]) {
    await control('inbox', {
      item: { ...item, session_title: 'Quarterly plan', created_at: '2026-12-18T09:00:00Z' },
    });
  }
  await fetch(`http://127.0.0.1:${h.standin.port}/v1/automations`, {
    method: 'POST',
    headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ title: 'Morning brief', instructions: 'Sum up the news' }),
  });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

// Opens the page fresh in `theme` and `lang`, as a user who chose them in
// the preferences (the page reads both from its storage at start).
async function open(address, { theme, lang }) {
  const page = h.page;
  await page.goto('about:blank');
  await page.goto(h.site.origin + '/');
  await page.evaluate(
    ({ theme, lang }) => {
      localStorage.setItem('pellgrave-theme', theme);
      localStorage.setItem('quillmarsh.lang', lang);
    },
    { theme, lang },
  );
  await page.goto('about:blank');
  await page.goto(h.site.origin + address);
  await waitForBooted(page);
  return page;
}

const nav = (page, name) => page.locator('.ocean-nav').getByRole('button', { name }).click();

// Each view: its address, and what brings it up and shows it is drawn.
const views = [
  { name: 'home', address: '/#/s/home1', ready: (page) => page.getByTestId('home-desk').waitFor() },
  {
    name: 'session with a plan card',
    address: (run) => `/#/s/plan-${run}`,
    ready: async (page) => {
      await say(page, 'Make a plan for the report');
      await page.getByTestId('planreq-card').waitFor();
    },
  },
  {
    name: 'session with an approval card',
    address: (run) => `/#/s/file-${run}`,
    ready: async (page) => {
      await say(page, 'Write the file for me');
      await page.getByTestId('approval-row').waitFor();
    },
  },
  {
    name: 'inbox',
    address: '/#/s/home1',
    ready: async (page) => {
      await nav(page, 'Needs your input');
      await page.locator('.inbox-page').waitFor();
    },
  },
  {
    name: 'routines',
    address: '/#/s/home1',
    ready: async (page) => {
      await page.locator('.ocean-nav .ocean-nav-item').nth(0).click();
      await page.getByTestId('routine-card').waitFor();
    },
  },
  {
    name: 'routine detail',
    address: '/#/s/home1',
    ready: async (page) => {
      await page.locator('.ocean-nav .ocean-nav-item').nth(0).click();
      await page.getByTestId('routine-card').click();
      await page.locator('h1.work-routine-title').waitFor();
    },
  },
  {
    name: 'tools menu',
    address: '/#/tools',
    ready: (page) => page.getByRole('button', { name: /^Tavrel Dazaze/ }).waitFor(),
  },
  {
    name: 'tool page',
    address: '/#/tools/translation',
    ready: (page) => page.locator('#translation-input').waitFor(),
  },
  {
    name: 'connected apps',
    address: '/#/settings/connectors',
    ready: (page) =>
      page
        .getByRole('button', { name: /Connect/ })
        .first()
        .waitFor(),
  },
  {
    name: 'an app page',
    address: '/#/settings/github',
    ready: (page) => page.getByRole('heading', { name: 'GitHub' }).first().waitFor(),
  },
  ...[
    'general',
    'voice',
    'account',
    'models',
    'tools',
    'context',
    'skills',
    'memory',
    'fernwicks',
  ].map((tab) => ({
    name: `settings ${tab}`,
    address: `/#/settings/${tab}`,
    ready: (page) => page.locator('[aria-current="page"]').first().waitFor(),
  })),
  {
    name: 'computers',
    address: '/#/settings/machines',
    ready: (page) => page.locator('[aria-current="page"]').first().waitFor(),
  },
  // Layers over the views: the search, an example, a menu open.
  {
    name: 'search dialog',
    address: '/#/s/home1',
    ready: async (page) => {
      await page.getByRole('button', { name: 'Find your work' }).click();
      await page.locator('dialog.ocean-search-layer').waitFor();
    },
  },
  {
    name: 'example dialog',
    address: '/#/s/home1',
    ready: async (page) => {
      await page
        .getByRole('button', { name: /^View example / })
        .first()
        .click();
      await page.locator('dialog.work-example-dialog').waitFor();
    },
  },
  {
    name: 'mode menu',
    address: '/#/s/home1',
    ready: async (page) => {
      await page.getByRole('button', { name: /^Mode: / }).click();
      await page.locator('.mode-menu [role="menu"]').waitFor();
    },
  },
  {
    name: 'phone',
    address: '/#/tools',
    ready: async (page) => {
      await page.getByRole('button', { name: /^Tavrel Dazaze/ }).click();
      await page.locator('.ocean-phone').waitFor();
    },
  },
];

const arabic = new Set(['home', 'session with a plan card', 'settings general']);

// The moderate findings about the page's structure that count as failures
// too: one main landmark, nothing outside a landmark, one level-one heading,
// heading levels in order.
const structural = new Set([
  'landmark-one-main',
  'landmark-no-duplicate-main',
  'landmark-main-is-top-level',
  'region',
  'page-has-heading-one',
  'heading-order',
]);

// axe's findings of impact critical or serious, and the structural ones, one line each naming the
// rule and the elements it found.
async function seriousFindings(page) {
  await page.waitForTimeout(300);
  await page.addScriptTag({ path: axePath });
  const results = await page.evaluate(async () => {
    const r = await window.axe.run(document, { resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      nodes: v.nodes.map((n) => `${n.target.join(' ')} — ${n.failureSummary.split('\n')[1] ?? ''}`),
    }));
  });
  return results
    .filter((v) => v.impact === 'critical' || v.impact === 'serious' || structural.has(v.id))
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 6).join(' | ')}`);
}

const runs = [];
for (const theme of ['light', 'dark']) {
  for (const view of views) runs.push({ view, theme, lang: 'en' });
}
for (const view of views)
  if (arabic.has(view.name)) runs.push({ view, theme: 'light', lang: 'ar' });

describe('axe-core over the main views', () => {
  test('no critical or serious finding in either theme, nor in Arabic', async () => {
    const failures = [];
    for (const { view, theme, lang } of runs) {
      const address =
        typeof view.address === 'function' ? view.address(`${theme}-${lang}`) : view.address;
      const page = await open(address, { theme, lang });
      if (lang === 'ar') {
        assert.equal(await page.evaluate(() => document.documentElement.dir), 'rtl');
      }
      assert.equal(
        await page.evaluate(() => document.documentElement.dataset.theme),
        theme,
        `${view.name}: the ${theme} theme is on`,
      );
      await view.ready(page);
      // The view's own reads come in before it is measured (the page's polls
      // leave quiet gaps between them).
      await page.waitForLoadState('networkidle', { timeout: 5000 }).catch(() => {});
      if (process.env.TAVREL_AXE_PROGRESS) console.error(`axe: ${view.name} [${theme}, ${lang}]`);
      for (const line of await seriousFindings(page))
        failures.push(`${view.name} [${theme}, ${lang}] ${line}`);
    }
    assert.deepEqual(failures, []);
    assert.deepEqual(h.errors, []);
  });
});

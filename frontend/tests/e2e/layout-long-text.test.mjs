// The page under hostile content, in Debian's chromium against the stand-in:
// session titles, inbox items, routines, team tasks, worker names and chat
// messages made of one unbroken word hundreds of characters long, in English
// and in Arabic. Every control of the sidebar, the inbox, the routines, the
// team view and the team chat must be the topmost element at its own centre
// (nothing painted over it), and no element may grow wider than the column
// that holds it. Screenshots of every view are kept in artifacts/.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import {
  asDesktopShell,
  leadSession,
  startOnboardedApp,
  teamSummary,
  until,
  waitForBooted,
  workerSession,
} from './app-helpers.mjs';

const latin = 'Quarterlyreconciliationofeverysubsidiaryledger'.repeat(8);
const arabic = 'تسويةالحساباتالفصليةلكلالفروع'.repeat(12);
const long = (tag) => `${tag}${latin}${arabic}`;

let h;
let control;
let harness;

async function seed() {
  await control('sessions', {
    sessions: [
      leadSession({
        title: long('Lead'),
        workspace: `/home/user/${latin}/${latin}`,
        team: { chat_enabled: true },
        board: {
          space: 'sp1',
          items: [
            { id: 1, title: long('Task'), state: 'review', assignee: long('ana'), creator: 'lead' },
          ],
        },
      }),
      workerSession({ title: long('Worker'), actor: long('ana') }),
      { session_id: 's2', title: long('Second'), pinned: true, attention: true },
    ],
  });
  await control(
    'teams',
    teamSummary({
      items: [
        {
          id: 1,
          title: long('Task'),
          state: 'review',
          group: 'review',
          assignee: long('ana'),
          updated: 1000,
        },
        {
          id: 2,
          title: long('Queued'),
          state: 'queued',
          group: 'queued',
          assignee: long('bo'),
          updated: 1001,
        },
      ],
      workers: [
        { actor: long('ana'), role: long('writer'), session_id: 'w1', running: true, items: [1] },
      ],
      lead: { running: false },
      totals: {
        done: 0,
        total: 2,
        elapsed_s: 120,
        tokens: 2000,
        asks_answered: 0,
        asks_waiting: 0,
      },
      counts: { waiting: 0, working: 0, review: 1, queued: 1 },
      generated_at: 1060,
    }),
  );
  for (const [kind, extra] of [
    ['notice', {}],
    [
      'question',
      {
        questions: [
          { question: long('Which'), header: 'day', options: [long('Monday'), 'Friday'] },
        ],
      },
    ],
    ['directory', { data: { path: `/tmp/${latin}`, primary: true, writable: false } }],
  ]) {
    await control('inbox', {
      item: {
        kind,
        title: long(kind),
        session_id: 'lead1',
        session_title: long('Lead'),
        created_at: '2026-01-01T00:00:01Z',
        ...extra,
      },
    });
  }
  for (const title of [long('Routine'), 'Short one']) {
    const res = await fetch(`http://127.0.0.1:${h.standin.port}/v1/automations`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ title, instructions: long('Do') }),
    });
    assert.ok(res.ok);
  }
  await control('personas', {
    personas: [
      { id: 'trelvin', name: 'Dazaze', enabled: true, default: true, builtin: true, models: [] },
      {
        id: 'scout',
        name: long('Scout'),
        tagline: long('Finds'),
        description: long('Reads'),
        enabled: true,
        group: 'engineering',
        models: [],
      },
    ],
  });
  const skill = await fetch(`http://127.0.0.1:${h.standin.port}/v1/skills`, {
    method: 'POST',
    headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({
      name: long('skill'),
      description: long('Describes'),
      instructions: 'x',
    }),
  });
  assert.ok(skill.ok);
  const chat = await fetch(`http://127.0.0.1:${h.standin.port}/v1/teams/t1/chat`, {
    method: 'POST',
    headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
    body: JSON.stringify({ text: long('Message') }),
  });
  assert.ok(chat.ok);
}

before(async () => {
  harness = await import('./harness.mjs');
  ({ h, control } = await startOnboardedApp());
  await mkdir(harness.artifactsDir, { recursive: true });
  await seed();
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

// Runs in the page: the faults of the region `selector` — controls whose
// centre shows another element, and elements reaching past the column they
// sit in (the nearest ancestor that clips, else the region itself).
function layoutFaults(selector) {
  const root = document.querySelector(selector);
  if (!root) return [`${selector}: not shown`];
  const name = (el) => {
    if (!el) return 'nothing';
    const label =
      el.getAttribute?.('aria-label') || el.getAttribute?.('title') || el.textContent || '';
    return `${el.tagName.toLowerCase()}.${String(el.className?.baseVal ?? el.className).split(' ')[0]} "${label.trim().slice(0, 24)}"`;
  };
  const faults = [];
  const clipOf = (el) => {
    for (let node = el.parentElement; node && node !== root; node = node.parentElement) {
      const style = getComputedStyle(node);
      if (style.overflowX !== 'visible') return node;
    }
    return root;
  };
  for (const el of root.querySelectorAll('*')) {
    const box = el.getBoundingClientRect();
    if (box.width === 0 || box.height === 0) continue;
    const holder = clipOf(el);
    // A code block keeps its lines whole and scrolls them sideways.
    if (holder.tagName === 'PRE' && /auto|scroll/.test(getComputedStyle(holder).overflowX))
      continue;
    const clip = holder.getBoundingClientRect();
    if (box.left < clip.left - 1 || box.right > clip.right + 1)
      faults.push(
        `${name(el)} is ${Math.round(box.width)} px in a ${Math.round(clip.width)} px column`,
      );
  }
  if (root.scrollWidth > root.clientWidth + 1)
    faults.push(`${selector} scrolls sideways (${root.scrollWidth} > ${root.clientWidth})`);
  const controls = root.querySelectorAll(
    'button, a[href], input, select, textarea, [role="tab"], [role="button"]',
  );
  for (const el of controls) {
    el.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const box = el.getBoundingClientRect();
    // A control in a closed disclosure or a hidden panel is not drawn.
    if (
      box.width === 0 ||
      box.height === 0 ||
      !el.checkVisibility({ visibilityProperty: true, contentVisibilityAuto: true })
    )
      continue;
    // The part of the control that its scrolling boxes and the window show:
    // a control taller than the box it scrolls in is clicked where it shows.
    let [left, right, upper, lower] = [box.left, box.right, box.top, box.bottom];
    for (let node = el.parentElement; node; node = node.parentElement) {
      if (getComputedStyle(node).overflowY === 'visible') continue;
      const port = node.getBoundingClientRect();
      [left, right] = [Math.max(left, port.left), Math.min(right, port.right)];
      [upper, lower] = [Math.max(upper, port.top), Math.min(lower, port.bottom)];
    }
    [left, right] = [Math.max(left, 0), Math.min(right, innerWidth)];
    [upper, lower] = [Math.max(upper, 0), Math.min(lower, innerHeight)];
    if (right - left < 1 || lower - upper < 1) {
      faults.push(`${name(el)} is outside the window`);
      continue;
    }
    const top = document.elementFromPoint((left + right) / 2, (upper + lower) / 2);
    // An open menu or popup is meant to lie over what is under it.
    const layer = top?.closest?.('[role="menu"], [role="listbox"], [role="dialog"]');
    if (layer && !layer.contains(el)) continue;
    if (top !== el && !el.contains(top)) faults.push(`${name(el)} is covered by ${name(top)}`);
  }
  // A short label drawn on more lines than it has words has been squeezed
  // into a column of letters.
  const texts = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = texts.nextNode(); node; node = texts.nextNode()) {
    const text = node.textContent.trim();
    if (text.length < 2 || text.length > 40) continue;
    if (!node.parentElement.checkVisibility({ visibilityProperty: true })) continue;
    const range = document.createRange();
    range.selectNodeContents(node);
    const lines = new Set(
      [...range.getClientRects()].filter((r) => r.width > 0).map((r) => Math.round(r.top)),
    );
    if (lines.size > text.split(/\s+/).length)
      faults.push(`"${text}" is broken inside its words in ${name(node.parentElement)}`);
  }
  return faults;
}

async function expectSound(page, selector, shot) {
  await page.screenshot({ path: path.join(harness.artifactsDir, `layout-long-${shot}.png`) });
  const faults = await page.evaluate(layoutFaults, selector);
  assert.deepEqual(faults, [], `${shot}: ${faults.join('\n')}`);
}

for (const [lang, width] of [
  ['en', 1360],
  ['ar', 1360],
  ['en', 980],
  ['ar', 980],
]) {
  describe(`long unbroken texts, ${lang}, ${width} px`, () => {
    before(async () => {
      await h.page.setViewportSize({ width, height: width > 1000 ? 900 : 720 });
    });
    after(async () => {
      await h.page.setViewportSize({ width: 1360, height: 900 });
    });

    test('the examples gallery, fixed English, ends its sentences on the right', async () => {
      const page = h.page;
      await page.goto(`${h.site.origin}/#/`);
      await page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
      await page.reload();
      await waitForBooted(page);
      const heading = page.getByRole('heading', {
        name: 'What could your next workday look like?',
      });
      await heading.waitFor();
      // Where the first letter and the closing question mark are drawn: under
      // a right-to-left page an unmarked English line puts the mark first.
      const [first, last] = await heading.evaluate((el) => {
        const text = el.firstChild;
        const at = (i) => {
          const range = document.createRange();
          range.setStart(text, i);
          range.setEnd(text, i + 1);
          return range.getBoundingClientRect().x;
        };
        return [at(0), at(text.length - 1)];
      });
      assert.ok(last > first, `the question mark is drawn at ${last}, the "W" at ${first}`);
      await page
        .getByRole('button', { name: /^View example / })
        .first()
        .click();
      const close = page.getByRole('button', { name: 'Close example' });
      assert.equal(await close.evaluate((el) => getComputedStyle(el).direction), 'ltr');
      await close.click();
    });

    test('the sidebar, inbox, routines, team view and chat keep every control usable', async () => {
      const page = h.page;
      await page.goto(`${h.site.origin}/#/s/s2`);
      await page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
      await page.reload();
      await waitForBooted(page);
      assert.equal(await page.evaluate(() => document.documentElement.lang), lang);
      await page.locator('.ocean-row').nth(2).waitFor();
      await expectSound(page, '.ocean-sidebar', `${lang}-${width}-sidebar`);
      // A Latin title reads from its start in either language, and the window
      // buttons sit at the end of the top bar: right in English, left in Arabic.
      assert.equal(
        await page
          .locator('.ocean-row-title')
          .first()
          .evaluate((el) => getComputedStyle(el).direction),
        'ltr',
      );
      const buttons = await page.locator('.dazaze-window-controls').boundingBox();
      const main = await page.locator('.dazaze-main').boundingBox();
      assert.ok(buttons.x >= main.x && buttons.x + buttons.width <= main.x + main.width);
      assert.equal(buttons.x < main.x + main.width / 2, lang === 'ar');

      // The row menu of a long-titled session opens beside it and stays usable.
      await page.locator('.ocean-row .ocean-row-more').first().click();
      await page.locator('.ocean-row-menu').waitFor();
      await expectSound(page, '.ocean-sidebar', `${lang}-${width}-sidebar-menu`);
      await page.keyboard.press('Escape');
      await page.locator('.ocean-row-menu').waitFor({ state: 'detached' });

      await page.locator('.ocean-nav .ocean-nav-item').nth(1).click();
      await page.getByTestId('inbox-card').nth(2).waitFor();
      await expectSound(page, '.dazaze-main', `${lang}-${width}-inbox`);

      await page.locator('.ocean-nav .ocean-nav-item').nth(0).click();
      await page.getByTestId('routine-card').nth(1).waitFor();
      await expectSound(page, '.dazaze-main', `${lang}-${width}-routines`);

      await page.locator(`.ocean-row[data-session-id="lead1"] .ocean-row-main`).click();
      // With the side panel open, the narrowest column the conversation has.
      const railToggle = page.locator('.main-topbar-end .ocean-icon-button[aria-pressed="false"]');
      if (await railToggle.count()) await railToggle.click();
      await page.locator('#rail-tab-team').waitFor();
      await page.locator('.team-quick-button').click();
      await page.getByTestId('team-quick-pop').waitFor();
      await expectSound(page, '.dazaze-main', `${lang}-${width}-team-quick-look`);
      await page.locator('.team-quick-pop .btn-link').click();
      const team = page.getByTestId('team-view');
      await team.getByTestId('team-task-row').nth(1).waitFor();
      await expectSound(page, '[data-testid="team-view"]', `${lang}-${width}-team-view`);
      await team.getByTestId('team-task-row').first().click();
      await team.getByTestId('team-task-detail').waitFor();
      await expectSound(page, '[data-testid="team-view"]', `${lang}-${width}-team-task`);
      await page.keyboard.press('Escape');
      await until(async () => (await team.count()) === 0, 'the team view to close on Escape');

      if (await railToggle.count()) await railToggle.click();
      // The side panel's folders and access, under a workspace of long words.
      for (const tab of ['files', 'access']) {
        await page.locator(`#rail-tab-${tab}`).click();
        await page.locator(`#rail-tab-${tab}[aria-selected="true"]`).waitFor();
        await expectSound(page, '[data-testid="right-rail"]', `${lang}-${width}-rail-${tab}`);
      }
      await page.locator('#rail-tab-team').click();
      await page.getByTestId('team-chat-open').click();
      const chat = page.getByTestId('team-chat');
      await chat.getByTestId('chat-message').first().waitFor();
      await expectSound(page, '[data-testid="team-chat"]', `${lang}-${width}-team-chat`);
      // Its back arrow points to where the page's reading starts.
      const arrow = await chat
        .locator('.back-arrow')
        .evaluate((el) => getComputedStyle(el).transform);
      assert.equal(arrow, lang === 'ar' ? 'matrix(-1, 0, 0, 1, 0, 0)' : 'none');
      // The window buttons keep to the end of the top bar, clear of its controls.
      await expectSound(page, '[data-testid="topbar"]', `${lang}-${width}-topbar`);
      await chat.locator('.team-chat-input textarea, .team-chat-input input').fill(long('Reply'));
      await expectSound(page, '[data-testid="team-chat"]', `${lang}-${width}-team-chat-typed`);
      assert.deepEqual(h.errors, []);
    });

    test('the settings title, persona cards and skill cards keep to their columns', async () => {
      const page = h.page;
      await page.goto(`${h.site.origin}/#/settings/fernwicks`);
      await page.reload();
      await waitForBooted(page);
      await page.getByText(long('Scout')).first().waitFor();
      await expectSound(page, '.dazaze-main', `${lang}-${width}-personas`);
      await page
        .getByRole('button', { name: new RegExp(long('Scout')) })
        .last()
        .click();
      await page.locator('.persona-title', { hasText: long('Scout') }).waitFor();
      await expectSound(page, '.dazaze-main', `${lang}-${width}-persona-detail`);
      await page.goto(`${h.site.origin}/#/settings/skills`);
      await page.reload();
      await waitForBooted(page);
      await page.getByText(long('skill')).first().waitFor();
      await expectSound(page, '.dazaze-main', `${lang}-${width}-skills`);
      assert.deepEqual(h.errors, []);
    });
  });
}

describe('words of 5,000 letters, in a conversation, the activity log, a routine and the search', () => {
  test('every control stays usable and no text leaves its column, wide or narrow, in either direction', async () => {
    const page = h.page;
    const word = 'Ledgerreconciliation'.repeat(250);
    const arabicWord = 'تسويةالحسابات'.repeat(385);
    const hebrew = 'התאמתחשבונות'.repeat(417);
    const url = `https://example.test/${word}?q=${word}`;
    const file = `/home/user/${word}/${word}/notes.txt`;
    await control('sessions', {
      sessions: [
        {
          session_id: 'hostile',
          title: word,
          workspace: file,
          updated_at: 5000,
          messages: [
            { role: 'user', content: word, ts: 1_700_000_000 },
            {
              role: 'assistant',
              content: '',
              ts: 1_700_000_001,
              tool_calls: [
                {
                  id: 'c1',
                  function: { name: 'read_file', arguments: JSON.stringify({ path: file }) },
                },
              ],
            },
            { role: 'tool', tool_call_id: 'c1', content: word },
            {
              role: 'assistant',
              content: `See ${url} and \`${file}\`, ${arabicWord}\n\n| a | b |\n|---|---|\n| ${word} | ${hebrew} |\n\n\`\`\`\n${word}\n\`\`\``,
              ts: 1_700_000_001,
            },
            // Right-to-left words in an English page, and the other way round.
            { role: 'user', content: `${hebrew} ${arabicWord}`, ts: 1_700_000_002 },
          ],
        },
      ],
    });
    await control('audit', {
      events: [
        {
          ts: 1_700_000_000,
          tool: word,
          connector: arabicWord,
          session_id: 'hostile',
          summary: hebrew,
          args: { path: file, url },
          status: 'ok',
        },
      ],
    });
    h.standin.state.automations.set('task-hostile', {
      id: 'task-hostile',
      title: `Hostile ${word}`,
      instructions: `${hebrew} ${word}`,
      cron: '0 9 * * *',
      enabled: true,
      workspace: file,
      agent: 'trelvin',
      always_allowed: [{ tool: word, target: file, entry: 'e1' }],
      seen_runs_at: 0,
      runs: [
        {
          run_id: 'r1',
          session_id: '__run__hostile',
          started_at: 1_700_000_000,
          status: 'ok',
          trigger: 'manual',
          artifacts: [file],
          result_text: `${word} ${hebrew}`,
        },
      ],
    });
    const views = [
      {
        name: 'conversation',
        open: '#/s/hostile',
        ready: '[data-testid="session-view"][data-connected="true"]',
        region: '.dazaze-main',
        act: async () => {
          await page.getByText(url.slice(0, 40)).first().waitFor({ state: 'attached' });
          await page.locator('.session-composer textarea').fill(`${word} ${arabicWord}`);
        },
      },
      {
        name: 'activity',
        open: '#/tools',
        ready: '.audit-list',
        region: '.dazaze-main',
        first: async () => page.locator('[data-entry="activity"]').click(),
      },
      {
        name: 'routine',
        open: '#/s/hostile',
        ready: '.work-runs',
        region: '.dazaze-main',
        // The routine's own texts read in the direction of their letters,
        // whatever the page's language: its Latin title from the left, its
        // Hebrew instructions from the right.
        act: async () => {
          const direction = (selector) =>
            page.locator(selector).evaluate((el) => getComputedStyle(el).direction);
          assert.equal(await direction('.work-routine-title'), 'ltr');
          assert.equal(await direction('.work-routine-instructions'), 'rtl');
          assert.equal(await direction('[data-testid="routine-run"] p'), 'ltr');
        },
        first: async () => {
          await page.locator('.ocean-nav .ocean-nav-item').nth(0).click();
          await page
            .getByTestId('routine-card')
            .filter({ hasText: 'Hostile' })
            .locator('.work-routine-open')
            .click();
        },
      },
      {
        name: 'search',
        open: '#/s/hostile',
        ready: 'dialog.ocean-search-layer [role="option"]',
        region: 'dialog.ocean-search-layer',
        first: async () => {
          await page.locator('.ocean-list-head .ocean-icon-button').first().click();
          await page.locator('dialog.ocean-search-layer input').fill(word.slice(0, 40));
        },
      },
    ];
    try {
      for (const lang of ['en', 'ar']) {
        for (const width of [980, 1280]) {
          await page.setViewportSize({ width, height: 720 });
          for (const view of views) {
            await page.goto('about:blank');
            await page.goto(`${h.site.origin}/${view.open}`);
            await page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
            await page.reload();
            await waitForBooted(page);
            await view.first?.();
            await page.locator(view.ready).first().waitFor();
            await view.act?.();
            await expectSound(page, view.region, `${lang}-${width}-hostile-${view.name}`);
          }
        }
      }
    } finally {
      await page.setViewportSize({ width: 1360, height: 900 });
      await page.evaluate(() => localStorage.setItem('quillmarsh.lang', 'en'));
    }
    assert.deepEqual(h.errors, []);
  });
});

describe('every settings tab, in the narrowest window and a common one', () => {
  test('a machine, a server and a memory of one long word keep every tab inside the window', async () => {
    const page = h.page;
    await control('machines', {
      machines: [
        { id: 'm1', name: long('Box'), connected: true },
        { id: 'm2', name: long('Away'), connected: false },
      ],
    });
    const link = `https://example.test/${latin}?q=${latin}`;
    await control('memory', { memory: [{ content: long('Remember') }, { content: link }] });
    const mcp = await fetch(`http://127.0.0.1:${h.standin.port}/v1/mcp`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ name: long('server'), config: { url: link } }),
    });
    assert.ok(mcp.ok);
    const tabs = [
      'general',
      'voice',
      'account',
      'models',
      'context',
      'skills',
      'memory',
      'fernwicks',
      'machines',
      'connectors',
      'customization',
    ];
    try {
      for (const lang of ['en', 'ar']) {
        for (const width of [980, 1280]) {
          await page.setViewportSize({ width, height: 720 });
          for (const tab of tabs) {
            await page.goto('about:blank');
            await page.goto(`${h.site.origin}/#/settings/${tab}`);
            await page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
            await page.reload();
            await waitForBooted(page);
            // The picker lists the machines once their list has come.
            await page.locator('[data-testid="machine-scope-picker"] option[value="m1"]').waitFor({
              state: 'attached',
            });
            const picker = await page.getByTestId('machine-scope-picker').boundingBox();
            assert.ok(
              picker.x >= 0 && picker.x + picker.width <= width,
              `${lang} ${width} ${tab}: the machine picker spans ${Math.round(picker.x)} to ${Math.round(picker.x + picker.width)}`,
            );
            await expectSound(page, '.dazaze-main', `${lang}-${width}-settings-${tab}`);
          }
          // The other computers, listed under their disclosure, and the
          // connectors of one of them, chosen in the picker.
          await page.goto('about:blank');
          await page.goto(`${h.site.origin}/#/settings/machines`);
          await waitForBooted(page);
          await page.locator('.settings-other-computers > summary').click();
          await page.locator('.settings-other-computers').getByText(long('Away')).first().waitFor();
          await expectSound(page, '.dazaze-main', `${lang}-${width}-settings-other-computers`);
          // The phone tab's fixed English sentence is drawn from its first
          // letter to its full stop, left to right, in either language.
          const [first, last] = await page
            .locator('.ocean-phone > p')
            .first()
            .evaluate((el) => {
              const text = el.firstChild;
              const at = (i) => {
                const range = document.createRange();
                range.setStart(text, i);
                range.setEnd(text, i + 1);
                return range.getBoundingClientRect().x;
              };
              return [at(0), at(text.length - 1)];
            });
          assert.ok(
            last > first,
            `${lang}: the full stop is at ${last}, the first letter at ${first}`,
          );
          await page.goto('about:blank');
          await page.goto(`${h.site.origin}/#/settings/connectors`);
          await waitForBooted(page);
          await page.locator('[data-testid="machine-scope-picker"] option[value="m1"]').waitFor({
            state: 'attached',
          });
          await page.getByTestId('machine-scope-picker').selectOption('m1');
          await page
            .locator('.settings-stack')
            .getByText(new RegExp(long('Box')))
            .first()
            .waitFor();
          await expectSound(page, '.dazaze-main', `${lang}-${width}-settings-machine-connectors`);
        }
      }
    } finally {
      await page.setViewportSize({ width: 1360, height: 900 });
      await page.evaluate(() => localStorage.setItem('quillmarsh.lang', 'en'));
    }
    assert.deepEqual(h.errors, []);
  });
});

describe('the Slack how-it-works panel', () => {
  test('its channel column keeps a readable width, wide or narrow, in either direction', async () => {
    const page = h.page;
    await control('access', {
      connectors: [
        {
          name: 'slack',
          title: 'Slack',
          connected: true,
          mode: 'relay',
          two_way: true,
          allowed_users: [],
          approval_owner_ids: [],
          workspaces: [
            {
              team_id: 'T1',
              account: long('Workspace'),
              domain: 'acme',
              installer_user_id: 'U100',
              installer_name: long('Ada'),
              allowed_users: ['U100'],
              approval_owner_ids: ['U100'],
            },
          ],
        },
      ],
    });
    const manage = {
      en: 'Manage on this computer ›',
      ar: 'الإدارة على هذا الحاسوب ›',
    };
    try {
      for (const lang of ['en', 'ar']) {
        for (const width of [1360, 700]) {
          await page.setViewportSize({ width, height: 900 });
          // A fresh load: a change of the address's fragment alone keeps the open page.
          await page.goto('about:blank');
          await page.goto(`${h.site.origin}/#/settings/connectors`);
          await page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
          await page.reload();
          await waitForBooted(page);
          const row = page.locator('[data-connector="slack"]');
          // The catalogue row keeps its title readable in a narrow window.
          const title = await row.locator('.conn-row-title').boundingBox();
          assert.ok(title.width >= 40, `${lang} ${width}: the row title is ${title.width} px`);
          await row.locator('.conn-row-open').click();
          await page.getByRole('button', { name: manage[lang] }).click();
          const channel = page.locator('.hiw-chat-main').first();
          await channel.waitFor();
          const shot = `${lang}-${width}-how-it-works`;
          await expectSound(page, 'section.hiw', shot);
          // One word per line below this: the column must not be squeezed.
          const { width: column } = await channel.boundingBox();
          assert.ok(column >= 180, `${shot}: the channel column is ${Math.round(column)} px`);
        }
      }
    } finally {
      await page.setViewportSize({ width: 1360, height: 900 });
      await page.evaluate(() => localStorage.setItem('quillmarsh.lang', 'en'));
    }
    assert.deepEqual(h.errors, []);
  });
});

describe('full-window cards', () => {
  test('the hosted sign-in card leaves the window buttons usable, wide or narrow, in either direction', async () => {
    // The hosted dashboard is the page served over https by the cloud; here
    // the browser is given the built page and a cloud's capabilities at such
    // an address, and comes back from a sign-in that the login service
    // refused.
    const e2e = await harness.startE2E({ globals: false });
    const origin = 'https://dashboard.tavrel.test';
    try {
      await asDesktopShell(e2e.context);
      await e2e.context.route(`${origin}/**`, async (route) => {
        const url = new URL(route.request().url());
        // An empty page of the dashboard's origin, where the language is chosen.
        if (url.pathname === '/__blank') {
          await route.fulfill({
            contentType: 'text/html',
            body: '<!doctype html><title>-</title>',
          });
          return;
        }
        if (url.pathname === '/v1/capabilities') {
          await route.fulfill({
            json: {
              mode: 'cloud',
              auth: {
                kind: 'auth0',
                domain: 'login.tavrel.test',
                client_id: 'dashboard',
                audience: 'https://api.tavrel.test',
              },
            },
          });
          return;
        }
        const answer = await fetch(`${e2e.site.origin}${url.pathname}`);
        await route.fulfill({
          status: answer.status,
          headers: { 'Content-Type': answer.headers.get('content-type') ?? 'text/html' },
          body: Buffer.from(await answer.arrayBuffer()),
        });
      });
      await e2e.context.addInitScript(() => {
        const current = window.__FERNWICK_NATIVE__.window.current;
        window.__FERNWICK_NATIVE__.window.current = () => ({
          ...current(),
          close: async () => {
            window.__closed = (window.__closed ?? 0) + 1;
            return null;
          },
        });
      });
      for (const lang of ['en', 'ar']) {
        for (const viewport of [
          { width: 1360, height: 900 },
          { width: 360, height: 480 },
        ]) {
          await e2e.page.setViewportSize(viewport);
          await e2e.page.goto(`${origin}/__blank`);
          await e2e.page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
          await e2e.page.goto(`${origin}/?state=s1&error=access_denied`);
          await e2e.page.getByTestId('hosted-sign-in-problem').waitFor({ timeout: 30000 });
          assert.equal(await e2e.page.evaluate(() => document.documentElement.lang), lang);
          const shot = `${lang}-${viewport.width}-hosted-sign-in`;
          await e2e.page.screenshot({
            path: path.join(harness.artifactsDir, `layout-long-${shot}.png`),
          });
          const covered = await e2e.page.evaluate(() =>
            [...document.querySelectorAll('.dazaze-window-button')].map((button) => {
              const box = button.getBoundingClientRect();
              const x = box.left + box.width / 2;
              const y = box.top + box.height / 2;
              const top = document.elementFromPoint(x, y);
              return (
                x >= 0 && x <= innerWidth && y >= 0 && (button === top || button.contains(top))
              );
            }),
          );
          assert.deepEqual(covered, [true, true, true], shot);
          // The card's own button stays inside the window and clear of them.
          const again = await e2e.page
            .getByTestId('hosted-sign-in-problem')
            .getByRole('button')
            .boundingBox();
          assert.ok(again.x >= 0 && again.x + again.width <= viewport.width, shot);
          const before = await e2e.page.evaluate(() => window.__closed ?? 0);
          await e2e.page.locator('.dazaze-window-close').click();
          await e2e.page.waitForFunction((n) => (window.__closed ?? 0) > n, before);
        }
      }
    } finally {
      await e2e.close();
    }
  });

  test('the unauthorized card leaves the window buttons usable', async () => {
    const e2e = await harness.startE2E();
    try {
      await asDesktopShell(e2e.context);
      // A token the server does not know: every request is refused.
      await e2e.context.addInitScript(() => {
        window.__FERNWICK_API_TOKEN__ = 'not-the-token';
        const current = window.__FERNWICK_NATIVE__.window.current;
        window.__FERNWICK_NATIVE__.window.current = () => ({
          ...current(),
          minimize: async () => {
            window.__minimized = true;
            return null;
          },
        });
      });
      await e2e.page.goto(e2e.site.origin + '/');
      await e2e.page.getByTestId('unauthorized').waitFor({ timeout: 30000 });
      const covered = await e2e.page.evaluate(() =>
        [...document.querySelectorAll('.dazaze-window-button')].map((button) => {
          const box = button.getBoundingClientRect();
          const top = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
          return button === top || button.contains(top);
        }),
      );
      assert.deepEqual(covered, [true, true, true]);
      await e2e.page.getByRole('button', { name: 'Minimize' }).click();
      await e2e.page.waitForFunction(() => window.__minimized === true);
    } finally {
      await e2e.close();
    }
  });
});

describe('texts of their own direction', () => {
  test("what users and servers wrote reads in its letters' direction, whatever the page's", async () => {
    const page = h.page;
    // A Latin text on an Arabic page, a Hebrew one on an English page; each
    // ends in a question mark, which an element of the page's direction
    // would draw at the text's start.
    const latin = 'Latinmark report, done?';
    const hebrew = 'עבריתסימן דוח, נגמר?';
    const both = (what) => [`${latin} ${what}`, `${hebrew} ${what}`];
    const state = h.standin.state;
    for (const text of both('request'))
      await control('inbox', {
        item: {
          kind: 'notice',
          title: text,
          body: text,
          session_id: 'lead1',
          session_title: text,
          created_at: '2026-01-02T00:00:01Z',
        },
      });
    await control('memory', { memory: both('memory').map((content) => ({ content })) });
    state.skills.push(
      ...both('skill').map((description, i) => ({
        name: `marked-skill-${i}`,
        description,
        instructions: 'x',
        files: 0,
        scope: 'global',
        source: 'local',
        enabled: true,
      })),
    );
    state.personas.push(
      ...both('specialist').map((name, i) => ({
        id: `marked${i}`,
        name,
        tagline: name,
        enabled: true,
        models: [],
      })),
    );
    await control('audit', {
      events: both('event').map((text, i) => ({
        ts: 1_700_000_100 + i,
        tool: text,
        connector: text,
        session_id: 'lead1',
        reason: text,
        status: 'ok',
      })),
    });
    const [first, second] = both('task');
    await control(
      'teams',
      teamSummary({
        items: [
          { id: 1, title: first, state: 'review', group: 'review', assignee: 'ana', updated: 1 },
          { id: 2, title: second, state: 'queued', group: 'queued', assignee: 'ana', updated: 2 },
        ],
        workers: [
          {
            actor: `${hebrew} ana`,
            role: `${latin} writer`,
            session_id: 'w1',
            running: true,
            items: [1],
          },
        ],
        lead: { running: false },
        totals: { done: 0, total: 2, elapsed_s: 1, tokens: 1, asks_answered: 0, asks_waiting: 0 },
        counts: { waiting: 0, working: 0, review: 1, queued: 1 },
        generated_at: 1,
      }),
    );
    state.teamChat = {
      t1: both('message').map((text, i) => ({
        seq: i + 1,
        author: 'ana',
        author_role: 'worker',
        text,
        ts: 1,
      })),
    };
    await control('machines', {
      machines: both('computer').map((name, i) => ({ id: `mk${i}`, name, connected: i === 0 })),
    });
    state.modelLibrary = {
      failList: false,
      models: both('model').map((name, i) => ({
        id: `marked-model-${i}`,
        kind: 'local',
        name,
        description: name,
        provider: name,
        parameters: '4B',
        memory_gb: 8,
        bytes: 2.6e9,
        status: 'available',
        progress: 0,
      })),
    };
    state.sessions.get('lead1').artifacts = both('file').map((name) => ({
      path: `out/${name}.txt`,
      name: `${name}.txt`,
      kind: 'text',
      size: 1,
      modified_at: 0,
      content: 'x',
    }));
    await control('access', {
      connectors: [
        {
          name: 'slack',
          title: 'Slack',
          connected: true,
          mode: 'relay',
          two_way: true,
          allowed_users: [],
          approval_owner_ids: [],
          workspaces: both('workspace').map((account, i) => ({
            team_id: `TM${i}`,
            account,
            domain: 'acme',
            installer_user_id: 'U1',
            installer_name: account,
            allowed_users: ['U1'],
            approval_owner_ids: ['U1'],
          })),
        },
      ],
    });
    const openTeam = async () => {
      const railToggle = page.locator('.main-topbar-end .ocean-icon-button[aria-pressed="false"]');
      if (await railToggle.count()) await railToggle.click();
      await page.locator('#rail-tab-team').click();
    };
    const views = [
      {
        name: 'inbox',
        open: '#/s/lead1',
        act: () => page.locator('.ocean-nav .ocean-nav-item').nth(1).click(),
        ready: '[data-testid="inbox-session-chip"]',
      },
      { name: 'memory', open: '#/settings/memory', ready: '.memory-row' },
      {
        name: 'skills',
        open: '#/settings/skills',
        ready: '[data-testid="skill-row-marked-skill-1"]',
      },
      { name: 'specialists', open: '#/settings/fernwicks', ready: '[data-persona="marked1"]' },
      {
        name: 'activity',
        open: '#/tools',
        act: () => page.locator('[data-entry="activity"]').click(),
        ready: '.audit-note',
      },
      {
        name: 'computers',
        open: '#/settings/machines',
        act: () => page.locator('.settings-other-computers > summary').click(),
        ready: '.machines-row-name',
      },
      { name: 'model library', open: '#/settings/models', ready: '[dir="auto"] >> text=/model$/' },
      { name: 'Slack', open: '#/settings/slack', ready: '.slack-section-label' },
      {
        name: 'a specialist',
        open: '#/settings/fernwicks',
        act: () => page.locator('[data-persona="marked1"] .ocean-icon-button').click(),
        ready: '.persona-title',
      },
      {
        name: "the side panel's files",
        open: '#/s/lead1',
        act: async () => {
          const railToggle = page.locator(
            '.main-topbar-end .ocean-icon-button[aria-pressed="false"]',
          );
          if (await railToggle.count()) await railToggle.click();
        },
        ready: '.rail-row-name >> text=/file\\.txt$/',
      },
      {
        name: 'team tasks',
        open: '#/s/lead1',
        act: async () => {
          await openTeam();
          await page.locator('.team-quick-button').click();
          await page.locator('.team-quick-pop .btn-link').click();
        },
        ready: '[data-testid="team-task-row"]',
      },
      {
        name: 'team workers',
        open: '#/s/lead1',
        act: async () => {
          await openTeam();
          await page.locator('.team-worker-name').waitFor();
          assert.deepEqual(await page.evaluate(misread), [], 'the side panel');
          await page.locator('.team-quick-button').click();
          await page.locator('.team-quick-pop .btn-link').click();
          await page.getByTestId('team-view').getByRole('tab').nth(1).click();
        },
        ready: '[data-testid="team-worker-row"]',
      },
      {
        name: 'team chat',
        open: '#/s/lead1',
        act: async () => {
          await openTeam();
          await page.getByTestId('team-chat-open').click();
        },
        ready: '[data-testid="chat-message"]',
      },
    ];
    // Runs in the page: the drawn elements whose own text holds a mark of
    // the other direction than the page's, and that do not read in it.
    const misread = () => {
      const pageDirection = getComputedStyle(document.documentElement).direction;
      const out = new Set();
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const text = node.textContent;
        const want = text.includes('Latinmark') ? 'ltr' : text.includes('עבריתסימן') ? 'rtl' : null;
        const el = node.parentElement;
        if (!want || want === pageDirection || !el.checkVisibility()) continue;
        if (getComputedStyle(el).direction !== want)
          out.add(`${el.tagName.toLowerCase()}.${el.className}: ${text.slice(0, 24)}`);
      }
      return [...out];
    };
    try {
      for (const lang of ['en', 'ar']) {
        for (const view of views) {
          await page.goto('about:blank');
          await page.goto(`${h.site.origin}/${view.open}`);
          await page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
          await page.reload();
          await waitForBooted(page);
          await view.act?.();
          await page.locator(view.ready).last().waitFor();
          assert.deepEqual(await page.evaluate(misread), [], `${lang}: ${view.name}`);
        }
      }
    } finally {
      await page.evaluate(() => localStorage.setItem('quillmarsh.lang', 'en'));
    }
    assert.deepEqual(h.errors, []);
  });
});

// Dialogs and menus by keyboard, in Debian's chromium against the stand-in:
// each one, opened from its control, takes the focus, keeps Tab inside
// (dialogs), closes on Escape and gives the focus back to what opened it. A
// dialog opened beside the team view closes alone; the next Escape closes the
// team view; a menu opened from a menu closes before the one under it. The
// effort popover stays inside the window, wide or narrow, in either
// direction.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  asDesktopShell,
  leadSession,
  startOnboardedApp,
  teamSummary,
  until,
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
        board: { space: 'sp1', items: [{ id: 1, title: 'Write the notes', state: 'review' }] },
      }),
      workerSession(),
      { session_id: 's2', title: 'Second task' },
      { session_id: 'f1', title: 'Files to read', workspace: '/tmp/attach-project' },
    ],
  });
  await control('access', {
    connectors: [
      {
        name: 'linear',
        title: 'Linear',
        available: true,
        connected: false,
        fields: [{ key: 'api_key', label: 'API key', secret: true, required: true }],
      },
      {
        name: 'slack',
        title: 'Slack',
        connected: true,
        mode: 'socket',
        account: 'Acme',
        two_way: true,
        allowed_users: [],
        approval_owner_ids: [],
      },
    ],
  });
  await control(
    'teams',
    teamSummary({
      items: [{ id: 1, title: 'Write the notes', state: 'review', group: 'review', updated: 1 }],
      workers: [{ actor: 'ana', role: 'writer', session_id: 'w1', running: true, items: [1] }],
      lead: { running: false },
      totals: { done: 0, total: 1, elapsed_s: 1, tokens: 1, asks_answered: 0, asks_waiting: 0 },
      counts: { waiting: 0, working: 0, review: 1, queued: 0 },
      generated_at: 2,
    }),
  );
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const focusInside = (page, selector) =>
  page.evaluate((s) => {
    const layer = document.querySelector(s);
    return Boolean(layer && layer.contains(document.activeElement));
  }, selector);

const focusedName = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return el ? el.getAttribute('aria-label') || el.textContent.trim() : '';
  });

// Each case: how to reach its opener (focused, then opened with Enter), the
// layer it opens, and whether it is a modal dialog (focus stays inside).
const cases = [
  {
    name: 'session search',
    opener: (page) => page.getByRole('button', { name: 'Find your work' }),
    layer: 'dialog.ocean-search-layer',
    modal: true,
  },
  {
    name: 'example dialog',
    opener: (page) => page.getByRole('button', { name: /^View example / }).first(),
    layer: 'dialog.work-example-dialog',
    modal: true,
  },
  {
    name: 'mode menu',
    opener: (page) => page.getByRole('button', { name: /^Mode: / }),
    layer: '.mode-menu [role="menu"]',
    modal: false,
    arrows: true,
  },
  {
    name: 'task options menu',
    opener: (page) => page.locator('.ocean-row[data-session-id="s2"] .ocean-row-more'),
    layer: '.ocean-row-menu',
    modal: false,
    arrows: true,
  },
];

const composer = (page) => page.locator('.session-composer');

// The composer's menus, the connect dialogs and the dialogs of the settings,
// each on the page named by its address (reached once, in this order).
const pageCases = [
  {
    name: 'attach menu',
    address: '#/s/f1',
    opener: (page) => composer(page).getByRole('button', { name: 'Attach', exact: true }),
    layer: '.attach-list',
    arrows: true,
  },
  {
    name: 'model dropdown',
    address: '#/s/f1',
    opener: (page) => composer(page).locator('[data-testid="model-picker"] .dropdown-pill'),
    layer: '.session-composer .dropdown-menu',
    arrows: true,
  },
  {
    name: 'effort popover',
    address: '#/s/f1',
    opener: (page) => composer(page).locator('.effort-pill'),
    layer: '.effort-menu',
    arrows: true,
  },
  {
    name: 'connect dialog',
    address: '#/settings/connectors',
    opener: (page) =>
      page.locator('[data-connector="linear"]').getByRole('button', { name: 'Connect' }),
    layer: 'dialog[open]',
    modal: true,
  },
  {
    name: 'custom server dialog',
    address: '#/settings/connectors',
    opener: (page) => page.getByRole('button', { name: '+ Add custom MCP server' }),
    layer: 'dialog[open]',
    modal: true,
  },
  {
    name: 'Slack person picker',
    address: '#/settings/connectors',
    prepare: async (page) => {
      await page.locator('[data-connector="slack"]').click();
      await page.getByRole('button', { name: 'Manage on this computer ›' }).click();
    },
    opener: (page) => page.getByRole('button', { name: '+ Add person' }),
    layer: '.slack-picker',
  },
  {
    name: 'account deletion dialog',
    address: '#/settings/account',
    prepare: async (page) => {
      await page.getByTestId('account-page-sign-in-email').click();
    },
    opener: (page) => page.getByRole('button', { name: 'Delete Tavrel account' }),
    layer: 'dialog.account-dialog',
    modal: true,
  },
];

// Opens the layer of case `c` from its opener by keyboard, walks it, closes
// it with Escape and checks where the focus went.
async function walk(page, c) {
  const opener = c.opener(page);
  await opener.focus();
  const openerName = await focusedName(page);
  // The opener's own words may change meanwhile (the effort pill names the
  // level the arrows chose): the element itself is what must get the focus.
  await opener.evaluate((el) => el.setAttribute('data-walked', ''));
  await page.keyboard.press('Enter');
  await page.locator(c.layer).waitFor();
  await until(() => focusInside(page, c.layer), `${c.name}: the focus to move in`);
  if (c.modal) {
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press(i % 3 === 2 ? 'Shift+Tab' : 'Tab');
      assert.ok(await focusInside(page, c.layer), `${c.name}: Tab left the dialog`);
    }
  }
  if (c.arrows) {
    await page.keyboard.press('ArrowDown');
    assert.ok(await focusInside(page, c.layer), `${c.name}: the arrows reach its items`);
    await page.keyboard.press('ArrowDown');
    assert.ok(await focusInside(page, c.layer), `${c.name}: the arrows stay in it`);
  }
  await page.keyboard.press('Escape');
  await page.locator(c.layer).waitFor({ state: 'detached' });
  assert.ok(
    await page.evaluate(() => document.activeElement?.hasAttribute('data-walked')),
    `${c.name}: the focus went back to ${openerName}, not to ${await focusedName(page)}`,
  );
  await opener.evaluate((el) => el.removeAttribute('data-walked'));
}

describe('dialogs and menus by keyboard', () => {
  test('each takes the focus, closes on Escape and gives the focus back', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/s/s2`);
    await waitForBooted(page);
    await page.getByTestId('home-desk').waitFor();
    for (const c of cases) await walk(page, c);
    let shown = null;
    for (const c of pageCases) {
      if (c.address !== shown) {
        await page.goto('about:blank');
        await page.goto(`${h.site.origin}/${c.address}`);
        await waitForBooted(page);
        shown = c.address;
      }
      await c.prepare?.(page);
      await c.opener(page).waitFor();
      await walk(page, c);
    }
    assert.deepEqual(h.errors, []);
  });

  test('a binding menu over the attach menu closes first, then the attach menu', async () => {
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/s/f1`);
    await waitForBooted(page);
    const attach = composer(page).getByRole('button', { name: 'Attach', exact: true });
    await attach.focus();
    await page.keyboard.press('Enter');
    const memory = page.getByRole('menuitemcheckbox', { name: 'Memory' });
    await memory.waitFor();
    await memory.focus();
    await page.keyboard.press('Enter');
    const binding = page.getByTestId('binding-menu');
    await binding.waitFor();
    await until(() => focusInside(page, '[data-testid="binding-menu"]'), 'the focus in it');
    await page.keyboard.press('Escape');
    await binding.waitFor({ state: 'detached' });
    assert.ok(await memory.evaluate((el) => el === document.activeElement));
    await page.keyboard.press('Escape');
    await page.locator('.attach-list').waitFor({ state: 'detached' });
    assert.ok(await attach.evaluate((el) => el === document.activeElement));
    assert.deepEqual(h.errors, []);
  });

  test('a person is picked from the Slack directory with the arrow keys and Enter', async () => {
    const page = h.page;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/settings/connectors`);
    await waitForBooted(page);
    await page.locator('[data-connector="slack"]').click();
    await page.getByRole('button', { name: 'Manage on this computer ›' }).click();
    await page.getByRole('button', { name: '+ Add person' }).click();
    const picker = page.getByRole('dialog', { name: '+ Add person' });
    const field = picker.getByPlaceholder('Type a name…');
    await field.fill('rav');
    await picker.getByRole('option', { name: /Ravi Mehta/ }).waitFor();
    await page.keyboard.press('ArrowDown');
    assert.equal(
      await picker.getByRole('option', { name: /Ravi Mehta/ }).getAttribute('aria-selected'),
      'true',
    );
    await page.keyboard.press('Enter');
    await picker.waitFor({ state: 'detached' });
    await until(async () => {
      const slack = (await get('/v1/connectors')).connectors.find((c) => c.name === 'slack');
      return slack?.allowed_users?.length === 1;
    }, 'the person allowed');
    assert.deepEqual(h.errors, []);
  });

  test('the effort popover stays inside the window, wide or narrow, in either direction', async () => {
    const page = h.page;
    const sizes = [
      { width: 1280, height: 800 },
      { width: 380, height: 700 },
      { width: 380, height: 260 },
    ];
    try {
      for (const lang of ['en', 'ar']) {
        await page.goto('about:blank');
        await page.goto(`${h.site.origin}/#/s/f1`);
        await page.evaluate((value) => localStorage.setItem('quillmarsh.lang', value), lang);
        await page.reload();
        await waitForBooted(page);
        for (const size of sizes) {
          await page.setViewportSize(size);
          const pill = composer(page).locator('.effort-pill');
          await pill.scrollIntoViewIfNeeded();
          await pill.click();
          const menu = page.locator('.effort-menu');
          await menu.waitFor();
          const where = `${lang} ${size.width}×${size.height}`;
          await until(
            () => menu.evaluate((el) => el.hasAttribute('data-placed')),
            `${where}: placed`,
          );
          const box = await menu.evaluate((el) => {
            const r = el.getBoundingClientRect();
            return { left: r.left, right: r.right, top: r.top, bottom: r.bottom };
          });
          assert.ok(box.left >= 0 && box.right <= size.width, `${where}: ${JSON.stringify(box)}`);
          assert.ok(box.top >= 0 && box.bottom <= size.height, `${where}: ${JSON.stringify(box)}`);
          assert.ok(
            await page.evaluate(() => document.activeElement?.getAttribute('role') === 'slider'),
            `${where}: the slider has the focus`,
          );
          await page.keyboard.press('Escape');
          await menu.waitFor({ state: 'detached' });
        }
      }
    } finally {
      await page.evaluate(() => localStorage.setItem('quillmarsh.lang', 'en'));
      await page.setViewportSize({ width: 1280, height: 800 });
    }
    assert.deepEqual(h.errors, []);
  });

  test('Escape closes an example dialog over the team view, then the team view', async () => {
    const page = h.page;
    await page.goto(`${h.site.origin}/#/s/lead1`);
    await page.reload();
    await waitForBooted(page);
    await page.locator('.team-quick-button').click();
    await page.locator('.team-quick-pop .btn-link').click();
    const team = page.getByTestId('team-view');
    await team.waitFor();
    await page
      .getByRole('button', { name: /^View example / })
      .first()
      .click();
    const search = page.locator('dialog.work-example-dialog');
    await search.waitFor();
    await page.keyboard.press('Escape');
    await search.waitFor({ state: 'detached' });
    assert.equal(await team.count(), 1, 'the team view stayed open');
    await page.keyboard.press('Escape');
    await team.waitFor({ state: 'detached' });
    assert.deepEqual(h.errors, []);
  });

  test('deleting a session or a routine asks first, naming it, and a refusal keeps it', async () => {
    const page = h.page;
    const res = await fetch(`http://127.0.0.1:${h.standin.port}/v1/automations`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': h.token, 'Content-Type': 'application/json' },
      body: JSON.stringify({ title: 'Morning brief', instructions: 'Sum up the news' }),
    });
    assert.ok(res.ok);
    await page.goto(`${h.site.origin}/#/s/s2`);
    await page.reload();
    await waitForBooted(page);
    const asked = [];
    const answer = (accept) =>
      page.once('dialog', (dialog) => {
        asked.push(dialog.message());
        void (accept ? dialog.accept() : dialog.dismiss());
      });
    const row = page.locator('.ocean-row[data-session-id="s2"]');
    const deleteSession = async () => {
      await row.locator('.ocean-row-more').click();
      await page.getByRole('menuitem', { name: 'Delete' }).click();
    };
    answer(false);
    await deleteSession();
    await until(() => asked.length === 1, 'the question');
    assert.equal(await row.count(), 1);
    answer(true);
    await deleteSession();
    await row.waitFor({ state: 'detached' });

    await page.locator('.ocean-nav .ocean-nav-item').nth(0).click();
    const card = page.getByTestId('routine-card');
    await card.waitFor();
    answer(false);
    await card.getByRole('button', { name: 'Delete Morning brief' }).click();
    await until(() => asked.length === 3, 'the question');
    assert.equal(await card.count(), 1);
    answer(true);
    await card.getByRole('button', { name: 'Delete Morning brief' }).click();
    await card.waitFor({ state: 'detached' });
    assert.deepEqual(asked, [
      "Delete 'Second task'? The task and its conversation are gone for good.",
      "Delete 'Second task'? The task and its conversation are gone for good.",
      "Delete the routine 'Morning brief'? Its schedule and past runs are gone for good.",
      "Delete the routine 'Morning brief'? Its schedule and past runs are gone for good.",
    ]);
    assert.deepEqual(h.errors, []);
  });
});

describe('the tools menu', () => {
  test('its Activity entry opens the audit log with the recorded events', async () => {
    const page = h.page;
    await control('audit', {
      events: [
        {
          tool: 'read_file',
          session_id: 's2',
          stage: 'post',
          status: 'ok',
          args: { path: '/tmp/notes.txt' },
          ts: '2026-01-01T00:00:00Z',
        },
      ],
    });
    await page.goto(`${h.site.origin}/#/s/s2`);
    await page.reload();
    await waitForBooted(page);
    await page.getByRole('button', { name: 'Tools menu' }).click();
    await page.getByRole('button', { name: /^Activity/ }).click();
    const log = page.getByTestId('audit-page');
    await log.waitFor();
    const event = log.getByTestId('audit-event');
    await event.waitFor();
    assert.match(await event.innerText(), /read_file/);
    assert.match(await event.innerText(), /path=\/tmp\/notes\.txt/);
    assert.deepEqual(h.errors, []);
  });
});

// The page by keyboard and for screen readers, in Debian's chromium against
// the stand-in: the skip link is the first stop and lands in the composer;
// opening a view moves the focus to its level-one heading; a finished reply
// is told once in a short polite status, never as a second copy of its text;
// menus open on their first item, move with the arrows, close on Escape with
// the focus back on their button, and only one is open at a time; focus
// rings are drawn where their controls would otherwise hide them.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, say, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;

before(async () => {
  ({ h, control } = await startOnboardedApp());
  await control('sessions', {
    sessions: [
      { session_id: 'desk1', title: 'New task', agent: 'trelvin' },
      {
        session_id: 'talk1',
        title: 'Budget talk',
        agent: 'trelvin',
        messages: [
          { role: 'user', content: 'What is left of the budget?' },
          { role: 'assistant', content: 'About a third of it.' },
        ],
      },
      { session_id: 'talk2', title: 'Travel plans', agent: 'trelvin' },
    ],
  });
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

async function open(address) {
  await h.page.goto('about:blank');
  await h.page.goto(h.site.origin + address);
  await waitForBooted(h.page);
  return h.page;
}

const focused = (page) =>
  page.evaluate(() => {
    const el = document.activeElement;
    return {
      tag: el?.tagName.toLowerCase() ?? '',
      text: (el?.getAttribute('aria-label') || el?.textContent || '').trim(),
    };
  });

const headingFocused = (page, text) =>
  until(async () => {
    const f = await focused(page);
    return f.tag === 'h1' && f.text === text;
  }, `the heading "${text}" to take the focus`);

describe('keyboard and screen readers', () => {
  test('the skip link is the first stop and lands in the composer', async () => {
    const page = await open('/#/s/desk1');
    await page.getByTestId('home-desk').waitFor();
    await page.keyboard.press('Tab');
    assert.deepEqual(await focused(page), { tag: 'a', text: 'Skip to the composer' });
    const link = page.getByRole('link', { name: 'Skip to the composer' });
    assert.ok((await link.boundingBox()).y >= 0, 'the focused link is on the screen');
    await page.keyboard.press('Enter');
    assert.equal(
      await page.evaluate(() => document.activeElement?.closest('.session-composer') !== null),
      true,
    );
    assert.match(page.url(), /#\/s\/desk1$/, 'the address keeps the session');
    // The composer's box draws a full ring while its text box has the focus.
    const ring = await page
      .locator('.composer-box')
      .evaluate(
        (el) => getComputedStyle(el).outlineStyle + ' ' + getComputedStyle(el).outlineWidth,
      );
    assert.equal(ring, 'solid 2px');
    assert.deepEqual(h.errors, []);
  });

  test('opening a view moves the focus to its level-one heading', async () => {
    const page = await open('/#/s/desk1');
    await page.getByTestId('home-desk').waitFor();
    const nav = (name) => page.locator('.ocean-nav').getByRole('button', { name }).click();
    const cases = [
      [() => nav('Needs your input'), 'Needs your input'],
      [() => nav('Routines'), 'Routines'],
      [() => page.getByRole('button', { name: 'Preferences' }).click(), 'Look & feel'],
      [
        () => page.locator('.ocean-row[data-session-id="talk1"] .ocean-row-main').click(),
        'Budget talk',
      ],
    ];
    for (const [go, heading] of cases) {
      await go();
      await headingFocused(page, heading);
      assert.equal(await page.locator('.dazaze-main h1').count(), 1, `${heading}: one h1`);
    }
    // A session picked in "Find your work": the dialog closes and the
    // session's heading (an empty one's is its desk's greeting) has the
    // focus, not the search button.
    await page.getByRole('button', { name: 'Find your work' }).click();
    await page.locator('dialog.ocean-search-layer input').fill('Travel');
    await page.keyboard.press('Enter');
    await headingFocused(page, 'From notes to finished work.');
    assert.deepEqual(h.errors, []);
  });

  test('a finished reply is told once, in a status of its own', async () => {
    const page = await open('/#/s/talk2');
    await page.getByTestId('main-title').waitFor();
    await page.evaluate(() => {
      window.__told = [];
      const status = document.querySelector('[data-testid="reply-finished"]');
      new MutationObserver(() => window.__told.push(status.textContent)).observe(status, {
        childList: true,
        subtree: true,
        characterData: true,
      });
    });
    const status = page.getByTestId('reply-finished');
    assert.equal(await status.getAttribute('role'), 'status');
    await say(page, 'hello there');
    await until(async () => (await status.textContent()) === 'Reply finished', 'the status');
    // The reply's words are found once: the status holds none of them.
    assert.equal(await page.getByText('You said: hello there.').count(), 1);
    await say(page, 'and again');
    await page.getByText('You said: and again.').waitFor();
    await until(async () => (await status.textContent()) === 'Reply finished', 'the status');
    const told = await page.evaluate(() => window.__told.filter((t) => t !== ''));
    assert.deepEqual(told, ['Reply finished', 'Reply finished'], 'once per reply');
    assert.deepEqual(h.errors, []);
  });

  test('menus: first item focused, arrows move, Escape gives the focus back, one open at a time', async () => {
    const page = await open('/#/settings/skills');
    const cases = [
      {
        name: 'Add skill',
        address: '/#/settings/skills',
        opener: (page) => page.getByRole('button', { name: 'Add skill' }),
        menu: '.skills-menu[role="menu"]',
      },
      {
        name: 'worker chip',
        address: '/#/s/desk1',
        opener: (page) => page.getByTestId('setup-row').locator('.dazaze-setup-chip').first(),
        menu: '.dazaze-setup-menu[role="menu"]',
      },
    ];
    for (const c of cases) {
      await open(c.address);
      const opener = c.opener(page);
      await opener.waitFor();
      await opener.focus();
      await page.keyboard.press('Enter');
      const menu = page.locator(c.menu);
      await menu.waitFor();
      const items = await menu.locator('[role="menuitem"]:not([disabled])').allTextContents();
      const current = () =>
        page.evaluate((sel) => {
          const list = [...document.querySelectorAll(`${sel} [role="menuitem"]:not([disabled])`)];
          return list.indexOf(document.activeElement);
        }, c.menu);
      assert.equal(await current(), 0, `${c.name}: the first item has the focus`);
      await page.keyboard.press('ArrowDown');
      assert.equal(await current(), 1 % items.length, `${c.name}: ArrowDown moves on`);
      await page.keyboard.press('ArrowUp');
      await page.keyboard.press('ArrowUp');
      assert.equal(await current(), items.length - 1, `${c.name}: ArrowUp wraps to the end`);
      await page.keyboard.press('Home');
      assert.equal(await current(), 0, `${c.name}: Home`);
      await page.keyboard.press('Escape');
      await menu.waitFor({ state: 'detached' });
      assert.equal(
        await opener.evaluate((el) => el === document.activeElement),
        true,
        `${c.name}: the focus is back on its button`,
      );
    }
    // Choosing an item by keyboard closes the menu with the focus back on
    // its button, not on the page's body.
    await open('/#/s/talk1');
    const mode = page.getByRole('button', { name: /^Mode: / });
    await mode.focus();
    await page.keyboard.press('Enter');
    await page.locator('.mode-menu [role="menu"]').waitFor();
    await page.keyboard.press('Enter');
    await page.locator('.mode-menu [role="menu"]').waitFor({ state: 'detached' });
    assert.equal(await mode.evaluate((el) => el === document.activeElement), true);
    // Two menus: opening the task options of a row closes the mode menu.
    await page.getByRole('button', { name: /^Mode: / }).click();
    await page.locator('.mode-menu [role="menu"]').waitFor();
    await page.locator('.ocean-row[data-session-id="talk2"] .ocean-row-more').click();
    await page.locator('.ocean-row-menu').waitFor();
    assert.equal(await page.locator('[role="menu"]').count(), 1, 'one menu open');
    assert.deepEqual(h.errors, []);
  });

  test('focus rings are drawn where the controls would hide or clip them', async () => {
    const page = await open('/#/s/talk1');
    const row = page.locator('.ocean-row[data-session-id="talk1"] .ocean-row-main');
    await row.focus();
    const rowRing = await row.evaluate((el) => {
      const s = getComputedStyle(el);
      return [s.outlineStyle, s.outlineOffset];
    });
    assert.deepEqual(rowRing, ['solid', '-2px'], 'the row draws its ring inside the list');
    await page.getByRole('button', { name: 'Find your work' }).click();
    const field = page.locator('dialog.ocean-search-layer .ocean-search-field');
    await field.waitFor();
    await until(
      () => field.evaluate((el) => el.contains(document.activeElement)),
      'the search field to have the focus',
    );
    assert.equal(await field.evaluate((el) => getComputedStyle(el).outlineStyle), 'solid');
    await page.keyboard.press('Escape');
    assert.deepEqual(h.errors, []);
  });
});

// The shell's pieces in Debian's chromium against the stand-in server: the
// sidebar lists the server's sessions, the search opens one, the theme and
// text size survive a reload, and inside the shell the window buttons, the
// version label and the window drag reach the host.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, rm } from 'node:fs/promises';
import path from 'node:path';
import { buildTestPage } from './pages/build-page.mjs';

const pagePath = '/tests/e2e/pages/shell.html';

let distDir;
let harness;

before(async () => {
  distDir = await buildTestPage('shell', { prefix: 'tavrel-shell-e2e-' });
  process.env.TAVREL_E2E_DIST = distDir;
  harness = await import('./harness.mjs');
  await mkdir(harness.artifactsDir, { recursive: true });
});

after(async () => {
  if (distDir) await rm(distDir, { recursive: true, force: true });
});

const seeded = [
  {
    session_id: 'alpha01',
    title: 'Quarterly report',
    agent: 'trelvin',
    updated_at: '2026-12-18T09:00:00Z',
  },
  {
    session_id: 'beta02',
    title: 'Release notes draft',
    agent: 'code',
    updated_at: '2026-12-19T08:00:00Z',
  },
  {
    session_id: 'gamma03',
    title: 'Pinned onboarding plan',
    agent: 'trelvin',
    pinned: true,
    updated_at: '2024-01-01T00:00:00Z',
  },
  { session_id: 'delta04', title: 'Old archived idea', agent: 'chat', archived: true },
  { session_id: '__run__nightly', title: 'Nightly routine run', agent: 'trelvin' },
];

async function seed(e2e, sessions = seeded) {
  const answer = await fetch(`http://127.0.0.1:${e2e.standin.port}/__standin/sessions`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Quillmarsh-Token': e2e.token },
    body: JSON.stringify({ sessions }),
  });
  assert.equal(answer.status, 200);
}

async function openShellPage(e2e) {
  await e2e.page.goto(e2e.site.origin + pagePath);
  await e2e.page.locator('.ocean-row').first().waitFor({ timeout: 20000 });
}

async function rowTitles(page) {
  return page.locator('.ocean-row .ocean-row-title').allTextContents();
}

async function withE2E(options, body) {
  const e2e = await harness.startE2E(options);
  try {
    await body(e2e);
    assert.deepEqual(
      e2e.errors.map((error) => String(error)),
      [],
    );
  } finally {
    await e2e.close();
  }
}

// A stand-in for the host's script object, installed before the page's own
// scripts, recording every command it is asked for.
function installHostDouble(context) {
  return context.addInitScript(() => {
    window.__hostCalls = [];
    const answers = { app_version: '1.0.6', check_for_update: null, start_window_drag: true };
    const record = (command, args) => {
      window.__hostCalls.push(args === undefined ? [command] : [command, args]);
    };
    window.__FERNWICK_NATIVE__ = {
      invoke: async (command, args) => {
        record(command, args);
        if (command in answers) return answers[command];
        throw `Command ${command} not found`;
      },
      listen: async () => () => {},
      window: {
        current: () => ({
          minimize: async () => record('minimize'),
          toggleMaximize: async () => record('toggleMaximize'),
          close: async () => record('close'),
        }),
      },
      opener: { openUrl: async (url) => record('openUrl', { url }) },
    };
  });
}

describe('shell pieces in the browser', () => {
  test('the sidebar lists the stand-in sessions, pinned first and internal ones hidden', async () => {
    await withE2E({}, async (e2e) => {
      await seed(e2e);
      await openShellPage(e2e);
      const page = e2e.page;
      assert.deepEqual(await rowTitles(page), [
        'Pinned onboarding plan',
        'Release notes draft',
        'Quarterly report',
      ]);
      await page.getByRole('button', { name: 'Show archive' }).click();
      assert.deepEqual(await rowTitles(page), ['Old archived idea']);
      await page.getByRole('button', { name: 'Show recent work' }).click();

      // Renaming goes to the stand-in and the list comes back with the new title.
      const row = page.locator('.ocean-row', { hasText: 'Quarterly report' });
      await row.getByRole('button', { name: 'Task options' }).click();
      await page.screenshot({
        path: path.join(harness.artifactsDir, 'shell-row-menu-1360x900.png'),
      });
      await page.getByRole('menuitem', { name: 'Rename' }).click();
      const field = page.getByRole('textbox', { name: 'Task name' });
      await field.fill('  Quarterly report, final  ');
      await field.press('Enter');
      await page.locator('.ocean-row-title', { hasText: 'Quarterly report, final' }).waitFor();

      // Pinning moves a row to the top.
      await page
        .locator('.ocean-row', { hasText: 'Release notes draft' })
        .getByRole('button', { name: 'Task options' })
        .click();
      await page.getByRole('menuitem', { name: 'Keep at top' }).click();
      await page.waitForFunction(
        () =>
          document.querySelector('.ocean-row .ocean-row-title')?.textContent ===
          'Release notes draft',
      );
      await page.screenshot({ path: path.join(harness.artifactsDir, 'shell-1360x900-light.png') });
    });
  });

  test('the search opens a session by its keys and writes the session route', async () => {
    await withE2E({}, async (e2e) => {
      await seed(e2e);
      await openShellPage(e2e);
      const page = e2e.page;
      await page.getByRole('button', { name: 'Find your work' }).click();
      const field = page.getByRole('combobox');
      assert.equal(await field.evaluate((input) => input === document.activeElement), true);
      assert.deepEqual(await page.locator('.ocean-search-group').allTextContents(), [
        'Pinned chats',
        'Recent chats',
      ]);
      await page.screenshot({ path: path.join(harness.artifactsDir, 'shell-search-1360x900.png') });

      await field.fill('release');
      await field.press('Enter');
      await page.getByRole('dialog').waitFor({ state: 'detached' });
      assert.equal(await page.getByTestId('open-session').textContent(), 'Release notes draft');
      await page.waitForURL((url) => url.hash === '#/s/beta02');

      // Ctrl with a position opens that row; the first row is the pinned one.
      await page.getByRole('button', { name: 'Find your work' }).click();
      await page.keyboard.press('Control+1');
      await page.waitForURL((url) => url.hash === '#/s/gamma03');

      // A reload lands on the same session.
      await page.reload();
      await page.locator('.ocean-row').first().waitFor();
      await page.waitForFunction(
        () => document.querySelector('[data-testid=open-session]')?.textContent !== 'New session',
      );
      assert.equal(await page.getByTestId('open-session').textContent(), 'Pinned onboarding plan');
    });
  });

  test('the dark theme and the text size survive a reload, painted before any module runs', async () => {
    await withE2E({}, async (e2e) => {
      await seed(e2e);
      await openShellPage(e2e);
      const page = e2e.page;
      await page
        .getByRole('group', { name: 'Theme' })
        .getByRole('button', { name: 'dark' })
        .click();
      await page
        .getByRole('group', { name: 'Text size' })
        .getByRole('button', { name: 'large' })
        .click();
      await page.reload();
      await page.locator('.ocean-row').first().waitFor();
      const look = await page.evaluate(() => {
        const root = getComputedStyle(document.documentElement);
        return {
          theme: document.documentElement.dataset.theme,
          size: document.documentElement.dataset.textSize,
          paper: getComputedStyle(document.body).backgroundColor,
          body: root.getPropertyValue('--fs-body').trim(),
          ui: root.getPropertyValue('--fs-ui').trim(),
        };
      });
      assert.deepEqual(look, {
        theme: 'dark',
        size: 'large',
        paper: 'rgb(16, 38, 59)',
        body: '15px',
        ui: '14px',
      });
      await page
        .getByRole('group', { name: 'Text size' })
        .getByRole('button', { name: 'default' })
        .click();
      await page.screenshot({ path: path.join(harness.artifactsDir, 'shell-1360x900-dark.png') });
      await page.setViewportSize({ width: 980, height: 640 });
      await page.screenshot({ path: path.join(harness.artifactsDir, 'shell-980x640-dark.png') });

      // The application's own page has no theme code in its scripts: only the
      // pre-paint script can have set the attribute.
      await page.goto(e2e.site.origin + '/');
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    });
  });

  test('with nothing saved the first paint follows a dark system scheme', async () => {
    await withE2E({}, async (e2e) => {
      await e2e.page.emulateMedia({ colorScheme: 'dark' });
      await e2e.page.goto(e2e.site.origin + '/');
      assert.equal(await e2e.page.evaluate(() => document.documentElement.dataset.theme), 'dark');
      await e2e.page.emulateMedia({ colorScheme: 'light' });
      await e2e.page.goto(e2e.site.origin + pagePath);
      assert.equal(await e2e.page.evaluate(() => document.documentElement.dataset.theme), 'light');
    });
  });

  test('inside the shell the window buttons, the version label and the drag reach the host', async () => {
    await withE2E({ viewport: { width: 980, height: 640 } }, async (e2e) => {
      await installHostDouble(e2e.context);
      await seed(e2e);
      await openShellPage(e2e);
      const page = e2e.page;
      const controls = page.getByRole('region', { name: 'Window controls' });
      assert.equal(await controls.getAttribute('data-platform'), 'linux');
      await page.getByRole('button', { name: 'Check for updates · 1.0.6' }).waitFor();
      await page.screenshot({ path: path.join(harness.artifactsDir, 'shell-980x640-light.png') });

      await page.getByTestId('open-session').click();
      await page.getByRole('button', { name: 'Minimize' }).click();
      await page.getByRole('button', { name: 'Maximize or restore' }).click();
      await page.getByRole('button', { name: 'Check for updates · 1.0.6' }).click();
      await page.getByRole('status').filter({ hasText: "You're on the latest version." }).waitFor();
      await page.getByRole('button', { name: 'Privacy Policy' }).click();
      const calls = await page.evaluate(() => window.__hostCalls);
      assert.deepEqual(
        calls.filter(([command]) => command !== 'app_version'),
        [
          ['start_window_drag'],
          ['minimize'],
          ['toggleMaximize'],
          ['check_for_update'],
          ['openUrl', { url: 'https://www.tavrel.com/legal/privacy' }],
        ],
      );
    });
  });
});

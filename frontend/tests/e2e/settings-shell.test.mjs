// The settings page in Debian's chromium against the stand-in, inside a
// stand-in of the desktop shell: the performance cards saved on this
// computer and, through the machine picker, on another one; the privacy
// tab's scratch folder and trusted folders; the look-and-feel choices kept
// over a reload. The address follows every step.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

const hash = (page) => page.evaluate(() => window.location.hash);

describe('settings page', () => {
  test('opening the settings without a cloud sign-in asks for no cloud list and is refused nothing', async () => {
    const { page } = h;
    const refused = [];
    let signInRead = false;
    const onResponse = (response) => {
      if (response.url().endsWith('/v1/cloud/status')) signInRead = true;
      if (response.status() >= 400) refused.push(`${response.status()} ${response.url()}`);
    };
    page.on('response', onResponse);
    try {
      await page.goto('about:blank');
      await page.goto(`${h.site.origin}/#/settings`);
      await waitForBooted(page);
      await page.getByTestId('settings-page').waitFor();
      // The sign-in is read; after it no cloud list is asked.
      await until(async () => signInRead, 'the cloud sign-in to be read');
      await page.getByTestId('settings-page').getByRole('heading', { level: 1 }).waitFor();
      assert.deepEqual(refused, []);
    } finally {
      page.off('response', onResponse);
      // The next test starts from a page of its own.
      await page.goto('about:blank');
    }
  });

  test('performance settings on this computer and on a chosen machine', async () => {
    const { page } = h;
    await control('machines', { machines: [{ id: 'm-studio', name: 'Studio' }] });
    await page.goto(`${h.site.origin}/#/settings/context`);
    await waitForBooted(page);
    const settings = page.getByTestId('settings-page');
    await settings.getByRole('heading', { level: 1, name: 'Performance' }).waitFor();
    assert.equal(
      await settings.getByRole('button', { name: 'Advanced −' }).getAttribute('aria-expanded'),
      'true',
    );

    // A number is saved, held between its bounds, when Enter is pressed or
    // the field is left.
    const pages = settings.getByTestId('pdf-max-pages');
    await pages.fill('150');
    await pages.press('Enter');
    assert.equal(await pages.inputValue(), '100');
    await settings.getByRole('radio', { name: 'Send page images' }).click();
    await settings.getByTestId('context-bar-toggle').click();
    await settings.locator('[data-testid="context-bar-toggle"]:checked').waitFor();
    await settings.getByTestId('compaction-threshold').fill('99');
    await settings.getByTestId('compaction-threshold').blur();
    assert.equal(await settings.getByTestId('compaction-threshold').inputValue(), '95');
    const local = async () => get('/v1/settings');
    // Each choice is saved by a request of its own while the page already
    // shows it; a card sends its saves one after the other.
    await assert.doesNotReject(async () => {
      for (let i = 0; i < 50; i++) {
        const s = await local();
        if (
          s.pdf_max_pages === 100 &&
          s.compaction_threshold_pct === 0.95 &&
          s.pdf_fallback === 'images' &&
          s.context_bar === true
        )
          return;
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error('saves did not arrive');
    });
    const saved = await local();
    assert.equal(saved.pdf_fallback, 'images');
    assert.equal(saved.context_bar, true);

    // Another computer: the composer card leaves, the PDF card works there.
    const picker = settings.getByRole('combobox', { name: 'Machine scope' });
    await picker.selectOption('m-studio');
    await settings.getByText('On ⌂ Studio — attachments and context compaction there.').waitFor();
    assert.equal(await settings.getByTestId('context-bar-card').count(), 0);
    assert.equal(await hash(page), '#/settings/context?m=m-studio');
    const remote = await get('/v1/machines/m-studio/p/v1/settings');
    assert.notEqual(remote.pdf_max_pages, 100);
    assert.equal(
      await settings.getByTestId('pdf-max-pages').inputValue(),
      String(remote.pdf_max_pages || 20),
    );
    await settings.getByTestId('pdf-max-pages').fill('7');
    await settings.getByTestId('pdf-max-pages').press('Enter');
    await assert.doesNotReject(async () => {
      for (let i = 0; i < 50; i++) {
        const s = await get('/v1/machines/m-studio/p/v1/settings');
        if (s.pdf_max_pages === 7) return;
        await new Promise((r) => setTimeout(r, 100));
      }
      throw new Error('the machine did not get the save');
    });
    assert.equal((await local()).pdf_max_pages, 100);

    // A tab of this computer only drops the machine from the address.
    await settings.getByRole('button', { name: 'Look & feel' }).click();
    assert.equal(await hash(page), '#/settings/general');
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });

  test('privacy tab: the scratch folder and the trusted folders', async () => {
    const { page } = h;
    await control('trusted', {
      workspaces: [
        { workspace: '/home/me/site', requested_commands: ['npm test', 'make'], exists: false },
        { workspace: '/home/me/notes', requested_commands: [] },
      ],
    });
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/settings/general`);
    await waitForBooted(page);
    const settings = page.getByTestId('settings-page');
    await settings.getByRole('combobox', { name: 'Machine scope' }).waitFor();
    await settings.getByRole('button', { name: 'Privacy & permissions' }).click();
    assert.equal(await hash(page), '#/settings/general');

    const folder = settings.getByTestId('scratch-folder-input');
    await folder.fill('relative/place');
    await folder.press('Enter');
    await settings
      .getByRole('alert')
      .filter({ hasText: 'Choose an absolute folder path.' })
      .waitFor();
    assert.equal(await folder.inputValue(), 'relative/place');
    await folder.fill('  /tmp/dazaze-work ');
    await settings.getByTestId('scratch-folder-save').click();
    await settings.getByText('Saved.').waitFor();
    assert.equal((await get('/v1/settings')).scratch_base, '/tmp/dazaze-work');

    const trusted = settings.getByTestId('trusted-workspaces-card');
    await trusted.getByText('2 project command allowances · Folder unavailable').waitFor();
    page.once('dialog', (dialog) => {
      assert.equal(dialog.message(), 'Revoke command trust for /home/me/site?');
      void dialog.accept();
    });
    await trusted.getByRole('button', { name: 'Revoke' }).first().click();
    await trusted.getByText('/home/me/site').waitFor({ state: 'detached' });
    assert.deepEqual(
      (await get('/v1/workspaces/trusted')).workspaces.map((w) => w.workspace),
      ['/home/me/notes'],
    );
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });

  test('look and feel: the theme and text size hold over a reload; the host decides start at login', async () => {
    const { page } = h;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/settings/general`);
    await waitForBooted(page);
    const settings = page.getByTestId('settings-page');
    await settings.getByRole('radio', { name: 'Dark' }).click();
    await settings.getByTestId('text-size-large').click();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    // The host stand-in does not know the command, so the box stays off.
    await settings.getByTestId('settings-open-at-login').click();
    await page.waitForFunction(() =>
      window.__hostCalls.some((call) => call.command === 'set_autostart'),
    );
    assert.equal(await settings.getByTestId('settings-open-at-login').isChecked(), false);

    await page.reload();
    await waitForBooted(page);
    await settings.getByRole('heading', { level: 1, name: 'Look & feel' }).waitFor();
    assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'dark');
    assert.equal(
      await settings.getByRole('radio', { name: 'Dark' }).getAttribute('aria-checked'),
      'true',
    );
    assert.equal(
      await settings.getByTestId('text-size-large').getAttribute('aria-checked'),
      'true',
    );
    await settings.getByText('App updates').waitFor();
    await settings.getByTestId('settings-update-check').click();
    await settings.getByText("You're on the latest version.").waitFor();
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });
});

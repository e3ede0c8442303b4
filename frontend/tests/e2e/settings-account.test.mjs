// The account, memory and skills tabs of the settings page in Debian's
// chromium against the stand-in: signing in with e-mail and out again around
// an account deletion request, switching memory and saving instructions, and
// a skill written, imported from a file, switched off and deleted.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let get;

before(async () => {
  ({ h, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

// A fresh load each time: a change of the hash alone keeps the open page.
async function openTab(word) {
  await h.page.goto('about:blank');
  await h.page.goto(`${h.site.origin}/#/settings/${word}`);
  await waitForBooted(h.page);
  await h.page.getByTestId('settings-page').waitFor();
  return h.page;
}

describe('settings tabs', () => {
  test('signs in with e-mail, requests deletion, and still shows the request after signing out', async () => {
    const page = await openTab('account');
    const card = page.getByTestId('cloud-signin-card');
    await card.getByText('Continue with Google or email.').waitFor();
    assert.equal(await page.getByTestId('account-page-sign-in').count(), 0);
    const google = page.getByTestId('account-page-sign-in-google').locator('img');
    // The mark is a file of its own, fetched after the card is drawn.
    await until(
      () => google.evaluate((img) => img.complete && img.naturalWidth > 0),
      'the Google mark',
    );

    await page.getByTestId('account-page-sign-in-email').click();
    await card.getByText('person@example.invalid').waitFor();
    assert.equal((await get('/v1/cloud/status')).provider, 'email');

    await page.getByRole('button', { name: 'Delete Tavrel account' }).click();
    const dialog = page.getByRole('dialog', { name: 'Delete Tavrel account' });
    await dialog.waitFor();
    assert.ok(
      await dialog
        .getByRole('button', { name: 'Cancel' })
        .evaluate((b) => b === document.activeElement),
    );
    await dialog.getByRole('button', { name: 'Request deletion' }).click();
    await dialog.waitFor({ state: 'detached' });
    const line = page.getByTestId('account-deletion-status');
    await line.getByText(/Reference: 00000000-0000-4000-8000-000000000001\./).waitFor();

    await card.getByRole('button', { name: 'Sign out' }).click();
    await card.getByText('Continue with Google or email.').waitFor();
    assert.equal(await page.getByRole('button', { name: 'Delete Tavrel account' }).count(), 0);
    assert.match(await line.textContent(), /Deletion requested\. Scheduled completion: .+\./);
    assert.deepEqual(h.errors, []);
  });

  test('turns memory off and saves the instructions', async () => {
    const page = await openTab('memory');
    const toggle = page.getByRole('switch', { name: 'Remember new things about you' });
    await toggle.click();
    await page
      .getByTestId('memory-toggle-msg')
      .getByText('Memory is off.', { exact: false })
      .waitFor();
    assert.equal((await get('/v1/memory/settings')).enabled, false);
    assert.equal(await page.getByTestId('memory-delete-all').count(), 0);
    await page.getByTestId('memory-empty').waitFor();

    await page.getByTestId('user-rules-input').fill('Answer briefly.');
    await page.getByTestId('user-rules-save').click();
    await page.getByTestId('user-rules-card').getByText('Saved').waitFor();
    assert.equal((await get('/v1/memory/settings')).user_rules, 'Answer briefly.');
  });

  test('writes a skill, imports another from a file, switches it off and deletes the first', async () => {
    const page = await openTab('skills');
    await page.getByText('No skills yet', { exact: false }).waitFor();

    await page.getByRole('button', { name: 'Add skill' }).click();
    await page.getByRole('menuitem', { name: /Write it myself/ }).click();
    const editor = page.getByTestId('skills-editor');
    await editor.getByLabel('Name').fill('weekly-report');
    await editor.getByLabel('Description').fill('Monday status');
    await editor.getByLabel('Instructions').fill('Collect what happened this week.');
    await editor.getByRole('button', { name: 'Save skill' }).click();
    await page.getByTestId('skill-row-weekly-report').waitFor();
    await page
      .getByRole('status')
      .getByText('the worker can now use it', { exact: false })
      .waitFor();

    await page.getByLabel('Upload a skill archive').setInputFiles({
      name: 'tidy-notes.md',
      mimeType: 'text/markdown',
      buffer: Buffer.from('Sort the notes by topic.'),
    });
    const preview = page.getByTestId('skills-preview');
    await preview.getByText('Sort the notes by topic.').waitFor();
    await preview.getByRole('button', { name: 'Install skill' }).click();
    const row = page.getByTestId('skill-row-tidy-notes');
    await row.waitFor();

    await row.getByRole('switch', { name: 'tidy-notes enabled' }).click();
    await page.getByRole('status').getByText('turned off everywhere', { exact: false }).waitFor();
    const remove = page.getByRole('button', { name: 'Delete weekly-report' });
    await remove.click();
    await remove.getByText('Confirm delete').waitFor();
    await remove.click();
    await page.getByTestId('skill-row-weekly-report').waitFor({ state: 'detached' });

    const skills = (await get('/v1/skills')).skills;
    assert.deepEqual(
      skills.map((s) => [s.name, s.enabled]),
      [['tidy-notes', false]],
    );
    assert.deepEqual(h.errors, []);
  });
});

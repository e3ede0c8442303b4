// The home desk and the routines in Debian's chromium against the stand-in:
// an example from the gallery becomes the composer's request and its sample
// PDF is served beside the page; a routine created with a typed time and
// repeat is listed with the schedule the server made of it, edited, run by
// hand, and its run opens as a session.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, waitForBooted } from './app-helpers.mjs';

let h;

before(async () => {
  ({ h } = await startOnboardedApp());
  await asDesktopShell(h.context);
});
after(async () => {
  await h?.close();
});

async function open(address = '/') {
  await h.page.goto(h.site.origin + address);
  await waitForBooted(h.page);
  return h.page;
}

describe('home desk and routines', () => {
  test('an example puts its starter request into the composer, and its PDF is served', async () => {
    const page = await open();
    const desk = page.getByTestId('home-desk');
    await desk.waitFor();
    // The desk is read from its top: the view never scrolls on its own to
    // the end of an empty session, even as the desk's parts come in.
    await page.waitForTimeout(500);
    assert.equal(await page.locator('.session-scroll').evaluate((el) => el.scrollTop), 0);
    await desk.getByRole('button', { name: 'Sales & operations' }).click();
    await desk
      .getByRole('button', { name: 'View example Explain sales growth, beyond the headline' })
      .click();
    const dialog = page.getByRole('dialog');
    await dialog.waitFor();
    const pdf = await dialog.getByRole('link', { name: 'Download PDF' }).getAttribute('href');
    const csv = await dialog.getByRole('link', { name: 'Source CSV' }).getAttribute('href');
    const served = await page.evaluate(
      async (addresses) =>
        Promise.all(
          addresses.map(async (a) => {
            const r = await fetch(a);
            return [r.status, (await r.text()).slice(0, 5)];
          }),
        ),
      [pdf, csv],
    );
    assert.deepEqual(served, [
      [200, '%PDF-'],
      [200, 'week,'],
    ]);
    await dialog.getByRole('button', { name: 'Make it yours' }).click();
    await dialog.waitFor({ state: 'detached' });
    const box = page.locator('.session-composer textarea');
    assert.match(await box.inputValue(), /^Help me understand my sales data\./);
  });

  test('a routine made from a typed time and repeat is listed, edited and run by hand', async () => {
    const page = await open();
    await page.getByRole('button', { name: 'Routines' }).click();
    const routines = page.getByTestId('routines-page');
    await routines.getByText('Nothing scheduled yet.', { exact: false }).waitFor();
    await routines.getByRole('button', { name: '+ New routine' }).click();
    const form = routines.getByTestId('new-routine-form');
    await form.getByLabel('Routine name').fill('Morning brief');
    await form.getByLabel('What should Tavrel do?').fill('Summarise the week.');
    await form.locator('input[type=time]').fill('07:05');
    await form.getByLabel('Repeat').selectOption({ label: 'Weekdays' });
    await form.getByRole('button', { name: 'Create routine' }).click();

    await routines.getByRole('heading', { name: 'Morning brief' }).waitFor();
    await routines.getByText('Weekdays at 07:05', { exact: false }).waitFor();
    assert.ok(await routines.getByText(/^Active · next /).isVisible());

    await routines.getByRole('button', { name: 'Edit' }).click();
    await routines.getByLabel('Repeat').selectOption({ label: 'Every Friday' });
    await routines.getByRole('button', { name: 'Save' }).click();
    await routines.getByText('Every Friday at 07:05', { exact: false }).waitFor();

    await routines.getByRole('button', { name: '▶ Run now' }).click();
    await page.locator('[data-testid="session-view"]').waitFor();
    await page.getByText('Scheduled run', { exact: false }).first().waitFor();
    assert.match(await page.evaluate(() => location.hash), /^#\/s\/__run__/);

    await page.getByRole('button', { name: 'Routines' }).click();
    await routines.getByTestId('routine-card').waitFor();
    const card = routines.getByTestId('routine-card');
    assert.match(await card.innerText(), /1 run/);
    await card.click();
    const run = routines.getByTestId('routine-run');
    await run.waitFor();
    assert.match(await run.innerText(), /Started by you/);
    await run.click();
    await page.locator('[data-testid="session-view"]').waitFor();
    assert.match(await page.evaluate(() => location.hash), /^#\/s\/__run__/);
  });
});

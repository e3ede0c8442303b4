// Offline translation in Debian's chromium against the stand-in: a model
// that does not fit, a download followed to the end, a translation, a failed
// and a cancelled one, the chosen model kept across a reload through the
// settings address, and a translation cancelled by leaving the page.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

const SMALL = 'hy-mt2-1.8b-q4_k_m';
let h;
let get;

before(async () => {
  ({ h, get } = await startOnboardedApp());
});
after(async () => {
  await h?.close();
});

test('a model is chosen and downloaded, and texts are translated, fail and are cancelled', async () => {
  const { page } = h;
  await page.goto(`${h.site.origin}/#/tools`);
  await waitForBooted(page);
  await page.getByRole('button', { name: /^Offline translation/ }).click();
  const area = page.locator('.offline-translation');
  await area.getByRole('heading', { name: 'Offline translation', level: 1 }).waitFor();

  const model = area.getByRole('combobox', { name: 'Choose translation model' });
  await model.selectOption({ label: 'Hy-MT2 7B · Q8_0 · 7.98 GB' });
  await area.getByText('Choose a smaller model for this device.').waitFor();
  assert.equal(
    await area.getByRole('button', { name: 'Download translation model' }).isDisabled(),
    true,
  );

  await model.selectOption(SMALL);
  await area.getByText('Download the model to begin.').waitFor();
  await area.getByRole('button', { name: 'Download translation model' }).click();
  await area.getByRole('button', { name: /^Downloading \d+%$/ }).waitFor();
  await area.getByRole('button', { name: 'Pause download' }).waitFor();
  assert.equal(await model.isDisabled(), true);
  await area.getByText('Ready offline').waitFor({ timeout: 15000 });
  await area.getByRole('button', { name: 'Remove downloaded model' }).waitFor();

  const input = area.getByRole('textbox', { name: 'Original' });
  const output = area.locator('#translation-output');
  const translate = area.getByRole('button', { name: 'Translate', exact: true });
  await area.getByRole('combobox', { name: 'To' }).selectOption('fr');
  await input.fill('Good morning');
  await area.getByText('12 / 2,000').waitFor();
  await translate.click();
  await output.getByText('[fr] Good morning').waitFor();
  await area.getByRole('button', { name: 'Swap languages' }).waitFor();

  await input.fill('This will fail');
  await translate.click();
  await area.getByRole('alert').getByText('The translation model stopped unexpectedly.').waitFor();
  await output.getByText('Your translation appears here.').waitFor();

  await input.fill('A slow one');
  await translate.click();
  await area.getByText('Translating…').waitFor();
  assert.equal(await input.isDisabled(), true);
  await area.getByRole('button', { name: 'Cancel translation' }).click();
  await area.getByRole('alert').getByText('Translation cancelled.').waitFor();
  await translate.waitFor();
  await output.getByText('Your translation appears here.').waitFor();
  assert.equal(h.errors.length, 0, h.errors.join('\n'));
});

test('the settings address opens the page with the chosen model, and leaving it cancels a translation', async () => {
  const { page } = h;
  await page.goto(`${h.site.origin}/#/settings/translation`);
  await page.reload();
  await waitForBooted(page);
  const area = page.locator('.offline-translation');
  await area.getByText('Ready offline').waitFor();
  assert.equal(
    await area.getByRole('combobox', { name: 'Choose translation model' }).inputValue(),
    SMALL,
  );
  await area.getByRole('textbox', { name: 'Original' }).fill('Another slow one');
  await area.getByRole('button', { name: 'Translate', exact: true }).click();
  await area.getByText('Translating…').waitFor();
  await until(async () => (await get('/v1/tavrel/translation')).busy === true, 'a busy server');
  await page.locator('.dazaze-tools-back').click();
  await area.waitFor({ state: 'detached' });
  await until(async () => (await get('/v1/tavrel/translation')).busy === false, 'the cancel');
  assert.equal(h.errors.length, 0, h.errors.join('\n'));
});

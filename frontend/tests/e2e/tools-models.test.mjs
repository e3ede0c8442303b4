// The tools area and the model library in Debian's chromium against the
// stand-in, with the page inside a stand-in of the desktop shell: the menu's
// search and hand-overs, the creation studio started, opened in the host's
// studio window and stopped, and a local model resumed, chosen and added
// from the hub.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { asDesktopShell, startOnboardedApp, waitForBooted } from './app-helpers.mjs';

let h;

before(async () => {
  ({ h } = await startOnboardedApp());
  await asDesktopShell(h.context);
  // The studio window's commands, answered the way the host does.
  await h.context.addInitScript(() => {
    const host = window.__FERNWICK_NATIVE__;
    const invoke = host.invoke;
    host.invoke = async (command, args) => {
      if (command === 'open_creation_studio' || command === 'close_creation_studio') {
        window.__hostCalls.push({ command, args });
        return null;
      }
      return invoke(command, args);
    };
  });
});
after(async () => {
  await h?.close();
});

const hostCalls = (page, prefix) =>
  page.evaluate(
    (prefix) => window.__hostCalls.filter((call) => call.command.endsWith(prefix)),
    prefix,
  );

describe('tools and models', () => {
  test('the tools menu finds by detail text and hands over to the activity log', async () => {
    const { page } = h;
    await page.goto(`${h.site.origin}/#/tools`);
    await waitForBooted(page);
    const menu = page.locator('.dazaze-tools-menu');
    await menu.getByRole('heading', { name: 'Tools menu', level: 1 }).waitFor();
    await menu.getByRole('searchbox', { name: 'Search tools' }).fill('phone');
    const titles = () => menu.locator('.dazaze-tools-grid strong').allTextContents();
    assert.deepEqual(await titles(), ['Tavrel Dazaze']);
    await menu.getByRole('searchbox').fill('');
    await menu.getByRole('button', { name: 'Work', exact: true }).click();
    assert.deepEqual(await titles(), ['Routines', 'Needs your input', 'Activity']);
    await menu.getByRole('button', { name: /^Activity/ }).click();
    await page.getByRole('heading', { name: 'Activity' }).waitFor();
    assert.equal(await page.locator('.dazaze-tools-workspace').count(), 0);
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });

  test('"AI models" opens the settings tab that holds the model library', async () => {
    const { page } = h;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/tools`);
    await waitForBooted(page);
    await page
      .locator('.dazaze-tools-menu')
      .getByRole('button', { name: /^AI models/ })
      .click();
    const library = page.locator('[data-testid="settings-page"] .ocean-model-library');
    await library.getByRole('heading', { name: 'Choose your AI' }).waitFor();
    await library.locator('.ocean-model-card', { hasText: 'Qwen 3 8B' }).waitFor();
    assert.equal(await page.evaluate(() => location.hash), '#/settings/models');
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });

  test('the studio starts, opens in the studio window, and stops after its window closed', async () => {
    const { page } = h;
    // A new document, since a change of the address's fragment alone does not
    // start the page again.
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/#/tools/studio`);
    await waitForBooted(page);
    const studio = page.locator('.dazaze-studio');
    const line = studio.getByRole('status');
    await studio.getByText('Not running').waitFor();
    await studio.getByRole('button', { name: 'Start workspace' }).click();
    await studio.getByText('Ready to open').waitFor();
    await studio.getByRole('button', { name: 'Open Creation Studio' }).click();
    await page.waitForFunction(() =>
      window.__hostCalls.some((call) => call.command === 'open_creation_studio'),
    );
    const [opened] = await hostCalls(page, 'open_creation_studio');
    assert.deepEqual(opened.args, { url: `http://127.0.0.1:${h.standin.port}/__studio/` });
    await studio.getByRole('button', { name: 'Stop workspace' }).click();
    await studio.getByText('Not running').waitFor();
    assert.equal(await line.textContent(), 'Not running');
    assert.deepEqual(
      (await hostCalls(page, '_creation_studio')).map((call) => call.command),
      ['open_creation_studio', 'close_creation_studio'],
    );
    assert.equal(await studio.getByRole('alert').count(), 0);
    await page.locator('.dazaze-tools-back').click();
    await page.locator('.dazaze-tools-menu').waitFor();
    assert.equal(await page.evaluate(() => location.hash), '#/tools');
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });

  test('a paused local model is resumed and chosen, and a hub file joins the library', async () => {
    const { page } = h;
    await page.goto('about:blank');
    await page.goto(`${h.site.origin}/`);
    await waitForBooted(page);
    await page.locator('.session-composer [data-testid="model-picker"] button').first().click();
    await page.getByText('Pick or configure a model…').click();
    const dialog = page.getByRole('dialog', { name: 'Choose your AI' });
    await dialog.waitFor();
    const card = (name) => dialog.locator('.ocean-model-card', { hasText: name });
    assert.equal(await card('Qwen 3.5 4B').getByRole('button').first().textContent(), 'In use');
    await card('Gemma 4 E4B').getByRole('button', { name: 'Resume download' }).click();
    await card('Gemma 4 E4B').getByRole('progressbar').waitFor();
    // The list poll carries the download on until the model is ready.
    await card('Gemma 4 E4B')
      .getByRole('button', { name: 'Use this model' })
      .waitFor({ timeout: 30000 });

    await dialog.getByText('Find more models').click();
    await dialog.getByRole('textbox', { name: 'Search models' }).fill('mistral');
    await dialog.getByRole('button', { name: 'Search models' }).click();
    await dialog.getByRole('button', { name: /mistral-community\/Mistral-Small-GGUF/ }).click();
    const rows = dialog.locator('.ocean-hub-row');
    await rows.first().waitFor();
    assert.equal(await rows.nth(1).getByRole('button').isDisabled(), true);
    await rows.first().getByRole('button', { name: 'Download' }).click();
    await card('mistral-small-q4_k_m.gguf').waitFor();

    await card('Gemma 4 E4B').getByRole('button', { name: 'Use this model' }).click();
    await dialog.waitFor({ state: 'detached' });
    const pill = page.locator('.session-composer [data-testid="model-picker"] button').first();
    await page.waitForFunction(
      (el) => el.textContent === 'Gemma 4 E4B',
      await pill.elementHandle(),
    );
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });
});

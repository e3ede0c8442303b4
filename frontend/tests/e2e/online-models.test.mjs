// The online models of the model library in Debian's chromium against the
// stand-in: the brand marks drawn as masks, a card chosen while signed out,
// the e-mail sign-in, the account's availability on the cards, and the
// chosen model made the composer's.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let get;

before(async () => {
  ({ h, get } = await startOnboardedApp());
});
after(async () => {
  await h?.close();
});

describe('online models', () => {
  test('a model is chosen after signing in and becomes the composer model', async () => {
    const { page } = h;
    await page.goto(`${h.site.origin}/`);
    await waitForBooted(page);
    await page.locator('.session-composer [data-testid="model-picker"] button').first().click();
    await page.getByText('Pick or configure a model…').click();
    const dialog = page.getByRole('dialog', { name: 'Choose your AI' });
    await dialog.getByRole('tab', { name: 'Online' }).click();
    const card = (name) => dialog.getByRole('button', { name: `Choose ${name}`, exact: true });
    await card('Grok 4.7').waitFor();

    // The marks: a brand is a mask over the text colour, the others a sparkle.
    const marks = await dialog
      .locator('.dazaze-online-card .dazaze-model-mark')
      .evaluateAll((spans) =>
        spans.map((span) => {
          const glyph = span.querySelector('.dazaze-model-mark-glyph');
          const style = glyph && getComputedStyle(glyph);
          return {
            brand: span.dataset.modelBrand,
            masked: !!style && /^url\("data:image\/svg\+xml,/.test(style.webkitMaskImage),
            width: glyph ? glyph.getBoundingClientRect().width : 0,
            sparkle: !!span.querySelector('svg'),
          };
        }),
      );
    assert.equal(marks.length, 21);
    for (const mark of marks) {
      if (mark.brand === 'unknown') assert.equal(mark.sparkle, true);
      else assert.ok(mark.masked && mark.width > 0, JSON.stringify(mark));
    }
    assert.deepEqual(
      [...new Set(marks.map((mark) => mark.brand))],
      ['openai', 'claude', 'gemini', 'deepseek', 'unknown', 'grok', 'kimi', 'mistral'],
    );

    // Signed out: no card is unavailable, and a chosen one asks to sign in.
    assert.equal(await dialog.locator('.dazaze-online-card.is-unavailable').count(), 0);
    await card('Grok 4.7').click();
    const panel = dialog.getByRole('region', { name: 'Sign in to use Grok 4.7' });
    await panel.waitFor();
    assert.equal(await panel.evaluate((el) => el === document.activeElement), true);
    assert.equal(await panel.getByRole('button', { name: 'Continue with Apple' }).count(), 0);
    await panel.getByRole('button', { name: 'Continue with email' }).click();

    // The stand-in signs in at once; the wait sees it and the list arrives.
    const signedIn = dialog.getByRole('region', { name: 'Grok 4.7' });
    await signedIn.getByRole('button', { name: 'Use this model' }).waitFor();
    assert.equal((await get('/v1/cloud/status')).signed_in, true);
    const neon = card('Gemini 4 Neon');
    // The account's list is asked for once the sign-in is seen, so the cards
    // learn their availability a moment after the panel changes.
    await until(() => neon.isDisabled(), 'the account list on the cards');
    assert.match(await neon.textContent(), /Unavailable Not available in your region\./);
    assert.match(
      await card('GPT-6 Luna').textContent(),
      /This model is not enabled for this service\./,
    );
    assert.equal(await card('GLM 5.3').isDisabled(), false);

    await signedIn.getByRole('button', { name: 'Use this model' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal((await get('/v1/settings')).model, 'tavrel:x-ai/grok-4.7');
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });
});

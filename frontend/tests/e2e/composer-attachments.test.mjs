// Attaching files and choosing the model in the application, in Debian's
// chromium against the stand-in: files picked through the attach menu are
// checked (a PDF over the page limit is refused with a notice, a file of
// another kind is dropped), a pasted screenshot becomes an image, the message
// carries what was kept, and the model and its reasoning effort chosen in the
// composer reach the server.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { clientFrames, say, startOnboardedApp, until, waitForBooted } from './app-helpers.mjs';

let h;
let control;
let get;
const session = 'attach1';

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  // Zero limits stand for the defaults: 20 pages and 10 MB.
  await control('settings', { pdf_max_pages: 0, pdf_max_mb: 0 });
  await control('sessions', {
    sessions: [{ session_id: session, title: 'Files to read', workspace: '/tmp/attach-project' }],
  });
});
after(async () => {
  await h?.close();
});

const pdfOf = (pages) =>
  Buffer.from(`%PDF-1.4\n${'<</Type /Page>>\n'.repeat(pages)}%%EOF`, 'latin1');

describe('the composer', () => {
  test('checks picked and pasted files and sends the ones it kept', async () => {
    const { page } = h;
    await page.goto(`${h.site.origin}/#/s/${session}`);
    await waitForBooted(page);
    await page.locator('[data-testid="session-view"][data-connected="true"]').waitFor();

    await page.getByRole('button', { name: 'Attach', exact: true }).click();
    assert.ok(await page.getByText('This session').isVisible());
    const chooser = page.waitForEvent('filechooser');
    await page.getByRole('menuitem', { name: 'Other files' }).click();
    await (
      await chooser
    ).setFiles([
      { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('first line\n') },
      { name: 'long.pdf', mimeType: 'application/pdf', buffer: pdfOf(30) },
      { name: 'short.pdf', mimeType: 'application/pdf', buffer: pdfOf(2) },
      { name: 'letter.docx', mimeType: 'application/octet-stream', buffer: Buffer.from('PK') },
    ]);
    const notice = page.getByTestId('composer-notice');
    await notice.waitFor();
    assert.equal(
      (await notice.textContent()).replace(/✕$/, ''),
      'long.pdf skipped — 30 pages is over your 20-page limit (Settings → Token savings)',
    );
    await page.locator('.attachment-chip', { hasText: 'short.pdf' }).waitFor();

    await page.locator('.session-composer textarea').evaluate((box) => {
      const data = new DataTransfer();
      data.items.add(
        new File([new Uint8Array([137, 80, 78, 71])], 'shot.png', { type: 'image/png' }),
      );
      box.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
    });
    await page.getByAltText('shot.png').waitFor();
    assert.deepEqual(await page.locator('.attachment-chip .attachment-name').allTextContents(), [
      'notes.txt',
      'short.pdf',
      'shot.png',
    ]);

    await say(page, 'Read these');
    await page.locator('.attachment-chip').first().waitFor({ state: 'detached' });
    // The composer empties as the message leaves, before the server has it.
    const sent = () => clientFrames(control, session, 'user_message');
    await until(async () => (await sent()).length > 0, 'the sent message');
    const [frame] = await sent();
    assert.equal(frame.text, 'Read these');
    assert.deepEqual(
      frame.attachments.map((a) => [a.kind, a.name, a.mime]),
      [
        ['text', 'notes.txt', 'text/plain'],
        ['pdf', 'short.pdf', 'application/pdf'],
        ['image', 'shot.png', 'image/png'],
      ],
    );
    assert.equal(frame.attachments[0].text, 'first line\n');
    assert.match(frame.attachments[2].data_url, /^data:image\/png;base64,/);
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });

  test('a model and an effort level chosen in the composer reach the server', async () => {
    const { page } = h;
    await page.locator('[data-testid="session-view"]').waitFor();
    // The reply quotes the message, so only the message's own text is matched.
    await page.getByText('Read these', { exact: true }).waitFor();
    // A model is chosen between turns: one chosen while the last reply still
    // runs is refused. The reply's text comes after its turn started, so once
    // it shows, the stop button's going means the turn is over (before, its
    // absence could mean the turn had not started yet).
    await page.getByText('This is the stand-in answering.', { exact: false }).first().waitFor();
    await page.locator('.session-composer .composer-stop').waitFor({ state: 'detached' });
    await page.locator('.session-composer [data-testid="model-picker"] button').first().click();
    const list = page.getByRole('listbox');
    assert.deepEqual(
      await list.getByRole('group').evaluateAll((gs) => gs.map((g) => g.ariaLabel)),
      ['On this computer', 'Cloud'],
    );
    await list.getByRole('option', { name: /Swift/ }).click();
    const pill = page.locator('.session-composer [data-testid="model-picker"] button').first();
    assert.equal(await pill.textContent(), 'Swift');

    await page.getByRole('button', { name: 'Medium' }).click();
    const slider = page.getByRole('slider', { name: 'Reasoning effort' });
    await slider.press('End');
    assert.equal(await slider.getAttribute('aria-valuetext'), 'High');
    await page.waitForFunction(
      async ({ port, token, session }) => {
        const res = await fetch(
          `http://127.0.0.1:${port}/v1/sessions/${session}/model-settings?model=tavrel%3Aswift`,
          { headers: { 'X-Quillmarsh-Token': token } },
        );
        return (await res.json()).reasoning_effort === 'high';
      },
      { port: h.standin.port, token: h.token, session },
    );
    const saved = await get(`/v1/sessions/${session}/model-settings`);
    assert.equal(saved.reasoning_effort, 'high');
    await page.keyboard.press('Escape');
    await page.locator('body').click({ position: { x: 5, y: 5 } });

    await say(page, 'Now with Swift');
    await page.getByText('Now with Swift', { exact: true }).waitFor();
    // The message shows in the transcript as it leaves, before the server has it.
    const sent = () => clientFrames(control, session, 'user_message');
    await until(async () => (await sent()).at(-1)?.text === 'Now with Swift', 'the second message');
    const frames = await sent();
    assert.equal(frames.at(-1).model, 'tavrel:swift');
    assert.equal(h.errors.length, 0, h.errors.join('\n'));
  });
});

// The cards of the composer's slot answered in Debian's chromium against the
// stand-in: a team proposal with its connectors, work items sent back with
// feedback, a folder grant, a tool install, a connector and a question; each
// answer leaves as the one frame the server expects.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  asDesktopShell,
  clientFrames,
  say,
  startOnboardedApp,
  waitForBooted,
} from './app-helpers.mjs';

let h;
let control;
let page;
let sessionId;

before(async () => {
  ({ h, control } = await startOnboardedApp());
  await asDesktopShell(h.context, { folder: '/tmp/picked-folder' });
  page = h.page;
  await page.goto(h.site.origin + '/');
  await waitForBooted(page);
});
after(async () => {
  await h?.close();
});

const frames = (type) => clientFrames(control, sessionId, type);

describe('request cards', () => {
  test('a team proposal is created with the ticked connectors', async () => {
    await say(page, 'Propose a team for this');
    const card = page.getByTestId('teamreq-card');
    await card.waitFor();
    sessionId = await page.evaluate(() => location.hash.replace(/^#\/s\//, ''));
    const group = card.getByTestId('teamreq-group-trelvin');
    assert.match(await group.textContent(), /trelvin × 2/);
    // Slack is ticked for one of the two workers; one click gives it to both.
    await group.getByRole('checkbox', { name: /Slack/ }).click();
    assert.match(
      await card.getByTestId('proposal-connector-summary').textContent(),
      /Slack · 2 workers/,
    );
    await card.getByTestId('teamreq-approve').click();
    await page.getByText('The team is starting.').waitFor();
    assert.deepEqual(await frames('team_response'), [
      {
        type: 'team_response',
        approved: true,
        enable_chat: false,
        members: [
          { persona: 'trelvin', name: 'Researcher', connectors: ['slack'] },
          { persona: 'trelvin', name: 'Writer', connectors: ['slack'] },
        ],
      },
    ]);
  });

  test('work items go back with feedback', async () => {
    await say(page, 'Propose the items');
    const card = page.getByTestId('itemsreq-card');
    await card.waitFor();
    const text = await card.textContent();
    assert.match(text, /three sources are listed/);
    assert.doesNotMatch(text, /Done when/);
    assert.match(text, /Depends on: Collect sources/);
    await card.getByRole('button', { name: 'Request changes' }).click();
    await card.getByLabel('What should change?').fill('  Only one step  ');
    await card.getByRole('button', { name: 'Send feedback' }).click();
    await page.getByText('No items added.').waitFor();
    assert.deepEqual(await frames('items_response'), [
      { type: 'items_response', approved: false, feedback: 'Only one step' },
    ]);
  });

  test('a folder request is granted with the picked folder', async () => {
    await say(page, 'Use a folder');
    const card = page.getByTestId('dirreq-card');
    await card.waitFor();
    await card.getByRole('button', { name: 'Choose location' }).click();
    await card.locator('input[value="/tmp/picked-folder"]').waitFor();
    await card.getByRole('button', { name: 'Grant access' }).click();
    await page.getByText('Thanks, I can use /tmp/picked-folder.').waitFor();
    assert.deepEqual(await frames('directory_response'), [
      { type: 'directory_response', granted: true, path: '/tmp/picked-folder', writable: true },
    ]);
  });

  test('a tool, a connector and a question are answered from their cards', async () => {
    await say(page, 'Please install what you need');
    await page.getByTestId('toolreq-skip').click();
    await page.getByText('Skipped the install.').waitFor();
    assert.deepEqual(await frames('tool_response'), [{ type: 'tool_response', approved: false }]);

    await say(page, 'Now connect your mail');
    await page.getByTestId('connreq-connected').click();
    await page.getByText('Thanks for connecting Gmail.').waitFor();
    assert.deepEqual(await frames('connector_response'), [
      { type: 'connector_response', approved: true },
    ]);

    await say(page, 'Then ask me');
    const question = page.getByTestId('question-card');
    await question.getByRole('button', { name: /PDF/ }).click();
    await page.getByText('You answered: PDF').waitFor();
    assert.deepEqual(await frames('question_response'), [
      { type: 'question_response', answer: 'PDF' },
    ]);
    assert.deepEqual(h.errors, []);
  });
});

// Writes that the server refuses or that never arrive, in Debian's chromium
// against the stand-in, with the failure put in by routing the one request
// (or by the stand-in itself, which can fail any request as a real server):
// the page says the write failed where the user acted, keeps what was typed,
// and after a reload the server's data and the page are as before the write.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  asDesktopShell,
  leadSession,
  startOnboardedApp,
  teamSummary,
  until,
  waitForBooted,
  workerSession,
} from './app-helpers.mjs';
import { machineSealKey } from './machineSeal.mjs';

let h;
let control;
let get;
const machine = machineSealKey();
const own = "That didn't go through. Try again.";

before(async () => {
  ({ h, control, get } = await startOnboardedApp());
  await asDesktopShell(h.context);
  await control('capabilities', { wallet: false });
  await control('machines', {
    machines: [{ id: 'lab', name: 'Lab box', seal_pubkey: machine.publicKey }],
  });
  await control('sessions', {
    sessions: [
      leadSession({ team: { chat_enabled: true }, board: { space: 'sp1', items: [] } }),
      workerSession({ title: 'Writer' }),
    ],
  });
  await control(
    'teams',
    teamSummary({
      items: [],
      workers: [{ actor: 'ana', role: 'writer', session_id: 'w1', running: false, items: [] }],
    }),
  );
});
after(async () => {
  await h?.close();
});

async function open(address) {
  await h.page.unrouteAll({ behavior: 'ignoreErrors' });
  await h.page.goto('about:blank');
  await h.page.goto(`${h.site.origin}/${address}`);
  await waitForBooted(h.page);
  return h.page;
}

// Answers the one request of this method whose address matches with the
// given failure; every other request goes to the stand-in.
async function fail(page, pattern, method, failure) {
  await page.route(pattern, (route) => {
    if (route.request().method() !== method) return route.continue();
    if (failure === 'network') return route.abort('connectionreset');
    return route.fulfill({
      status: failure.status,
      contentType: failure.json === undefined ? 'text/html' : 'application/json',
      body: failure.json === undefined ? failure.text : JSON.stringify(failure.json),
    });
  });
}

async function reload(page) {
  await page.unrouteAll({ behavior: 'ignoreErrors' });
  await page.reload();
  await waitForBooted(page);
}

describe('failed writes are told and lose nothing', () => {
  test('forgetting every memory, answered 500 with a detail', async () => {
    await control('memory', { memory: [{ content: 'Likes green tea' }] });
    const page = await open('#/settings/memory');
    await fail(page, '**/v1/memory', 'DELETE', {
      status: 500,
      json: { detail: 'The memory store is locked.' },
    });
    page.once('dialog', (dialog) => void dialog.accept());
    await page.getByTestId('memory-delete-all').click();
    await page.getByText('The memory store is locked.').waitFor();
    assert.equal(await page.getByText(/is forgotten/).count(), 0);
    assert.ok(await page.getByText('Likes green tea').isVisible());

    await reload(page);
    await page.getByText('Likes green tea').waitFor();
    assert.equal((await get('/v1/memory')).memory.length, 1);
  });

  test('creating a skill, answered with a body that is not JSON', async () => {
    const page = await open('#/settings/skills');
    await fail(page, '**/v1/skills', 'POST', { status: 500, text: '<html>Bad gateway</html>' });
    await page.getByRole('button', { name: 'Add skill' }).click();
    await page.getByRole('menuitem', { name: /Write it myself/ }).click();
    const editor = page.getByTestId('skills-editor');
    await editor.getByLabel('Name').fill('weekly digest');
    await editor.getByLabel('Instructions').fill('Sum up the week.');
    await editor.getByRole('button', { name: 'Save skill' }).click();
    await page.getByRole('alert').filter({ hasText: 'Something went wrong.' }).waitFor();
    // The editor stays with what was typed.
    assert.equal(await editor.getByLabel('Name').inputValue(), 'weekly digest');
    assert.equal(await editor.getByLabel('Instructions').inputValue(), 'Sum up the week.');

    await reload(page);
    assert.deepEqual(
      (await get('/v1/skills')).skills.filter((s) => s.name === 'weekly digest'),
      [],
    );
  });

  test('deploying a key to a remote computer, answered 404 with a detail', async () => {
    const page = await open('#/settings/machines');
    await fail(page, '**/v1/machines/lab/secrets', 'POST', {
      status: 404,
      json: { detail: 'No such machine.' },
    });
    await page.locator('.settings-other-computers > summary').click();
    const row = page.locator('[data-testid="machine-row"][data-id="lab"]');
    await row.hover();
    await row.getByRole('button', { name: 'Keys' }).click();
    const card = page.getByTestId('machine-keys-card');
    await card.getByTestId('keys-value').fill('sk-lab-typed');
    await card.getByTestId('keys-deploy').click();
    await card.getByText('No such machine.').waitFor();
    assert.equal(await card.getByText(/owns its copy/).count(), 0);
    assert.equal(await card.getByTestId('keys-value').inputValue(), 'sk-lab-typed');

    await reload(page);
    assert.deepEqual((await get('/v1/machines/lab/secrets')).secrets, []);
  });

  test('a team chat message whose connection drops keeps its text', async () => {
    const page = await open('#/s/lead1');
    await fail(page, '**/v1/teams/t1/chat', 'POST', 'network');
    const railToggle = page.locator('.main-topbar-end .ocean-icon-button[aria-pressed="false"]');
    if (await railToggle.count()) await railToggle.click();
    await page.locator('#rail-tab-team').click();
    await page.getByTestId('team-chat-open').click();
    const chat = page.getByTestId('team-chat');
    const field = chat.locator('.team-chat-input input');
    await field.fill('Ship it on Friday');
    await field.press('Enter');
    await chat.getByTestId('team-chat-error').filter({ hasText: own }).waitFor();
    assert.equal(await field.inputValue(), 'Ship it on Friday');
    assert.equal(await chat.getByTestId('chat-message').count(), 0);

    await reload(page);
    assert.deepEqual((await get('/v1/teams/t1/chat')).messages, []);
  });

  test('a specialist switched on while the connection drops stays off, and says so', async () => {
    await control('personas', {
      personas: [
        { id: 'trelvin', name: 'Dazaze', enabled: true, default: true, builtin: true },
        { id: 'scout', name: 'Scout', tagline: 'Finds what changed', enabled: false },
      ],
    });
    await control('faults', { route: 'POST /v1/personas/scout', drop: true });
    try {
      const page = await open('#/settings');
      await page.getByRole('button', { name: /^Advanced/ }).click();
      await page.getByRole('button', { name: 'Specialists' }).click();
      const row = page.locator('[data-persona="scout"]');
      const toggle = row.getByRole('switch', { name: 'Enable this fernwick' });
      await toggle.dblclick();
      await row.getByRole('alert').filter({ hasText: own }).waitFor();
      assert.equal(await toggle.getAttribute('aria-checked'), 'false');

      await control('faults', { route: 'POST /v1/personas/scout', clear: true });
      await reload(page);
      assert.equal(
        (await get('/v1/personas')).personas.find((p) => p.id === 'scout').enabled,
        false,
      );
    } finally {
      await control('faults', { route: 'POST /v1/personas/scout', clear: true });
    }
  });

  test('renaming a remote computer answered with a body that is not JSON keeps the typed name', async () => {
    const route = 'PATCH /v1/machines/lab';
    await control('faults', { route, status: 500, text: '<html>Internal Server Error</html>' });
    try {
      const page = await open('#/settings/machines');
      await page.locator('.settings-other-computers > summary').click();
      const row = page.locator('[data-testid="machine-row"][data-id="lab"]');
      await row.hover();
      await row.getByRole('button', { name: 'Rename' }).click();
      const field = row.getByRole('textbox', { name: 'Rename' });
      await field.fill('Bench box');
      await field.press('Enter');
      await page.getByRole('alert').filter({ hasText: own }).waitFor();
      assert.equal(await row.getByRole('textbox', { name: 'Rename' }).inputValue(), 'Bench box');

      await control('faults', { route, clear: true });
      await reload(page);
      const [lab] = (await get('/v1/machines')).machines.filter((m) => m.id === 'lab');
      assert.equal(lab.name, 'Lab box');
    } finally {
      await control('faults', { route, clear: true });
    }
  });

  test('"Run now" of a routine refused with the server\'s own text', async () => {
    const page = await open('');
    await page.evaluate(
      async ({ port, token }) => {
        await fetch(`http://127.0.0.1:${port}/v1/automations`, {
          method: 'POST',
          headers: { 'X-Quillmarsh-Token': token, 'Content-Type': 'application/json' },
          body: JSON.stringify({ title: 'Morning brief', instructions: 'Summarise the week.' }),
        });
      },
      { port: h.standin.port, token: h.token },
    );
    await fail(page, '**/v1/automations/*/run', 'POST', {
      status: 403,
      json: { detail: 'Routines are paused on this computer.' },
    });
    await page.getByRole('button', { name: 'Routines' }).click();
    const routines = page.getByTestId('routines-page');
    await routines.getByTestId('routine-card').click();
    await routines.getByRole('button', { name: '▶ Run now' }).click();
    await routines.getByText('Routines are paused on this computer.').waitFor();
    assert.equal(await page.locator('[data-testid="session-view"]').count(), 0);

    await reload(page);
    const [task] = (await get('/v1/automations')).tasks;
    assert.equal(task.title, 'Morning brief');
    await until(async () => (task.runs ?? []).length === 0, 'no run to have been made');
  });
  test("a remote computer's keys that cannot be read, and a key it did not store", async () => {
    // The stand-in refuses the list as an offline machine would.
    await control('faults', {
      route: 'GET /v1/machines/lab/secrets',
      status: 503,
      detail: 'The machine is not answering.',
    });
    const page = await open('#/settings/machines');
    await page.locator('.settings-other-computers > summary').click();
    const row = page.locator('[data-testid="machine-row"][data-id="lab"]');
    await row.hover();
    await row.getByRole('button', { name: 'Keys' }).click();
    const card = page.getByTestId('machine-keys-card');
    await card
      .getByTestId('keys-list-failed')
      .filter({ hasText: "Couldn't read the keys on Lab box" })
      .waitFor();
    await control('faults', { route: 'GET /v1/machines/lab/secrets', clear: true });

    // The machine answers ok, but lists none of the keys as stored.
    await page.route('**/v1/machines/lab/secrets', (route) =>
      route.request().method() === 'POST'
        ? route.fulfill({
            status: 200,
            contentType: 'application/json',
            body: JSON.stringify({ ok: true, deployed: [] }),
          })
        : route.continue(),
    );
    await card.getByTestId('keys-value').fill('sk-lab-typed');
    await card.getByTestId('keys-deploy').click();
    await card.getByText(/Lab box did not store provider:/).waitFor();
    assert.equal(await card.getByText(/owns its copy/).count(), 0);
    assert.equal(await card.getByTestId('keys-value').inputValue(), 'sk-lab-typed');
    assert.equal(await card.getByTestId('keys-list-failed').count(), 0);

    await reload(page);
    assert.deepEqual((await get('/v1/machines/lab/secrets')).secrets, []);
  });
});

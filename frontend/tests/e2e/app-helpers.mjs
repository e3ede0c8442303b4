// Helpers of the browser tests of the whole application: the page as the
// desktop shell shows it (a stand-in for the host's script object that
// answers the commands the page uses), the stand-in's control surface, and
// waiting for the page's start.
import assert from 'node:assert/strict';

// Installs, before any page script runs, a host object that answers the
// page's commands and records them in window.__hostCalls. `folder` is what
// the folder picker answers.
export async function asDesktopShell(context, { folder = null } = {}) {
  await context.addInitScript(
    ({ folder }) => {
      const answers = {
        app_version: '1.0.6',
        check_for_update: null,
        start_window_drag: true,
        pick_folder: folder,
        get_dictation_status: null,
        get_keep_awake: false,
        get_autostart: false,
      };
      window.__hostCalls = [];
      window.__FERNWICK_NATIVE__ = {
        invoke: async (command, args) => {
          window.__hostCalls.push({ command, args });
          if (command in answers) return answers[command];
          throw `Command ${command} not found`;
        },
        listen: async () => () => {},
        window: {
          current: () => ({
            minimize: async () => null,
            toggleMaximize: async () => null,
            close: async () => null,
          }),
        },
      };
    },
    { folder },
  );
}

export function standinControl(e2e) {
  return async (route, body, method = 'POST') => {
    const res = await fetch(`http://127.0.0.1:${e2e.standin.port}/__standin/${route}`, {
      method,
      headers: { 'X-Quillmarsh-Token': e2e.token, 'Content-Type': 'application/json' },
      body: method === 'GET' ? undefined : JSON.stringify(body ?? {}),
    });
    assert.ok(res.ok, `${route} answered ${res.status}`);
    return res.json();
  };
}

export function standinGet(e2e) {
  return async (path) => {
    const res = await fetch(`http://127.0.0.1:${e2e.standin.port}${path}`, {
      headers: { 'X-Quillmarsh-Token': e2e.token },
    });
    return res.json();
  };
}

// Resolves once the page has its health answer and has drawn its first view.
export async function waitForBooted(page, timeout = 25000) {
  await page.waitForFunction(() => document.documentElement.dataset.booted === 'connected', null, {
    timeout,
  });
}

export async function say(page, text) {
  const box = page.locator('.session-composer textarea');
  await box.fill(text);
  await box.press('Enter');
}

// The frames of `type` that the page sent on the socket of `session`, as the
// stand-in recorded them; `control` is a standinControl.
export async function clientFrames(control, session, type) {
  const { frames } = await control(`frames?session_id=${session}`, undefined, 'GET');
  return frames.map((f) => f.frame).filter((f) => f.type === type);
}

// Runs `send` (which sends a message) with the stand-in streaming its reply
// slowly, waits until the growing reply has come and gone, and answers every
// length it showed as it was drawn, each length once, in the order seen.
export async function streamedLengths(page, control, send) {
  await page.evaluate(() => {
    window.__liveLengths = [];
    new MutationObserver(() => {
      const live = document.querySelector('[data-testid="live-answer"]');
      if (live) window.__liveLengths.push(live.textContent.length);
    }).observe(document.body, { childList: true, subtree: true, characterData: true });
  });
  await control('turn-delay', { ms: 20 });
  try {
    await send();
    await page.getByTestId('live-answer').waitFor();
    await page.getByTestId('live-answer').waitFor({ state: 'detached' });
  } finally {
    await control('turn-delay', { ms: 5 });
  }
  return page.evaluate(() => [...new Set(window.__liveLengths)]);
}

// Starts the page, its browser and the stand-in for one test file, with the
// first start already done, and answers them with the stand-in's control
// surface and reader. The harness is loaded only here, when a file's set-up
// runs, so that merely loading the test files starts nothing.
export async function startOnboardedApp() {
  const harness = await import('./harness.mjs');
  const h = await harness.startE2E();
  const control = standinControl(h);
  const get = standinGet(h);
  try {
    await control('onboarded', { value: true });
  } catch (error) {
    // The caller never sees the harness, so its browser is closed here.
    await h.close();
    throw error;
  }
  return { h, control, get };
}

// Polls a check every tenth of a second for ten seconds, for state the page
// or the stand-in reaches on its own time; the test fails naming what it
// waited for.
export async function until(check, what) {
  for (let i = 0; i < 100; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.fail(`timed out waiting for ${what}`);
}

// A team "t1" as the stand-in's sessions hold it: the lead's session "lead1"
// with its board, and the session "w1" of the worker `actor`. `team` adds to
// the lead's team fields; any other field is the lead session's own.
export function leadSession({ title = 'Launch plan', board, team, ...rest }) {
  return {
    session_id: 'lead1',
    title,
    ...rest,
    team: { role: 'lead', team_id: 't1', ...team },
    board,
  };
}

export function workerSession({ title = 'ana', actor = 'ana' } = {}) {
  return {
    session_id: 'w1',
    title,
    team: { role: 'worker', team_id: 't1', lead_session: 'lead1', actor },
  };
}

// The body of the stand-in's "teams" control for team "t1", led from "lead1"
// on space "sp1"; `fields` are the rest of its summary (items, workers, ...).
export function teamSummary(fields) {
  return { teams: { t1: { lead_session: 'lead1', space: 'sp1', ...fields } } };
}

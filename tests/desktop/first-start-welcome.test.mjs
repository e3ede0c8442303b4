// The first start in the real window: the page boots into the application,
// greets the newcomer with the welcome and its usage-sharing choice, and
// finishing the welcome records on the local server that they were welcomed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { startHost, waitFor } from './harness.mjs';

// What the page's own server client would read, asked from inside the page.
const settingsFromPage = `const done = arguments[arguments.length - 1];
  fetch(window.__FERNWICK_HTTP__ + '/v1/settings', {
    headers: { 'X-Quillmarsh-Token': window.__FERNWICK_API_TOKEN__ },
  }).then((r) => r.json()).then(done, (e) => done({ error: String(e) }));`;

test('the first start shows the welcome, and finishing it onboards', async () => {
  const host = await startHost();
  try {
    await host.waitForBoot();
    const welcome = await waitFor('the welcome', () =>
      host.execute(`const d = document.querySelector('[data-testid="welcome-dialog"]');
        return d && d.open ? {
          heading: d.querySelector('h1').textContent,
          consent: d.querySelector('input[type="checkbox"]').checked,
          focused: document.activeElement.textContent,
        } : null;`),
    );
    assert.deepEqual(welcome, {
      heading: 'Make room for your real work.',
      consent: false,
      focused: 'Explore examples',
    });
    const page = await host.execute(`return {
      platform: document.documentElement.dataset.platform,
      buttons: [...document.querySelectorAll('.dazaze-window-button')].map((b) => b.getAttribute('aria-label')),
      agents: [...document.querySelectorAll('.main-agent-tab')].map((b) => b.textContent),
    };`);
    assert.deepEqual(page, {
      platform: 'linux',
      buttons: ['Minimize', 'Maximize or restore', 'Close window'],
      agents: ['Dazaze', 'Ask', 'Build'],
    });
    await host.screenshot('first-start-welcome');
    assert.equal((await host.executeAsync(settingsFromPage)).onboarded, false);

    await host.session.click(await host.session.findElement('.dazaze-welcome-primary'));
    await waitFor('the welcome to close', () =>
      host.execute(`return !document.querySelector('[data-testid="welcome-dialog"]');`),
    );
    assert.equal((await host.executeAsync(settingsFromPage)).onboarded, true);
    const after = await host.execute(
      `return document.querySelector('[data-testid="home-desk"] h1').textContent;`,
    );
    assert.equal(after, 'From notes to finished work.');
    await host.screenshot('first-start-after-welcome');
  } finally {
    await host.stop();
  }
});

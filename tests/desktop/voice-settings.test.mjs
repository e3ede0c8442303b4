// The voice settings in the real window: the page downloads the voice model
// from a loopback test server while drawing its progress, shows it verified,
// runs the microphone test up to the host's own answer, and deletes the model
// again. Test builds fetch the model from 127.0.0.1:47613 (see
// src/CMakeLists.txt); the model is 1.5 MiB of bytes made by a formula, so it
// verifies but never yields words.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startHost, startModelServer, testModel, waitFor } from './harness.mjs';

// What the voice view shows right now.
const viewState = `const view = document.querySelector('[data-testid="voice-settings"]');
  if (!view) return null;
  const text = (selector) => view.querySelector(selector)?.textContent ?? null;
  const button = (selector) => {
    const b = view.querySelector(selector);
    return b ? { label: b.textContent, enabled: !b.disabled } : null;
  };
  return {
    model: text('[data-testid="voice-model-card"] .voice-hint'),
    badge: text('[data-testid="voice-model-card"] .voice-badge'),
    ready: text('[data-testid="voice-mic-card"] .voice-badge'),
    download: button('.voice-download'),
    test: button('.voice-test'),
    alert: text('[role="alert"]'),
  };`;

test('download, microphone test and deletion through the voice settings', async () => {
  // The host runs with a runtime folder of its own; with a test microphone
  // (a PulseAudio null sink, see scripts/test) it is pointed at that server.
  const pulse =
    process.env.TAVREL_TEST_MIC_SINK && process.env.XDG_RUNTIME_DIR
      ? { PULSE_SERVER: `unix:${path.join(process.env.XDG_RUNTIME_DIR, 'pulse', 'native')}` }
      : {};
  const host = await startHost({ env: pulse });
  const model = testModel();
  const server = await startModelServer(model, { pieceBytes: 32768, pauseMs: 40 });
  try {
    await host.waitForBoot();
    await waitFor('the welcome', () =>
      host.execute(`return !!document.querySelector('[data-testid="welcome-dialog"]')?.open;`),
    );
    await host.session.click(await host.session.findElement('.dazaze-welcome-primary'));
    await waitFor('the welcome to close', () =>
      host.execute(`return !document.querySelector('[data-testid="welcome-dialog"]');`),
    );

    // The voice settings have no navigation entry; their route word opens them.
    await host.execute(`location.hash = '#/settings/voice'; location.reload();`);
    await waitFor('the page to load anew', () =>
      host.execute(`return !!document.querySelector('[data-testid="settings-page"]');`),
    );
    await host.waitForBoot();
    const opened = await waitFor('the voice settings with their status', async () => {
      const state = await host.execute(viewState);
      return state?.download?.enabled ? state : null;
    });
    assert.equal(
      await host.execute(
        `return document.querySelector('.ocean-preferences-header h1').textContent;`,
      ),
      'Speak & type',
    );
    assert.equal(opened.model, 'Local voice model · 2 MiB');
    assert.deepEqual(opened.test, {
      label: 'Test the microphone',
      enabled: false,
    });

    // Every progress row the page draws, and every status it announces.
    await host.execute(`
      window.__seen = { rows: [], announced: [] };
      const record = () => {
        const row = document.querySelector('[data-testid="voice-progress"]');
        if (row && window.__seen.rows.at(-1) !== row.textContent) window.__seen.rows.push(row.textContent);
      };
      new MutationObserver(record).observe(document.body, { subtree: true, childList: true, characterData: true });
      window.addEventListener('fernwick:voice-input-changed', (e) => window.__seen.announced.push(e.detail));`);

    await host.session.click(await host.session.findElement('.voice-download'));
    await waitFor(
      'the verified model',
      async () => (await host.execute(viewState))?.badge === 'Verified',
      { timeoutMs: 60000 },
    );
    const seen = await host.execute('return window.__seen;');
    assert.equal(seen.rows[0], '0 MiB of 2 MiB0%');
    const percents = seen.rows.map((row) => Number(/(\d+)%$/.exec(row)[1]));
    assert.ok(percents.length >= 3, `progress drawn ${percents.length} times`);
    assert.deepEqual(
      percents,
      [...percents].sort((a, b) => a - b),
      'the bar never goes back',
    );
    assert.ok(percents.every((p) => p <= 100));
    assert.ok(
      percents.some((p) => p > 0 && p < 100),
      `a step on the way: ${percents}`,
    );
    assert.equal(seen.announced.at(-1).model_verified, true);

    const verified = await host.execute(viewState);
    assert.equal(verified.model, 'Installed and verified · 2 MiB');
    assert.equal(verified.alert, null);
    assert.deepEqual(verified.test, {
      label: 'Test the microphone',
      enabled: true,
    });
    const modelPath = path.join(host.stateDir, 'models', 'ggml-base.en.bin');
    assert.ok(existsSync(modelPath));
    await host.screenshot('voice-settings-verified');

    // The microphone test: without a microphone the host refuses the start;
    // with one the recording starts, and its end gives no words (a moment of
    // silence, or a model that cannot transcribe). Either way the page shows
    // a sentence, leaves the test unmarked and offers it again.
    await host.session.click(await host.session.findElement('.voice-test'));
    const started = await waitFor('the test to start or be refused', async () => {
      const state = await host.execute(viewState);
      return state.test.label === 'Stop checking' || state.alert ? state : null;
    });
    if (started.test.label === 'Stop checking') {
      await host.session.click(await host.session.findElement('.voice-test'));
    }
    const tested = await waitFor(
      'the test to end',
      async () => {
        const state = await host.execute(viewState);
        return state.alert && state.test.label === 'Test the microphone' ? state : null;
      },
      { timeoutMs: 60000 },
    );
    assert.ok(tested.alert.length > 0);
    assert.equal(tested.ready, null);
    assert.equal(tested.test.enabled, true);
    const status = await host.invoke('get_dictation_status');
    assert.equal(status.value.recording, false);
    assert.equal(status.value.test_passed, false);
    await host.screenshot('voice-settings-tested');

    // Deleting asks first; the answer here is yes.
    await host.execute('window.confirm = () => true;');
    await host.session.click(await host.session.findElement('.voice-delete'));
    const deleted = await waitFor('the model to be gone', async () => {
      const state = await host.execute(viewState);
      return state.download ? state : null;
    });
    assert.equal(deleted.model, 'Local voice model · 2 MiB');
    assert.equal(deleted.alert, null);
    assert.equal(existsSync(modelPath), false);
  } catch (err) {
    await host.screenshot('voice-settings-failed');
    throw err;
  } finally {
    await new Promise((r) => server.close(r));
    await host.stop();
  }
});

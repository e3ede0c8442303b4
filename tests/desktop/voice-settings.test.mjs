// The voice settings in the real window: the page downloads the voice model
// from a loopback test server while drawing its progress, shows it verified,
// runs the microphone test up to the host's own answer, and deletes the model
// again. Test builds fetch the model from 127.0.0.1:47613 (see
// src/CMakeLists.txt); the model is a tiny whisper model whose every
// transcription is "hello", so with the test microphone the test passes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { sleep, startHost, startModelServer, testModel, waitFor } from './harness.mjs';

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
    listening: text('.voice-listening'),
    heard: text('[data-testid="voice-heard"]'),
    alert: text('[role="alert"]'),
  };`;

test('download, microphone test and deletion through the voice settings', async () => {
  // The host runs with a runtime folder of its own; with a test microphone
  // (a PulseAudio null sink, see scripts/test) it is pointed at that server.
  const pulse =
    process.env.TAVREL_TEST_MIC_SINK && process.env.XDG_RUNTIME_DIR
      ? { PULSE_SERVER: `unix:${path.join(process.env.XDG_RUNTIME_DIR, 'pulse', 'native')}` }
      : {};
  // The model server first: a port that cannot be bound then fails the test
  // before a host runs, and everything started is stopped on every road.
  const model = testModel();
  const server = await startModelServer(model, { pieceBytes: 131072, pauseMs: 40 });
  let host;
  try {
    host = await startHost({ env: pulse });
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
    assert.equal(opened.model, 'Local voice model · 7 MiB');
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
    assert.equal(seen.rows[0], '0 MiB of 7 MiB0%');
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
    assert.equal(verified.model, 'Installed and verified · 7 MiB');
    assert.equal(verified.alert, null);
    assert.deepEqual(verified.test, {
      label: 'Test the microphone',
      enabled: true,
    });
    const modelPath = path.join(host.stateDir, 'models', 'ggml-base.en.bin');
    assert.ok(existsSync(modelPath));
    await host.screenshot('voice-settings-verified');

    // The microphone test. A double press while the start is out starts one
    // recording; "Listening…" stands only once audio flows; the second press
    // shows what was heard ("hello", the model's one word) and records the
    // passed test. Without a test microphone the host refuses the start with
    // its own sentence, and the test stays unmarked.
    await host.execute(`const b = document.querySelector('.voice-test'); b.click(); b.click();`);
    let tested;
    if (pulse.PULSE_SERVER) {
      const listening = await waitFor('the test to listen', async () => {
        const state = await host.execute(viewState);
        return state.test.label === 'Stop checking' || state.alert ? state : null;
      });
      assert.equal(listening.alert, null);
      assert.equal(listening.listening, 'Listening…');
      assert.equal(listening.test.enabled, true);
      await sleep(600);
      await host.session.click(await host.session.findElement('.voice-test'));
      tested = await waitFor(
        'the test to pass',
        async () => {
          const state = await host.execute(viewState);
          return state.ready || state.alert ? state : null;
        },
        { timeoutMs: 60000 },
      );
      assert.equal(tested.alert, null);
      assert.equal(tested.heard, '“hello”');
      assert.equal(tested.ready, '● Ready');
      assert.deepEqual(tested.test, { label: 'Test again', enabled: true });
      assert.equal(tested.listening, null);
    } else {
      tested = await waitFor('the refusal', async () => {
        const state = await host.execute(viewState);
        return state.alert ? state : null;
      });
      assert.match(
        tested.alert,
        /^(No microphone is available\. |Could not open the microphone: |Could not create microphone stream: |The microphone sent no audio\. )/,
      );
      assert.equal(tested.ready, null);
      assert.deepEqual(tested.test, { label: 'Test the microphone', enabled: true });
    }
    const status = await host.invoke('get_dictation_status');
    assert.equal(status.value.recording, false);
    assert.equal(status.value.test_passed, Boolean(pulse.PULSE_SERVER));
    await host.screenshot('voice-settings-tested');

    // Deleting asks first; the answer here is yes.
    await host.execute('window.confirm = () => true;');
    await host.session.click(await host.session.findElement('.voice-delete'));
    const deleted = await waitFor('the model to be gone', async () => {
      const state = await host.execute(viewState);
      return state.download ? state : null;
    });
    assert.equal(deleted.model, 'Local voice model · 7 MiB');
    assert.equal(deleted.alert, null);
    assert.equal(existsSync(modelPath), false);
  } catch (err) {
    await host?.screenshot('voice-settings-failed').catch(() => {});
    throw err;
  } finally {
    await new Promise((r) => server.close(r));
    await host?.stop();
  }
});

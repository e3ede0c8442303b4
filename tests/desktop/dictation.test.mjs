// The dictation commands through the real bridge: the page reads the status,
// asks for the voice model while the model host cannot be reached, then
// follows a whole download from a loopback test server by its progress
// events. Test builds fetch the model from 127.0.0.1:47613 (see
// src/CMakeLists.txt); the model is 1.5 MiB of bytes made by a formula.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { startHost, startModelServer, testModel, testModelBytes } from './harness.mjs';

const STATUS_KEYS = [
  'recording',
  'model_installed',
  'model_verified',
  'test_passed',
  'download_in_progress',
  'model_name',
  'model_bytes',
  'supported',
  'device_summary',
  'compatibility_reason',
];

let host;

before(async () => {
  host = await startHost();
  await host.waitForBoot();
});

after(async () => {
  await host?.stop();
});

test('the page reads the dictation status, members in their order', async () => {
  const status = await host.executeAsync(`
    const done = arguments[arguments.length - 1];
    window.__FERNWICK_NATIVE__.invoke('get_dictation_status').then(
      (s) => done({ keys: Object.keys(s), status: s }),
      (e) => done({ error: String(e) }));`);
  assert.deepEqual(status.keys, STATUS_KEYS);
  assert.equal(status.status.recording, false);
  assert.equal(status.status.model_installed, false);
  assert.equal(status.status.download_in_progress, false);
  assert.equal(status.status.model_bytes, testModelBytes);
  assert.equal(status.status.supported, true);
  assert.match(status.status.device_summary, /^Linux /);
  assert.deepEqual(await host.invoke('dictation_level'), { ok: true, value: 0 });
  assert.deepEqual(await host.invoke('cancel_dictation_model_download'), { ok: true, value: null });
});

test('with the model host out of reach the download fails with its sentence', async () => {
  const answer = await host.invoke('download_dictation_model');
  assert.equal(answer.ok, false);
  assert.match(answer.error, /^Could not download the local voice model: /);
  const status = await host.invoke('get_dictation_status');
  assert.equal(status.value.download_in_progress, false);
  assert.equal(status.value.model_installed, false);
});

test('a whole download, followed by its progress events', async () => {
  const model = testModel();
  const server = await startModelServer(model, { pieceBytes: 65536, pauseMs: 5 });
  try {
    const outcome = await host.executeAsync(`
      const done = arguments[arguments.length - 1];
      const native = window.__FERNWICK_NATIVE__;
      const events = [];
      native.listen('dictation-download-progress', (e) => events.push({
        keys: Object.keys(e.payload), payload: e.payload })).then((unlisten) =>
        native.invoke('download_dictation_model').then(
          (status) => { unlisten(); done({ ok: true, status, events }); },
          (error) => { unlisten(); done({ ok: false, error, events }); }));`);
    assert.equal(outcome.ok, true, outcome.error);
    assert.equal(outcome.status.model_installed, true);
    assert.equal(outcome.status.model_verified, true);
    assert.equal(outcome.status.download_in_progress, false);

    const events = outcome.events;
    assert.ok(events.length >= 3, `${events.length} progress events`);
    for (const e of events) {
      assert.deepEqual(e.keys, ['downloaded_bytes', 'total_bytes']);
      assert.equal(e.payload.total_bytes, testModelBytes);
    }
    assert.equal(events[0].payload.downloaded_bytes, 0);
    assert.equal(events.at(-1).payload.downloaded_bytes, testModelBytes);
    const seen = events.map((e) => e.payload.downloaded_bytes);
    assert.deepEqual(
      seen,
      [...seen].sort((a, b) => a - b),
      'progress never goes back',
    );
  } finally {
    await new Promise((r) => server.close(r));
  }
  const modelPath = path.join(host.stateDir, 'models', 'ggml-base.en.bin');
  assert.ok(existsSync(modelPath));
  assert.ok(existsSync(`${modelPath.slice(0, -4)}.bin.verified`));
  assert.equal(existsSync(`${modelPath.slice(0, -4)}.bin.part`), false);
  const digest = createHash('sha256').update(model).digest('hex');
  assert.equal(digest, '931a35f9eeceac88a8847207ef3e545f3a466619fd81a1b881ab5a74be4a459a');

  const deleted = await host.invoke('delete_dictation_model');
  assert.equal(deleted.ok, true, deleted.error);
  assert.equal(deleted.value.model_installed, false);
  assert.equal(existsSync(modelPath), false);
});

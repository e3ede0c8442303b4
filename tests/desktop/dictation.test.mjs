// The dictation commands through the real bridge: the page reads the status,
// asks for the voice model while the model host cannot be reached, then
// follows a whole download from a loopback test server by its progress
// events; and with a test microphone, damaged models that keep their
// verified size and time are refused by name while the host lives on, and
// recordings stopped or cancelled right after their start end cleanly. Test
// builds fetch the model from 127.0.0.1:47613 (see src/CMakeLists.txt); the
// model is a tiny whisper model whose every transcription is "hello".
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import {
  isRunning,
  sleep,
  startHost,
  startModelServer,
  testModel,
  testModelBytes,
  testModelSha256,
} from './harness.mjs';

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

// The host runs with a runtime folder of its own; with a test microphone (a
// PulseAudio null sink, see scripts/test) it is pointed at that server.
const pulse =
  process.env.TAVREL_TEST_MIC_SINK && process.env.XDG_RUNTIME_DIR
    ? { PULSE_SERVER: `unix:${path.join(process.env.XDG_RUNTIME_DIR, 'pulse', 'native')}` }
    : null;

before(async () => {
  host = await startHost({ env: pulse ?? {} });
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
  assert.equal(digest, testModelSha256);

  const deleted = await host.invoke('delete_dictation_model');
  assert.equal(deleted.ok, true, deleted.error);
  assert.equal(deleted.value.model_installed, false);
  assert.equal(existsSync(modelPath), false);
});

// A model file changed in place after its verification: the status still
// trusts it by its size, time and record, so the recording starts; the stop
// must refuse the file by name before whisper.cpp sees it, and the host must
// live on. Each file keeps the size of the real one.
test('damaged models are refused by name and the host lives on', { skip: !pulse && 'no test microphone' }, async () => {
  const sound = testModel();
  const withField = (offset, value) => {
    const bytes = Buffer.from(sound);
    bytes.writeInt32LE(value, offset);
    return bytes;
  };
  const endOverwritten = Buffer.from(sound);
  endOverwritten.fill(0, endOverwritten.length - 1000);
  const cases = [
    ['zero attention heads', withField(16, 0), 'it has 0 and 2 attention heads for a width of 64'],
    ['an unknown weight type', withField(44, 99), 'its weight type is 99'],
    ['a huge mel band count', withField(40, 100000000), 'it has 100000000 mel bands'],
    ['the tensors cut by zeros at the end', endOverwritten, 'a tensor has 0 dimensions'],
  ];
  const modelPath = path.join(host.stateDir, 'models', 'ggml-base.en.bin');
  const install = (bytes) => {
    writeFileSync(modelPath, bytes);
    const ms = statSync(modelPath, { bigint: true }).mtimeNs / 1000000n;
    writeFileSync(`${modelPath.slice(0, -4)}.bin.verified`, `${testModelSha256}\n${ms}\n`);
  };
  const dictate = async () => {
    const started = await host.invoke('start_dictation');
    assert.equal(started.ok, true, started.error);
    assert.equal(started.value.recording, true);
    // More than a quarter second, so that the recording is transcribed.
    await sleep(600);
    return host.invoke('stop_dictation');
  };
  const { mkdirSync } = await import('node:fs');
  mkdirSync(path.dirname(modelPath), { recursive: true });
  for (const [name, bytes, damage] of cases) {
    install(bytes);
    const status = await host.invoke('get_dictation_status');
    assert.equal(status.value.model_verified, true, name);
    const stopped = await dictate();
    assert.deepEqual(
      stopped,
      {
        ok: false,
        error: `The local voice model is damaged (${damage}). Repair the download in Settings.`,
      },
      name,
    );
    assert.ok(isRunning(host.pid), `the host lives on after ${name}`);
    const after = await host.invoke('get_dictation_status');
    assert.equal(after.value.recording, false, name);
  }
  // The sound model, in the same place, transcribes (in the recogniser's own
  // process beside the program).
  install(sound);
  assert.deepEqual(await dictate(), { ok: true, value: 'hello' });

  // A fault inside the recogniser that no check foresaw ends only its own
  // process: here a recogniser that aborts.
  const transcriber = path.join(host.appDir, 'tavrel-stt-transcribe');
  const real = readFileSync(transcriber);
  writeFileSync(transcriber, '#!/bin/sh\ncat >/dev/null\nkill -ABRT $$\n');
  try {
    assert.deepEqual(await dictate(), {
      ok: false,
      error:
        'Could not transcribe the recording: the speech recogniser stopped abnormally (signal 6).',
    });
    assert.ok(isRunning(host.pid), 'the host lives on after the recogniser aborted');
  } finally {
    writeFileSync(transcriber, real);
  }
  assert.deepEqual(await dictate(), { ok: true, value: 'hello' });
  assert.equal((await host.invoke('delete_dictation_model')).ok, true);
});

// The composer lets one dictation command run at a time, so a user's quickest
// clicks reach the host one after another: a stop or a cancel right after the
// start, round after round, ends each recording with a clear answer and
// leaves the microphone closed.
test('dictation stopped or cancelled right after its start, again and again', { skip: !pulse && 'no test microphone' }, async () => {
  const modelPath = path.join(host.stateDir, 'models', 'ggml-base.en.bin');
  const { mkdirSync } = await import('node:fs');
  mkdirSync(path.dirname(modelPath), { recursive: true });
  writeFileSync(modelPath, testModel());
  const ms = statSync(modelPath, { bigint: true }).mtimeNs / 1000000n;
  writeFileSync(`${modelPath.slice(0, -4)}.bin.verified`, `${testModelSha256}\n${ms}\n`);
  try {
    for (let round = 0; round < 4; round += 1) {
      for (const end of ['stop_dictation', 'cancel_dictation']) {
        const started = await host.invoke('start_dictation');
        assert.equal(started.ok, true, started.error);
        assert.equal(started.value.recording, true, `round ${round}`);
        // Too short a recording to hold speech: nothing to insert, no error.
        const ended = await host.invoke(end);
        assert.deepEqual(ended, { ok: true, value: end === 'stop_dictation' ? '' : null });
        const status = await host.invoke('get_dictation_status');
        assert.equal(status.value.recording, false, `round ${round}, after ${end}`);
      }
      // Nothing is recording now: a second stop is refused, not answered empty.
      assert.deepEqual(await host.invoke('stop_dictation'), {
        ok: false,
        error: 'Dictation is not recording.',
      });
    }
    assert.ok(isRunning(host.pid));
  } finally {
    assert.equal((await host.invoke('delete_dictation_model')).ok, true);
  }
});

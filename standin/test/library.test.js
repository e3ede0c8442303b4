import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

const find = (list, id) => list.body.models.find((m) => m.id === id);

test('a local model downloads step by step, pauses, resumes and becomes the active one', async () => {
  const { request, close } = await start();
  try {
    assert.equal((await request('POST', '/v1/tavrel/models/qwen3-8b/download')).status, 200);
    assert.equal(find(await request('GET', '/v1/tavrel/models'), 'qwen3-8b').progress, 25);
    assert.equal((await request('POST', '/v1/tavrel/models/qwen3-8b/pause')).status, 200);
    assert.equal(find(await request('GET', '/v1/tavrel/models'), 'qwen3-8b').status, 'paused');
    await request('POST', '/v1/tavrel/models/qwen3-8b/download');
    let list;
    for (let i = 0; i < 3; i += 1) list = await request('GET', '/v1/tavrel/models');
    assert.equal(find(list, 'qwen3-8b').status, 'ready');
    const activated = await request('POST', '/v1/tavrel/models/qwen3-8b/activate');
    assert.deepEqual(activated.body, {
      ok: true,
      model_id: 'llamacpp:qwen3-8b',
    });
    list = await request('GET', '/v1/tavrel/models');
    assert.equal(find(list, 'qwen3-8b').status, 'active');
    assert.equal(find(list, 'qwen35-4b').status, 'ready');
    const settings = await request('GET', '/v1/settings');
    assert.ok(settings.body.models.includes('llamacpp:qwen3-8b'));
    assert.equal(settings.body.model_labels['llamacpp:qwen3-8b'], 'Qwen 3 8B');
  } finally {
    await close();
  }
});

test('model actions that do not fit the state are refused with a detail', async () => {
  const { request, close } = await start();
  try {
    for (const [path, status] of [
      ['/v1/tavrel/models/qwen3-8b/activate', 409],
      ['/v1/tavrel/models/qwen3-8b/pause', 409],
      ['/v1/tavrel/models/qwen35-4b/download', 409],
      ['/v1/tavrel/models/nothing/download', 404],
      ['/v1/tavrel/models/qwen3-8b/delete', 400],
    ]) {
      const answer = await request('POST', path);
      assert.equal(answer.status, status, path);
      assert.equal(typeof answer.body.detail, 'string');
    }
  } finally {
    await close();
  }
});

test('the hub is searched, listed and a compatible public file is added to the library', async () => {
  const { request, close } = await start();
  try {
    const found = await request('GET', '/v1/tavrel/models/hub/search?q=mistral');
    assert.deepEqual(found.body.models, [{ repo: 'mistral-community/Mistral-Small-GGUF' }]);
    assert.equal((await request('GET', '/v1/tavrel/models/hub/search?q=m')).status, 400);
    const repo = encodeURIComponent('mistral-community/Mistral-Small-GGUF');
    const files = await request('GET', `/v1/tavrel/models/hub/files?repo=${repo}`);
    assert.equal(files.body.files.length, 2);
    const body = { repo: 'mistral-community/Mistral-Small-GGUF' };
    const split = await request('POST', '/v1/tavrel/models/hub/download', {
      ...body,
      filename: 'mistral-small-q8_0-00001-of-00002.gguf',
    });
    assert.equal(split.status, 400);
    const gated = await request('POST', '/v1/tavrel/models/hub/download', {
      repo: 'google/gemma-vision-GGUF',
      filename: 'gemma-vision-q4.gguf',
    });
    assert.equal(gated.status, 403);
    const ok = await request('POST', '/v1/tavrel/models/hub/download', {
      ...body,
      filename: 'mistral-small-q4_k_m.gguf',
    });
    assert.equal(ok.status, 200);
    const added = find(await request('GET', '/v1/tavrel/models'), 'hub-mistral-small-q4_k_m');
    assert.equal(added.status, 'downloading');
  } finally {
    await close();
  }
});

test('the studio starts, becomes ready on the next read, opens on this server and stops', async () => {
  const { request, close, srv } = await start();
  try {
    assert.equal(
      (await request('POST', '/v1/tavrel/studio/open', {})).body.detail,
      'studio_not_ready',
    );
    assert.deepEqual((await request('POST', '/v1/tavrel/studio/start', {})).body, {
      installed: true,
      running: true,
      ready: false,
    });
    assert.equal((await request('GET', '/v1/tavrel/studio')).body.ready, false);
    assert.equal((await request('GET', '/v1/tavrel/studio')).body.ready, true);
    const opened = await request('POST', '/v1/tavrel/studio/open', {});
    assert.equal(opened.body.url, `http://127.0.0.1:${srv.port}/__studio/`);
    assert.deepEqual((await request('POST', '/v1/tavrel/studio/stop', {})).body, {
      installed: true,
      running: false,
      ready: false,
    });
    await request('POST', '/__standin/studio', {
      installed: false,
      error: 'studio_install',
    });
    const status = await request('GET', '/v1/tavrel/studio');
    assert.deepEqual(status.body, {
      installed: false,
      running: false,
      ready: false,
      error: 'studio_install',
    });
    assert.equal((await request('POST', '/v1/tavrel/studio/start', {})).status, 409);
  } finally {
    await close();
  }
});

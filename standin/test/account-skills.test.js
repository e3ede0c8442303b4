import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

test('account deletion: a request is kept across sign-out and needs the signed-in account', async () => {
  const { request, close } = await start();
  try {
    assert.deepEqual((await request('GET', '/v1/tavrel/account/deletion')).body, {
      status: 'none',
    });
    const refusedSignedOut = await request('POST', '/v1/tavrel/account/deletion', {
      confirm: true,
      expected_account_id: 'user-1',
    });
    assert.equal(refusedSignedOut.status, 401);
    await request('POST', '/v1/cloud/login', {});
    const mismatch = await request('POST', '/v1/tavrel/account/deletion', {
      confirm: true,
      expected_account_id: 'someone-else',
    });
    assert.equal(mismatch.status, 409);
    const accepted = await request('POST', '/v1/tavrel/account/deletion', {
      confirm: true,
      expected_account_id: 'user-1',
    });
    assert.equal(accepted.body.ok, true);
    assert.equal(accepted.body.status, 'pending');
    assert.ok(!Number.isNaN(Date.parse(accepted.body.complete_by)));
    await request('POST', '/v1/cloud/logout');
    const kept = await request('GET', '/v1/tavrel/account/deletion');
    assert.equal(kept.status, 200);
    assert.equal(kept.body.request_id, accepted.body.request_id);
  } finally {
    await close();
  }
});

test('skills: written, uploaded, confirmed once per token, switched and deleted', async () => {
  const { request, close } = await start();
  try {
    const created = await request('POST', '/v1/skills', {
      name: ' digest ',
      description: 'Sums up',
      instructions: 'Sum up the day.',
    });
    assert.equal(created.body.ok, true);
    const md = Buffer.from('Tidy the notes.').toString('base64');
    const preview = (
      await request('POST', '/v1/skills/upload', { data_b64: md, filename: 'tidy.md' })
    ).body;
    assert.equal(preview.name, 'tidy');
    assert.equal(preview.instructions, 'Tidy the notes.');
    assert.deepEqual(preview.files, ['tidy.md']);
    const confirm = { token: preview.token, scope: 'global' };
    assert.equal((await request('POST', '/v1/skills/upload/confirm', confirm)).body.ok, true);
    assert.equal((await request('POST', '/v1/skills/upload/confirm', confirm)).body.ok, false);
    await request('PATCH', '/v1/skills/tidy', { enabled: false });
    const listed = (await request('GET', '/v1/skills')).body.skills;
    assert.deepEqual(
      listed.map((s) => [s.name, s.instructions, s.files, s.enabled, s.source]),
      [
        ['digest', 'Sum up the day.', 0, true, 'local'],
        ['tidy', 'Tidy the notes.', 1, false, 'local'],
      ],
    );
    assert.equal((await request('DELETE', '/v1/skills/digest')).body.ok, true);
    assert.equal((await request('DELETE', '/v1/skills/digest')).body.ok, false);
  } finally {
    await close();
  }
});

test('account models: listed for the signed-in account, selected only when available', async () => {
  const { request, close } = await start();
  try {
    assert.equal((await request('GET', '/v1/tavrel/account/models')).status, 401);
    const signedOut = await request('POST', '/v1/tavrel/account/model', { model: 'x-ai/grok-4.7' });
    assert.equal(signedOut.status, 401);
    await request('POST', '/v1/cloud/login', { provider: 'google' });
    const list = (await request('GET', '/v1/tavrel/account/models')).body;
    assert.equal(list.available, true);
    assert.deepEqual(
      list.models.find((m) => m.id === 'google/gemini-4-neon'),
      { id: 'google/gemini-4-neon', available: false, reason: 'region_restricted' },
    );
    for (const [model, status, answer] of [
      ['x-ai/grok-4.7', 200, { ok: true, model_id: 'tavrel:x-ai/grok-4.7' }],
      ['z-ai/glm-5.3', 200, { ok: true, model_id: 'tavrel:z-ai/glm-5.3' }],
      ['google/gemini-4-neon', 404, { detail: { code: 'model_unavailable' } }],
      ['openai/gpt-6-luna', 404, { detail: { code: 'model_unavailable' } }],
    ]) {
      const selected = await request('POST', '/v1/tavrel/account/model', { model });
      assert.equal(selected.status, status, model);
      assert.deepEqual(selected.body, answer, model);
    }
    assert.equal((await request('GET', '/v1/settings')).body.model, 'tavrel:z-ai/glm-5.3');
    await request('POST', '/__standin/account-models', { available: false, models: [] });
    assert.deepEqual((await request('GET', '/v1/tavrel/account/models')).body, {
      available: false,
      models: [],
    });
    const refused = await request('POST', '/v1/tavrel/account/model', { model: 'x-ai/grok-4.7' });
    assert.equal(refused.status, 403);
    assert.deepEqual(refused.body, { detail: { code: 'online_not_enabled' } });
  } finally {
    await close();
  }
});

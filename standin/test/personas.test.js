import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start, TOKEN } from './helpers.js';

const zip = Buffer.from([0x50, 0x4b, 0x03, 0x04, 1, 2, 3]).toString('base64');

test('personas: an install takes exactly one source and answers its consent and the list', async () => {
  const { request, close } = await start();
  try {
    const refused = [
      [{}, /exactly one source/],
      [{ git_url: 'https://github.com/a/b', dir: '/x' }, /exactly one source/],
      [{ git_url: 'https://example.org/a/b' }, /GitHub/],
      [{ dir: 'relative/pack' }, /absolute/],
      [{ zip_b64: Buffer.from('not a zip').toString('base64'), filename: 'x.zip' }, /zip/],
      [{ git_url: 'https://github.com/team/trelvin' }, /built in/],
    ];
    for (const [body, error] of refused) {
      const answer = await request('POST', '/v1/personas/install', body);
      assert.equal(answer.body.ok, false, JSON.stringify(body));
      assert.match(answer.body.error, error);
    }
    const cases = [
      [{ git_url: 'https://github.com/team/release-notes.git' }, 'release-notes', 'Release Notes'],
      [{ dir: '/home/me/packs/triage/' }, 'triage', 'Triage'],
      [{ zip_b64: zip, filename: 'Legal_Review.zip' }, 'legal_review', 'Legal Review'],
    ];
    for (const [body, id, name] of cases) {
      const answer = await request('POST', '/v1/personas/install', body);
      assert.equal(answer.body.ok, true, JSON.stringify(answer.body));
      assert.deepEqual(
        answer.body.consent.map((c) => [c.id, c.name, c.replaces]),
        [[id, name, undefined]],
      );
      const listed = answer.body.personas.find((p) => p.id === id);
      assert.equal(listed.enabled, false);
    }
    // Installing again replaces the copy and keeps it enabled.
    await request('POST', '/v1/personas/triage/enable', { enabled: true });
    const again = await request('POST', '/v1/personas/install', { dir: '/home/me/packs/triage' });
    assert.equal(again.body.consent[0].replaces.version, '1.0.0');
    assert.equal(again.body.personas.find((p) => p.id === 'triage').enabled, true);
  } finally {
    close();
  }
});

test('personas: default connections, the default, media and export', async () => {
  const { base, request, close } = await start();
  try {
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47]).toString('base64');
    await request('POST', '/__standin/personas', {
      personas: [
        { id: 'trelvin', name: 'Dazaze', enabled: true, default: true, builtin: true },
        {
          id: 'writer',
          name: 'Writer',
          enabled: false,
          recommends: [{ kind: 'connector', ref: 'gmail', tier: 'core', reason: 'Mail' }],
          default_connections: [{ connector: 'gmail', enabled: false }],
          media: ['one.png'],
        },
      ],
      media: { writer: { 'one.png': png } },
      internal: true,
    });
    const list = await request('GET', '/v1/personas');
    assert.equal(list.body.internal, true);
    assert.deepEqual(
      list.body.personas.map((p) => p.id),
      ['trelvin', 'writer'],
    );

    await request('POST', '/__standin/sessions', {
      sessions: [
        { session_id: 'w1', agent: 'writer' },
        { session_id: 'd1', agent: 'trelvin' },
      ],
    });
    await request('POST', '/v1/personas/writer', { enabled: false });
    const sessions = (await request('GET', '/v1/sessions')).body.sessions;
    assert.deepEqual(
      sessions.map((s) => [s.session_id, s.archived]).sort(),
      [
        ['d1', false],
        ['w1', true],
      ],
    );

    const notYet = await request('POST', '/v1/personas/writer/connections', {
      connector: 'gmail',
      enabled: true,
    });
    assert.equal(notYet.body.ok, false);
    await request('POST', '/v1/connectors/gmail/connect', {});
    const on = await request('POST', '/v1/personas/writer/connections', {
      connector: 'gmail',
      enabled: true,
    });
    assert.deepEqual(on.body.default_connections, [
      { connector: 'gmail', enabled: true, connected: true },
    ]);
    const detail = await request('GET', '/v1/personas/writer');
    assert.equal(detail.body.recommends[0].connected, true);

    assert.equal((await request('POST', '/v1/personas/writer', { default: true })).body.ok, false);
    await request('POST', '/v1/personas/writer/enable', { enabled: true });
    const made = await request('POST', '/v1/personas/writer', { default: true });
    assert.deepEqual(
      made.body.personas.map((p) => [p.id, p.default]),
      [
        ['trelvin', false],
        ['writer', true],
      ],
    );

    const media = await fetch(`${base}/v1/personas/writer/media/one.png`, {
      headers: { 'X-Quillmarsh-Token': TOKEN },
    });
    assert.equal(media.headers.get('content-type'), 'image/png');
    assert.deepEqual([...new Uint8Array(await media.arrayBuffer())], [0x89, 0x50, 0x4e, 0x47]);
    assert.equal((await request('GET', '/v1/personas/writer/media/two.png')).status, 404);

    const exported = await request('POST', '/v1/personas/writer/export', { dir: '/home/me/out/' });
    assert.deepEqual(exported.body, { ok: true, path: '/home/me/out/writer.zip' });
    const builtin = await request('POST', '/v1/personas/trelvin/export', { dir: '/home/me' });
    assert.equal(builtin.body.ok, false);
    const unauthorised = await fetch(`${base}/v1/personas`);
    assert.equal(unauthorised.status, 401);
  } finally {
    close();
  }
});

// Reading seeded result files by kind, and page previews served to frames.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

let h;
before(async () => {
  h = await start();
  await h.request('POST', '/__standin/sessions', {
    sessions: [
      {
        session_id: 'art1',
        artifacts: [
          { path: 'notes.txt', name: 'notes.txt', kind: 'text', size: 2, content: 'hi' },
          { path: 'a.pdf', name: 'a.pdf', kind: 'pdf', size: 4, data_url: 'data:application/pdf;base64,JVBERg==' },
          { path: 'out/', name: 'out', kind: 'folder', size: 0, entries: [{ name: 'docs', dir: true, size: 0 }] },
          { path: 'big.bin', name: 'big.bin', kind: 'text', size: 9, read_error: 'File too large.' },
          { path: 'empty.md', name: 'empty.md', kind: 'markdown', size: 0 },
        ],
      },
    ],
  });
});
after(() => h.close());

describe('reading result files', () => {
  const cases = [
    ['notes.txt', { kind: 'text', content: 'hi' }],
    ['a.pdf', { kind: 'pdf', data_url: 'data:application/pdf;base64,JVBERg==' }],
    ['out/', { kind: 'folder', entries: [{ name: 'docs', dir: true, size: 0 }] }],
    ['big.bin', { kind: 'text', error: 'File too large.', content: '' }],
    ['empty.md', { kind: 'markdown', content: '' }],
    ['missing.txt', { error: 'No such file.' }],
  ];
  for (const [path, answer] of cases) {
    test(`${path} is read as ${answer.kind ?? 'an error'}`, async () => {
      const res = await h.request(
        'GET',
        `/v1/sessions/art1/artifacts/read?path=${encodeURIComponent(path)}`,
      );
      assert.equal(res.status, 200);
      assert.deepEqual(res.body, answer);
    });
  }
});

describe('page previews', () => {
  test('a created preview is served without the token under a closed policy', async () => {
    const made = await h.request('POST', '/v1/tavrel/previews', { html: '<h1>Hi</h1>' });
    assert.match(made.body.path, /^\/_dazaze_preview\/[A-Za-z0-9_-]{43}$/);
    const res = await fetch(h.base + made.body.path);
    assert.equal(res.status, 200);
    assert.equal(await res.text(), '<h1>Hi</h1>');
    assert.match(res.headers.get('content-type'), /^text\/html/);
    const policy = res.headers.get('content-security-policy');
    assert.match(policy, /^sandbox;/);
    assert.match(policy, /default-src 'none'/);
    assert.doesNotMatch(policy, /script-src/);
  });

  test('an unknown preview is not found, and other paths still need the token', async () => {
    const unknown = await fetch(`${h.base}/_dazaze_preview/${'x'.repeat(43)}`);
    assert.equal(unknown.status, 404);
    const short = await fetch(`${h.base}/_dazaze_preview/${'x'.repeat(42)}`);
    assert.equal(short.status, 401);
    const read = await fetch(`${h.base}/v1/sessions/art1/artifacts/read?path=notes.txt`);
    assert.equal(read.status, 401);
    const posted = await fetch(`${h.base}/v1/tavrel/previews`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Quillmarsh-Token': 'wrong' },
      body: JSON.stringify({ html: '<p>' }),
    });
    assert.equal(posted.status, 401);
  });
});

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

test('board items with number ids are read, moved and noted, each change on the timeline', async () => {
  const t = await start();
  try {
    await t.request('POST', '/__standin/sessions', {
      sessions: [
        { session_id: 'lead', board: { space: 'sp', items: [{ id: 3, title: 'Ship', state: 'review' }] } },
      ],
    });
    assert.equal((await t.request('GET', '/v1/sessions/lead/board/item?id=3')).body.title, 'Ship');
    assert.equal((await t.request('GET', '/v1/sessions/lead/board/item?id=4')).status, 404);
    const moved = await t.request('POST', '/v1/sessions/lead/board/transition', {
      item: 3,
      to: 'in_progress',
      comment: 'more tests',
    });
    assert.equal(moved.body.ok, true);
    await t.request('POST', '/v1/sessions/lead/board/comment', { item: 3, body: 'noted' });
    const item = (await t.request('GET', '/v1/sessions/lead/board/item?id=3')).body;
    assert.equal(item.state, 'in_progress');
    assert.deepEqual(
      item.timeline.map((e) => [e.seq, e.kind, e.to ?? null, e.body]),
      [
        [1, 'moved', 'in_progress', 'more tests'],
        [2, 'comment', null, 'noted'],
      ],
    );
    const missing = await t.request('POST', '/v1/sessions/lead/board/comment', { item: 9, body: 'x' });
    assert.deepEqual(missing.body, { ok: false, error: 'No such item.' });
  } finally {
    await t.close();
  }
});

test('seeded team summaries are served by team id; bad seeds are refused', async () => {
  const t = await start();
  try {
    assert.equal((await t.request('GET', '/v1/teams/t1/summary')).status, 404);
    const summary = { items: [], workers: [], lead: {}, totals: {}, counts: {} };
    assert.equal((await t.request('POST', '/__standin/teams', { teams: { t1: summary } })).body.ok, true);
    assert.deepEqual((await t.request('GET', '/v1/teams/t1/summary')).body, summary);
    assert.equal((await t.request('POST', '/__standin/teams', { teams: [] })).status, 400);
    const res = await fetch(`${t.base}/v1/teams/t1/summary`);
    assert.equal(res.status, 401);
  } finally {
    await t.close();
  }
});

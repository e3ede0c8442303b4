// The audit trail, PDF inspection and the project menu of the stand-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start, TOKEN } from './helpers.js';

const pdfUrl = (body) =>
  `data:application/pdf;base64,${Buffer.from(body, 'latin1').toString('base64')}`;

test('filters the seeded audit events and refuses a wrong token', async () => {
  const s = await start();
  try {
    const events = [
      { id: 'a1', tool: 'send_message', connector: 'slack', session_id: 's1' },
      { id: 'a2', tool: 'browser_open', session_id: 's2' },
      { id: 'a3', tool: 'send_message', connector: 'gmail', session_id: 's1' },
    ];
    assert.equal((await s.request('POST', '/__standin/audit', { events })).body.count, 3);
    assert.equal((await s.request('POST', '/__standin/audit', { events: [1] })).status, 400);
    const ids = async (path) => (await s.request('GET', path)).body.events.map((e) => e.id);
    assert.deepEqual(await ids('/v1/audit'), ['a1', 'a2', 'a3']);
    assert.deepEqual(await ids('/v1/audit?session_id=s1&tool=send_message'), ['a1', 'a3']);
    assert.deepEqual(await ids('/v1/audit?connector=gmail'), ['a3']);
    assert.deepEqual(await ids('/v1/audit?limit=1'), ['a3']);
    const refused = await fetch(`${s.base}/v1/audit`, { headers: { 'X-Quillmarsh-Token': 'x' } });
    assert.equal(refused.status, 401);
    assert.notEqual(TOKEN, 'x');
  } finally {
    await s.close();
  }
});

test('counts the pages of a PDF and refuses what is not one', async () => {
  const s = await start();
  try {
    const inspect = async (data_url) =>
      (await s.request('POST', '/v1/attachments/inspect-pdf', { data_url })).body;
    const three = '%PDF-1.4\n1 0 obj <</Type /Pages /Count 3>>\n' + '<</Type /Page>>\n'.repeat(3);
    assert.deepEqual(await inspect(pdfUrl(three)), { ok: true, pages: 3 });
    for (const bad of [
      pdfUrl('hello'),
      'data:image/png;base64,AAAA',
      'data:application/pdf,%E0%A4%A',
    ])
      assert.equal((await inspect(bad)).ok, false);
  } finally {
    await s.close();
  }
});

test('derives the project from the session folder and binds named projects', async () => {
  const s = await start();
  try {
    await s.request('POST', '/__standin/sessions', {
      sessions: [{ session_id: 'p1', workspace: '/home/me/work/site' }],
    });
    const menu = async () =>
      (await s.request('GET', '/v1/sessions/p1/project-menu?kind=memory')).body;
    assert.deepEqual((await menu()).derived, {
      kind: 'folder',
      label: '/home/me/work/site',
      full: '/home/me/work/site',
    });
    await s.request('POST', '/v1/sessions/p1/project-name', { kind: 'memory', name: ' Site ' });
    await s.request('PUT', '/v1/sessions/p1/bindings', { kind: 'memory', name: 'Site' });
    const after = await menu();
    assert.deepEqual(after.named, [{ name: 'Site' }]);
    assert.equal(after.bound, 'Site');
  } finally {
    await s.close();
  }
});

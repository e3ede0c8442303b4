import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, start, TOKEN } from './helpers.js';

test('the control surface needs the token like every request', async () => {
  const t = await start();
  try {
    const res = await fetch(`${t.base}/__standin/onboarded`, { method: 'POST' });
    assert.equal(res.status, 401);
  } finally {
    await t.close();
  }
});

test('onboarded flag, seeded sessions and inbox items', async () => {
  const t = await start();
  try {
    assert.equal((await t.request('GET', '/v1/settings')).body.onboarded, false);
    await t.request('POST', '/__standin/onboarded', { value: true });
    assert.equal((await t.request('GET', '/v1/settings')).body.onboarded, true);
    await t.request('POST', '/v1/settings/onboarded', { value: false });
    assert.equal((await t.request('GET', '/v1/settings')).body.onboarded, false);

    const seeded = await t.request('POST', '/__standin/sessions', {
      sessions: [
        { session_id: 'a', title: 'First', updated_at: '2025-01-01T00:00:00Z' },
        {
          session_id: 'b',
          title: 'Second',
          agent: 'code',
          workspace: '/w',
          updated_at: '2025-02-01T00:00:00Z',
        },
      ],
    });
    assert.equal(seeded.body.count, 2);
    assert.equal(
      (await t.request('POST', '/__standin/sessions', { sessions: [{ title: 'no id' }] })).status,
      400,
    );
    const list = (await t.request('GET', '/v1/sessions')).body.sessions;
    assert.deepEqual(
      list.map((s) => s.session_id),
      ['b', 'a'],
    );
    assert.deepEqual(
      (await t.request('GET', '/v1/sessions?workspace=%2Fw')).body.sessions.map(
        (s) => s.session_id,
      ),
      ['b'],
    );

    const added = await t.request('POST', '/__standin/inbox', {
      item: { kind: 'question', title: 'Which one?', session_id: 'a' },
    });
    const inbox = (await t.request('GET', '/v1/inbox?state=pending')).body.items;
    assert.equal(inbox.length, 1);
    assert.equal(inbox[0].id, added.body.item.id);
    assert.equal(
      (await t.request('POST', `/v1/inbox/${added.body.item.id}/resolve`, { resolution: 'Blue' }))
        .body.ok,
      true,
    );
    assert.equal((await t.request('GET', '/v1/inbox?state=pending')).body.items.length, 0);
  } finally {
    await t.close();
  }
});

test('rename, pin, archive and delete change the session list', async () => {
  const t = await start();
  try {
    await t.request('POST', '/__standin/sessions', {
      sessions: [{ session_id: 's 1 ✓', title: 'Old' }],
    });
    const path = `/v1/sessions/${encodeURIComponent('s 1 ✓')}`;
    assert.equal((await t.request('PATCH', path, { title: 'New' })).body.ok, true);
    await t.request('PATCH', path, { pinned: true });
    await t.request('PATCH', path, { archived: true });
    const [s] = (await t.request('GET', '/v1/sessions')).body.sessions;
    assert.deepEqual([s.title, s.pinned, s.archived], ['New', true, true]);
    assert.equal((await t.request('DELETE', path)).body.ok, true);
    assert.equal((await t.request('GET', '/v1/sessions')).body.sessions.length, 0);
    assert.equal((await t.request('DELETE', path)).status, 404);
  } finally {
    await t.close();
  }
});

test('health can be slowed or stopped', async () => {
  const t = await start();
  try {
    await t.request('POST', '/__standin/health', { mode: 'down' });
    await assert.rejects(
      fetch(`${t.base}/v1/health`, { headers: { 'X-Quillmarsh-Token': TOKEN } }),
    );
    await t.request('POST', '/__standin/health', { mode: 'slow', delay_ms: 50 });
    const health = await t.request('GET', '/v1/health');
    assert.equal(health.body.ok, true);
    assert.equal(typeof health.body.default_workspace, 'string');
    assert.equal((await t.request('POST', '/__standin/health', { mode: 'sideways' })).status, 400);
  } finally {
    await t.close();
  }
});

test('dropping sockets, refusing a session and pushing events', async () => {
  const t = await start();
  try {
    const s = openSession(t.srv, '/ws/session/d1');
    await s.opened;
    assert.equal(
      (await t.request('POST', '/__standin/sockets/drop', { code: 4000 })).body.dropped,
      1,
    );
    assert.equal(await s.closed, 4000);

    await t.request('POST', '/__standin/sessions/refuse', { session_id: 'r1' });
    const refused = openSession(t.srv, '/ws/session/r1');
    assert.equal(await refused.closed, 4403);

    const events = openSession(t.srv, '/ws/events');
    await events.opened;
    await t.request('POST', '/__standin/events', {
      frame: { type: 'automation_run_started', data: { task_title: 'Daily' } },
    });
    assert.equal((await events.next('automation_run_started')).data.task_title, 'Daily');
    events.ws.close();
  } finally {
    await t.close();
  }
});

test('a routine run announces itself on the events socket', async () => {
  const t = await start();
  try {
    const events = openSession(t.srv, '/ws/events');
    await events.opened;
    const created = await t.request('POST', '/v1/automations', {
      title: 'Morning brief',
      instructions: 'Summarise my mail',
      cron: '0 9 * * *',
    });
    const run = await t.request('POST', `/v1/automations/${created.body.task.id}/run`);
    assert.equal(run.body.ok, true);
    assert.match(run.body.session_id, /^__run__/);
    assert.equal(run.body.prompt, 'Summarise my mail');
    const started = await events.next('automation_run_started');
    assert.equal(started.data.session_id, run.body.session_id);
    const done = await t.request(
      'POST',
      `/v1/automations/${created.body.task.id}/runs/${run.body.run_id}/finalize`,
    );
    assert.equal(done.body.ok, true);
    events.ws.close();
  } finally {
    await t.close();
  }
});

test('a seeded machine answers through the proxy paths, its sockets included', async () => {
  const t = await start();
  try {
    await t.request('POST', '/__standin/machines', { machines: [{ id: 'box', name: 'Box' }] });
    await t.request('POST', '/__standin/machines/box/sessions', {
      sessions: [{ session_id: 'rs1', title: 'Remote' }],
    });
    await t.request('POST', '/__standin/machines/box/inbox', {
      item: { kind: 'notice', title: 'From the box' },
    });
    assert.equal((await t.request('GET', '/v1/machines')).body.machines[0].name, 'Box');
    const sessions = await t.request('GET', '/v1/machines/box/sessions');
    assert.deepEqual([sessions.body.live, sessions.body.sessions[0].session_id], [true, 'rs1']);
    assert.equal(
      (await t.request('GET', '/v1/machines/box/p/v1/inbox')).body.items[0].title,
      'From the box',
    );
    assert.equal((await t.request('GET', '/v1/inbox')).body.items.length, 0);

    const s = openSession(t.srv, '/ws/machines/box/p/ws/session/rs1?agent=trelvin');
    await s.opened;
    s.send({ type: 'user_message', text: 'hi box' });
    await s.next('turn_done');
    assert.equal(
      (await t.request('GET', '/v1/machines/box/sessions/rs1/messages')).body.messages.length,
      2,
    );
    s.ws.close();

    await t.request('POST', '/__standin/machines/box/connected', { connected: false });
    assert.equal((await t.request('GET', '/v1/machines/box/p/v1/settings')).status, 503);
    assert.equal((await t.request('GET', '/v1/machines/nobox/p/v1/settings')).status, 404);
  } finally {
    await t.close();
  }
});

test('a held session has its sockets cut until the hold is lifted', async () => {
  const t = await start();
  try {
    assert.equal((await t.request('POST', '/__standin/sockets/hold', {})).status, 400);
    await t.request('POST', '/__standin/sockets/hold', { session_id: 'h1' });
    const cut = openSession(t.srv, '/ws/session/h1');
    await cut.opened.catch(() => {});
    assert.equal(await cut.closed, 1006);
    const other = openSession(t.srv, '/ws/session/h2');
    await other.opened;
    await t.request('POST', '/__standin/sockets/hold', { session_id: 'h1', held: false });
    const back = openSession(t.srv, '/ws/session/h1');
    await back.opened;
    assert.equal((await back.next('ready')).type, 'ready');
    other.ws.close();
    back.ws.close();
  } finally {
    await t.close();
  }
});

test('a stream of deltas arrives in order and ends with the whole reply', async () => {
  const t = await start();
  try {
    const s = openSession(t.srv, '/ws/session/st1');
    await s.opened;
    await s.next('ready');
    const answer = await t.request('POST', '/__standin/stream', {
      session_id: 'st1',
      count: 120,
      rate: 1000,
    });
    assert.deepEqual(answer.body, { ok: true, count: 120, rate: 1000 });
    const message = await s.next('assistant_message');
    await s.next('turn_done');
    const deltas = s.frames.filter((f) => f.type === 'assistant_delta').map((f) => f.data.text);
    assert.equal(deltas.length, 120);
    assert.equal(deltas[0], 'word0 ');
    assert.equal(deltas[59], 'word59.\n\n');
    assert.equal(deltas.join(''), message.data.text);
    assert.equal((await t.request('POST', '/__standin/stream', { session_id: 'st1' })).status, 400);
    s.ws.close();
  } finally {
    await t.close();
  }
});

test('enrolment, device approval and keys deployed to a machine', async () => {
  const t = await start();
  try {
    const armed = (await t.request('POST', '/v1/remote/arm')).body;
    assert.ok(armed.join_url && armed.expires_at > Date.now() / 1000);
    assert.equal((await t.request('DELETE', '/v1/remote/arm')).status, 200);

    await t.request('POST', '/__standin/device-requests', {
      requests: [{ user_code: 'abcd-1234', name: 'lab-box', fingerprint: 'ff00' }],
    });
    const asked = await t.request('GET', '/v1/remote/device/ABCD-1234');
    assert.deepEqual(asked.body, { user_code: 'ABCD-1234', name: 'lab-box', fingerprint: 'ff00' });
    assert.equal((await t.request('POST', '/v1/remote/device/ABCD-1234/approve')).status, 200);
    assert.equal((await t.request('GET', '/v1/remote/device/ABCD-1234')).status, 404);
    const [joined] = (await t.request('GET', '/v1/machines')).body.machines;
    assert.equal(joined.name, 'lab-box');

    await t.request('POST', '/__standin/wallet', { profiles: ['provider:a', 'personal'] });
    assert.deepEqual((await t.request('GET', '/v1/wallet')).body.profiles, [
      { profile: 'provider:a' },
      { profile: 'personal' },
    ]);
    const deployed = await t.request('POST', `/v1/machines/${joined.id}/secrets`, {
      profiles: ['provider:a'],
    });
    assert.deepEqual(deployed.body.deployed, ['provider:a']);
    const [entry] = (await t.request('GET', `/v1/machines/${joined.id}/secrets`)).body.secrets;
    assert.equal(entry.profile, 'provider:a');
    assert.equal(entry.stale, false);
    assert.ok(entry.deployed_at > 0);
    assert.equal(entry.envelope, null);

    // A sealed key is kept as the machine receives it, with its hash.
    await t.request('POST', `/v1/machines/${joined.id}/secrets`, {
      sealed_b64: 'ZW52ZWxvcGU=',
      profiles: ['provider:b'],
      hashes: { 'provider:b': 'ab'.repeat(32) },
    });
    const sealed = (await t.request('GET', `/v1/machines/${joined.id}/secrets`)).body.secrets.find(
      (s) => s.profile === 'provider:b',
    );
    assert.deepEqual([sealed.envelope, sealed.hash], ['ZW52ZWxvcGU=', 'ab'.repeat(32)]);
    // An unknown machine's keys are refused, not read as none.
    const unknown = await t.request('GET', '/v1/machines/nobody/secrets');
    assert.deepEqual([unknown.status, unknown.body], [404, { detail: 'No such machine.' }]);

    assert.equal((await t.request('GET', '/v1/capabilities')).body.wallet, true);
    await t.request('POST', '/__standin/capabilities', { wallet: false });
    assert.equal((await t.request('GET', '/v1/capabilities')).body.wallet, false);
    assert.equal((await t.request('POST', '/__standin/capabilities', {})).status, 400);
  } finally {
    await t.close();
  }
});

test('seeded memories are listed, and a seed without content is refused', async () => {
  const t = await start();
  try {
    const seeded = await t.request('POST', '/__standin/memory', {
      memory: [{ content: 'Likes green tea' }, { id: 7, content: 'Works in Lisbon' }],
    });
    assert.equal(seeded.body.count, 2);
    assert.deepEqual((await t.request('GET', '/v1/memory')).body.memory, [
      { id: 1, content: 'Likes green tea' },
      { id: 7, content: 'Works in Lisbon' },
    ]);
    const refused = await t.request('POST', '/__standin/memory', { memory: [{ id: 2 }] });
    assert.equal(refused.status, 400);
  } finally {
    await t.close();
  }
});

test('any request can fail as a real server fails: detail, a body not JSON, a dropped connection', async () => {
  const { request, base, close } = await start();
  try {
    const route = 'POST /v1/personas/install';
    await request('POST', '/__standin/faults', { route, status: 403, detail: 'Not here.' });
    const refused = await request('POST', '/v1/personas/install', { git_url: 'https://x.invalid' });
    assert.equal(refused.status, 403);
    assert.deepEqual(refused.body, { detail: 'Not here.' });

    const read = { route: 'GET /v1/memory', status: 502, text: '<html>' };
    await request('POST', '/__standin/faults', read);
    const page = await fetch(`${base}/v1/memory`, { headers: { 'X-Quillmarsh-Token': TOKEN } });
    assert.equal(page.status, 502);
    assert.equal(await page.text(), '<html>');

    await request('POST', '/__standin/faults', { route, drop: true });
    await assert.rejects(
      fetch(`${base}/v1/personas/install`, {
        method: 'POST',
        headers: { 'X-Quillmarsh-Token': TOKEN, 'Content-Type': 'application/json' },
        body: '{}',
      }),
    );

    await request('POST', '/__standin/faults', { route, clear: true });
    assert.notEqual((await request('POST', '/v1/personas/install', {})).status, 403);
    // The control surface itself cannot be failed.
    const own = await request('POST', '/__standin/faults', {
      route: 'POST /__standin/reset',
      drop: true,
    });
    assert.equal(own.status, 400);
  } finally {
    await close();
  }
});

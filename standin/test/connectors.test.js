import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';

const app = (list, name) => list.body.connectors.find((c) => c.name === name);

test('connected apps: manual connect checks required fields and keeps no secret', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/access', {
      connectors: [
        {
          name: 'posthog',
          title: 'PostHog',
          available: true,
          connected: false,
          fields: [{ key: 'api_key', label: 'API key', secret: true, required: true }],
          tools: [
            { name: 'query', kind: 'read', enabled: true },
            { name: 'annotate', kind: 'write', enabled: true },
          ],
        },
        { name: 'linear', title: 'Linear', available: true, mcp: true },
      ],
    });
    const refused = await request('POST', '/v1/connectors/posthog/connect', {
      fields: { api_key: '   ' },
    });
    assert.deepEqual(refused.body, { ok: false, error: 'API key is required.' });
    const done = await request('POST', '/v1/connectors/posthog/connect', {
      fields: { api_key: 'phx-secret-1' },
    });
    assert.equal(done.body.ok, true);
    const list = await request('GET', '/v1/connectors');
    assert.equal(app(list, 'posthog').connected, true);
    assert.doesNotMatch(JSON.stringify(list.body), /phx-secret-1/);

    await request('PATCH', '/v1/connectors/posthog/tools', { enabled: { annotate: false } });
    const tools = app(await request('GET', '/v1/connectors'), 'posthog').tools;
    assert.deepEqual(
      tools.map((t) => [t.name, t.enabled]),
      [
        ['query', true],
        ['annotate', false],
      ],
    );

    assert.equal((await request('POST', '/v1/connectors/linear/mcp-connect')).body.ok, true);
    assert.equal(app(await request('GET', '/v1/connectors'), 'linear').connected, true);
    assert.equal((await request('POST', '/v1/connectors/posthog/mcp-connect')).body.ok, false);
    const managed = await request('POST', '/v1/connectors/slack/connect-managed', {});
    assert.equal(managed.body.signed_in, false);
  } finally {
    await close();
  }
});

test('messaging bots: senders, parked messages, owners and accounts change the record', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/access', {
      connectors: [
        {
          name: 'telegram',
          title: 'Telegram',
          connected: true,
          two_way: true,
          allowed_users: ['u1'],
          recent: [{ user_id: 'u2', user_name: 'Robin', authorized: false }],
          unauthorized: [
            { id: 'm1', user_id: 'u3', user_name: 'Sam', text: 'hi' },
            { id: 'm2', user_id: 'u4', text: 'spam' },
          ],
          accounts: [
            { account_id: 'a', default: true },
            { account_id: 'b', default: false },
          ],
        },
      ],
    });
    await request('POST', '/v1/connectors/telegram/allow', { user_id: 'u2', name: 'Robin' });
    await request('POST', '/v1/connectors/telegram/disallow', { user_id: 'u1' });
    await request('POST', '/v1/connectors/telegram/unauthorized/m1', { action: 'allow_deliver' });
    await request('POST', '/v1/connectors/telegram/unauthorized/m2', { action: 'dismiss' });
    const gone = await request('POST', '/v1/connectors/telegram/unauthorized/m9', {
      action: 'dismiss',
    });
    assert.equal(gone.body.ok, false);
    await request('POST', '/v1/connectors/telegram/approval-owners/add', {
      user_id: 'u2',
      name: 'Robin',
    });
    await request('POST', '/v1/connectors/telegram/accounts/b/default');
    await request('POST', '/v1/connectors/telegram/accounts/a/disconnect');
    const bot = app(await request('GET', '/v1/connectors'), 'telegram');
    assert.deepEqual(bot.allowed_users, ['u2', 'u3']);
    assert.deepEqual(bot.allowed_user_names, { u2: 'Robin', u3: 'Sam' });
    assert.equal(bot.recent[0].authorized, true);
    assert.deepEqual(bot.unauthorized, []);
    assert.deepEqual(bot.approval_owner_ids, ['u2']);
    assert.deepEqual(bot.accounts, [{ account_id: 'b', default: true }]);
    await request('POST', '/v1/connectors/telegram/approval-owners/remove', { user_id: 'u2' });
    assert.deepEqual(
      app(await request('GET', '/v1/connectors'), 'telegram').approval_owner_ids,
      [],
    );
  } finally {
    await close();
  }
});

test('Slack directory: members are searched by name or handle', async () => {
  const { request, close } = await start();
  try {
    const all = await request('GET', '/v1/connectors/slack/workspaces/default/directory?q=');
    assert.equal(all.body.ok, true);
    assert.equal(all.body.members.length, 3);
    const found = await request('GET', '/v1/connectors/slack/workspaces/T1/directory?q=RAV');
    assert.deepEqual(
      found.body.members.map((m) => m.id),
      ['U101'],
    );
    const none = await request('GET', '/v1/connectors/slack/workspaces/T1/directory?q=zzz');
    assert.deepEqual(none.body, { ok: true, members: [] });
  } finally {
    await close();
  }
});

test('connected apps: mailbox accounts by address, mail filters, portals and hidden fields', async () => {
  const { request, close } = await start();
  try {
    await request('POST', '/__standin/access', {
      connectors: [
        {
          name: 'gmail',
          title: 'Gmail',
          connected: true,
          accounts: [{ email: 'a@example.org', default: true }, { email: 'b+x@example.org' }],
          filters: { senders: ['boss@example.org'], labels: ['Personal'] },
        },
        {
          name: 'hubspot',
          title: 'HubSpot',
          connected: true,
          portals: [
            { hub_id: 1, name: 'Main', default: true },
            { hub_id: 2, name: 'Test' },
          ],
          hidden_fields: ['salary'],
        },
      ],
    });
    const b = encodeURIComponent('b+x@example.org');
    await request('POST', `/v1/connectors/gmail/accounts/${b}/default`);
    await request('PATCH', '/v1/connectors/gmail/filters', {
      senders: ['@news.example'],
    });
    let gmail = app(await request('GET', '/v1/connectors'), 'gmail');
    assert.deepEqual(
      gmail.accounts.map((a) => [a.email, a.default]),
      [
        ['a@example.org', false],
        ['b+x@example.org', true],
      ],
    );
    assert.deepEqual(gmail.filters, {
      senders: ['@news.example'],
      labels: ['Personal'],
    });
    await request('POST', '/v1/connectors/gmail/accounts/a%40example.org/disconnect');
    gmail = app(await request('GET', '/v1/connectors'), 'gmail');
    assert.deepEqual(
      gmail.accounts.map((a) => a.email),
      ['b+x@example.org'],
    );
    const bad = await request('PATCH', '/v1/connectors/gmail/filters', {
      labels: 'x',
    });
    assert.equal(bad.status, 400);

    await request('POST', '/v1/connectors/hubspot/portals/2/default');
    await request('POST', '/v1/connectors/hubspot/portals/1/disconnect');
    await request('PATCH', '/v1/connectors/hubspot/hidden-fields', {
      hidden_fields: ['ssn'],
    });
    const hubspot = app(await request('GET', '/v1/connectors'), 'hubspot');
    assert.deepEqual(hubspot.portals, [{ hub_id: 2, name: 'Test', default: true }]);
    assert.deepEqual(hubspot.hidden_fields, ['ssn']);
  } finally {
    await close();
  }
});

test('connected apps: a test can slow down or fail a connector write, then clear the fault', async () => {
  const { request, close } = await start();
  try {
    const route = 'PATCH /v1/connectors/hubspot/hidden-fields';
    await request('POST', '/__standin/connector-faults', { route, status: 500, detail: 'disk full' });
    const failed = await request('PATCH', '/v1/connectors/hubspot/hidden-fields', {
      hidden_fields: ['ssn'],
    });
    assert.equal(failed.status, 500);
    assert.deepEqual(failed.body, { detail: 'disk full' });
    await request('POST', '/__standin/connector-faults', { route, delay_ms: 120 });
    const before = Date.now();
    const slow = await request('PATCH', '/v1/connectors/hubspot/hidden-fields', {
      hidden_fields: ['ssn'],
    });
    assert.equal(slow.body.ok, true);
    assert.ok(Date.now() - before >= 100);
    await request('POST', '/__standin/connector-faults', { route, clear: true });
    const done = await request('PATCH', '/v1/connectors/hubspot/hidden-fields', {
      hidden_fields: ['salary'],
    });
    assert.equal(done.body.ok, true);
  } finally {
    await close();
  }
});

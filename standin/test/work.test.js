// Routines and the team chat of the stand-in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { start } from './helpers.js';
import { readCron } from '../routes/automations.js';

test('a routine is listed with its schedule, next run, runs and last status', async () => {
  const t = await start();
  try {
    const made = await t.request('POST', '/v1/automations', {
      title: ' Brief ',
      instructions: 'Sum up.',
      cron: '5  7 * * 1-5',
    });
    assert.equal(made.body.ok, true);
    const id = made.body.task.id;
    const one = await t.request('GET', `/v1/automations/${id}`);
    assert.equal(one.body.task.title, 'Brief');
    assert.deepEqual(one.body.task.schedule_raw, { cron: '5 7 * * 1-5' });
    assert.equal(one.body.task.schedule, 'Weekdays at 07:05');
    const next = new Date(one.body.task.next_run * 1000);
    assert.deepEqual([next.getHours(), next.getMinutes()], [7, 5]);
    assert.ok(next.getDay() >= 1 && next.getDay() <= 5);
    await t.request('POST', `/v1/automations/${id}/run`);
    const listed = await t.request('GET', '/v1/automations');
    assert.equal(listed.body.tasks[0].run_count, 1);
    assert.equal(listed.body.tasks[0].last_status, 'running');
    await t.request('PATCH', `/v1/automations/${id}`, { enabled: false });
    const paused = await t.request('GET', `/v1/automations/${id}`);
    assert.equal(paused.body.task.enabled, false);
    assert.equal(paused.body.task.next_run, 0);
  } finally {
    await t.close();
  }
});

test('a schedule that is not a cron text is refused and the old one kept', async () => {
  const t = await start();
  try {
    for (const cron of ['every morning', '0 9 * *', '0 9 * * * *', '0 9 * * ; rm', 42]) {
      const made = await t.request('POST', '/v1/automations', {
        title: 'x',
        cron,
      });
      assert.equal(made.body.ok, false, String(cron));
      assert.match(made.body.error, /schedule/);
    }
    const made = await t.request('POST', '/v1/automations', {
      title: 'x',
      cron: '0 9 * * *',
    });
    const id = made.body.task.id;
    const changed = await t.request('PATCH', `/v1/automations/${id}`, {
      title: 'y',
      cron: 'soon',
    });
    assert.equal(changed.body.ok, false);
    const kept = await t.request('GET', `/v1/automations/${id}`);
    assert.equal(kept.body.task.title, 'x');
    assert.equal(kept.body.task.schedule_raw.cron, '0 9 * * *');
    const custom = await t.request('PATCH', `/v1/automations/${id}`, {
      cron: '*/15 * * * *',
    });
    assert.equal(custom.body.ok, true);
    const shown = await t.request('GET', `/v1/automations/${id}`);
    assert.equal(shown.body.task.schedule, '*/15 * * * *');
  } finally {
    await t.close();
  }
});

test('cron texts are read as five fields', () => {
  assert.equal(readCron(' 0  9 * * 1-5 '), '0 9 * * 1-5');
  assert.equal(readCron('0 9 * * MON'), null);
  assert.equal(readCron(null), null);
});

test('the team chat keeps the posted messages as the user and refuses an empty one', async () => {
  const t = await start();
  try {
    const empty = await t.request('POST', '/v1/teams/t1/chat', { text: '   ' });
    assert.equal(empty.status, 400);
    const posted = await t.request('POST', '/v1/teams/t1/chat', { text: ' hello @lead ' });
    assert.equal(posted.body.ok, true);
    const log = await t.request('GET', '/v1/teams/t1/chat');
    assert.deepEqual(log.body.members, [{ name: 'lead' }]);
    assert.equal(log.body.messages.length, 1);
    const [message] = log.body.messages;
    assert.deepEqual([message.seq, message.author_role, message.text], [1, 'user', 'hello @lead']);
    assert.ok(!Number.isNaN(new Date(message.ts).getTime()));
  } finally {
    await t.close();
  }
});

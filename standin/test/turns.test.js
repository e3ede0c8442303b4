import { test } from 'node:test';
import assert from 'node:assert/strict';
import { openSession, start } from './helpers.js';
import { scriptFor } from '../routes/turns.js';

test('the script is chosen by the words of the message', () => {
  const cases = [
    ['Make a plan for the week', 'planTurn'],
    ['ask me something', 'questionTurn'],
    ['Please write a file', 'fileTurn'],
    ['run a shell command', 'commandTurn'],
    ['use a tool', 'fileTurn'],
    ['propose a team', 'teamTurn'],
    ['I need a folder', 'folderTurn'],
    ['install pandoc', 'installTurn'],
    ['connect my mail', 'connectTurn'],
    ['remember that I like tea', 'memoryTurn'],
    ['fail now', 'errorTurn'],
    ['write a long answer', 'longTurn'],
    ['hello there', 'plainTurn'],
    ['a task for my profile', 'plainTurn'],
  ];
  for (const [text, name] of cases) assert.equal(scriptFor(text).name, name, text);
});

test('a plain message streams its answer and the session keeps its history', async () => {
  const t = await start();
  try {
    const s = openSession(t.srv, '/ws/session/plain1?workspace=%2Ftmp%2Fw&agent=trelvin');
    await s.opened;
    assert.equal((await s.next('ready')).data.running, false);
    s.send({ type: 'user_message', text: 'hello there' });
    await s.next('turn_done');
    const types = s.frames.map((f) => f.type);
    assert.deepEqual(types.slice(0, 2), ['ready', 'turn_start']);
    const streamed = s.frames
      .filter((f) => f.type === 'assistant_delta')
      .map((f) => f.data.text)
      .join('');
    const message = s.frames.find((f) => f.type === 'assistant_message');
    assert.equal(streamed, message.data.text);
    assert.ok(message.data.usage.output > 0);
    const list = await t.request('GET', '/v1/sessions');
    assert.equal(list.body.sessions[0].session_id, 'plain1');
    assert.equal(list.body.sessions[0].title, 'hello there');
    assert.equal(list.body.sessions[0].workspace, '/tmp/w');
    const history = await t.request('GET', '/v1/sessions/plain1/messages');
    assert.deepEqual(
      history.body.messages.map((m) => m.role),
      ['user', 'assistant'],
    );
    const frames = await t.request('GET', '/__standin/frames?session_id=plain1');
    assert.deepEqual(
      frames.body.frames.map((f) => f.frame),
      [{ type: 'user_message', text: 'hello there' }],
    );
    s.ws.close();
  } finally {
    await t.close();
  }
});

test('a tool call waits for the approval; approve and deny end differently', async () => {
  for (const [decision, status, sentence] of [
    ['once', 'ok', 'Done: notes.txt is written.'],
    ['deny', 'denied', 'Understood, I left the file alone.'],
  ]) {
    const t = await start();
    try {
      const s = openSession(t.srv, '/ws/session/tool1?agent=trelvin');
      await s.opened;
      s.send({ type: 'user_message', text: 'write a file' });
      const proposed = await s.next('tool_proposed');
      const asked = await s.next('permission_required');
      assert.equal(asked.data.tool_call_id, proposed.data.tool_call_id);
      assert.equal(asked.data.name, 'write_file');
      const pending = await t.request('GET', '/v1/inbox?session_id=tool1&state=pending');
      assert.equal(pending.body.items[0].tool_call_id, asked.data.tool_call_id);
      s.send({ type: 'approval', decision });
      const finished = await s.next('tool_finished');
      assert.equal(finished.data.status, status);
      assert.equal(finished.data.tool_call_id, asked.data.tool_call_id);
      await s.next('turn_done');
      const last = s.frames.filter((f) => f.type === 'assistant_message').at(-1);
      assert.equal(last.data.text, sentence);
      const resolved = await t.request('GET', '/v1/inbox?session_id=tool1&state=resolved');
      assert.equal(resolved.body.items.length, 1);
      s.ws.close();
    } finally {
      await t.close();
    }
  }
});

test('an approval answered from the inbox lets the turn go on', async () => {
  const t = await start();
  try {
    const s = openSession(t.srv, '/ws/session/tool2?agent=trelvin');
    await s.opened;
    s.send({ type: 'user_message', text: 'write a file' });
    await s.next('permission_required');
    const item = (await t.request('GET', '/v1/inbox?state=pending')).body.items[0];
    const answer = await t.request('POST', `/v1/inbox/${item.id}/resolve`, { resolution: 'allow' });
    assert.equal(answer.body.ok, true);
    assert.equal((await s.next('tool_finished')).data.status, 'ok');
    const again = await t.request('POST', `/v1/inbox/${item.id}/resolve`, { resolution: 'allow' });
    assert.equal(again.body.ok, false);
    s.ws.close();
  } finally {
    await t.close();
  }
});

test('plan, question and the other requests wait for their answers', async () => {
  const cases = [
    [
      'make a plan',
      'plan_proposed',
      { type: 'plan_response', approved: true, mode: 'auto' },
      'Plan approved; starting with step 1.',
    ],
    [
      'make a plan',
      'plan_proposed',
      { type: 'plan_response', approved: false, feedback: 'shorter' },
      'Plan set aside. Feedback: shorter',
    ],
    [
      'ask me',
      'question_requested',
      { type: 'question_response', answer: 'PDF' },
      'You answered: PDF',
    ],
    [
      'need a folder',
      'directory_requested',
      { type: 'directory_response', granted: true, path: '/tmp/x', writable: true },
      'Thanks, I can use /tmp/x.',
    ],
    [
      'install it',
      'tool_requested',
      { type: 'tool_response', approved: false },
      'Skipped the install.',
    ],
    [
      'connect gmail',
      'connector_requested',
      { type: 'connector_response', approved: true },
      'Thanks for connecting Gmail.',
    ],
    [
      'propose a team',
      'team_proposed',
      { type: 'team_response', approved: true },
      'The team is starting.',
    ],
    [
      'list the items',
      'items_proposed',
      { type: 'items_response', approved: true },
      'The items are on the board.',
    ],
  ];
  const t = await start();
  try {
    let n = 0;
    for (const [text, requestType, answer, sentence] of cases) {
      n += 1;
      const s = openSession(t.srv, `/ws/session/gate${n}?agent=trelvin`);
      await s.opened;
      s.send({ type: 'user_message', text });
      await s.next(requestType);
      s.send(answer);
      await s.next('turn_done');
      assert.equal(
        s.frames.filter((f) => f.type === 'assistant_message').at(-1).data.text,
        sentence,
        text,
      );
      s.ws.close();
    }
    const board = await t.request('GET', `/v1/sessions/gate${n}/board`);
    assert.equal(board.body.items.length, 2);
  } finally {
    await t.close();
  }
});

test('interrupt stops a running turn; mode and model changes are announced', async () => {
  const t = await start();
  try {
    await t.request('POST', '/__standin/turn-delay', { ms: 5 });
    const s = openSession(t.srv, '/ws/session/slow1?agent=trelvin');
    await s.opened;
    s.send({ type: 'user_message', text: 'be slow' });
    await s.next('assistant_delta');
    s.send({ type: 'interrupt' });
    await s.next('interrupted');
    await s.next('turn_done');
    assert.equal(
      s.frames.some((f) => f.type === 'assistant_message'),
      false,
    );
    s.send({ type: 'set_mode', mode: 'plan' });
    assert.equal((await s.next('mode_notice')).data.mode, 'plan');
    s.send({ type: 'set_model', model: 'tavrel:swift' });
    assert.equal((await s.next('model_changed')).data.model, 'tavrel:swift');
    s.ws.close();
  } finally {
    await t.close();
  }
});

test('a shell command waits for its approval and reports the grant', async () => {
  const t = await start();
  try {
    const s = openSession(t.srv, '/ws/session/cmd1?workspace=&agent=trelvin');
    await s.opened;
    s.send({ type: 'user_message', text: 'run a command' });
    const asked = await s.next('permission_required');
    assert.equal(asked.data.name, 'run_shell');
    assert.equal(asked.data.readonly_ok, true);
    s.send({ type: 'approval', decision: 'readonly_session' });
    const finished = await s.next('tool_finished');
    assert.equal(finished.data.status, 'ok');
    assert.equal(finished.data.approval_grant, 'readonly_session');
    await s.next('turn_done');
    s.send({ type: 'user_message', text: 'run the shell again' });
    await s.next('permission_required');
    s.send({ type: 'approval', decision: 'deny' });
    assert.equal((await s.next('tool_finished')).data.status, 'denied');
    s.ws.close();
  } finally {
    await t.close();
  }
});

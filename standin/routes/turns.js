// The session socket with scripted agent turns, and the events socket.
//
// A turn is chosen by the words of the user's message (see README.md): it
// streams its answer in pieces, and the turns that need the user (a tool
// approval, a plan, a question, ...) send their request and wait for the
// answering frame before they go on. Waiting approvals and questions are
// also kept as inbox items, so they can be answered from the inbox too.
import { randomBytes } from 'node:crypto';
import { nextId } from '../state.js';
import { sandboxOf, sessionRecord } from './sessions.js';
import { rememberWorkspace } from './workspaces.js';

const nowSeconds = () => Date.now() / 1000;

export function broadcastSession(state, sessionId, frame) {
  const text = JSON.stringify(frame);
  for (const ws of state.sessionSockets.get(sessionId) ?? [])
    if (ws.readyState === 1) ws.send(text);
}

export function broadcastEvent(state, frame) {
  const text = JSON.stringify(frame);
  for (const ws of state.eventSockets) if (ws.readyState === 1) ws.send(text);
}

function callId() {
  return `call_${randomBytes(6).toString('hex')}`;
}

class TurnCancelled extends Error {}

// One running turn of a session.
class Turn {
  constructor(state, session, text) {
    this.state = state;
    this.session = session;
    this.text = text;
    this.cancelled = false;
    this.waiting = null;
    this.assistant = null;
  }

  send(type, data = {}) {
    if (this.cancelled) throw new TurnCancelled();
    broadcastSession(this.state, this.session.session_id, { type, data });
  }

  async pause(factor = 1) {
    await new Promise((r) => setTimeout(r, this.state.turnDelayMs * factor));
    if (this.cancelled) throw new TurnCancelled();
  }

  async stream(text) {
    for (const piece of text.split(/(?<= )/)) {
      this.send('assistant_delta', { text: piece });
      await this.pause();
    }
  }

  async say(text) {
    await this.stream(text);
    const usage = {
      model: this.state.settings.model,
      input: 40 + this.text.length,
      output: text.split(' ').length,
      cache_read: 0,
      cache_write: 0,
    };
    this.send('assistant_message', { text, usage });
    this.assistant = { role: 'assistant', content: text, ts: nowSeconds(), usage, tool_calls: [] };
    this.session.messages.push(this.assistant);
  }

  // Sends a request and waits for its answering frame (or, for kinds kept
  // in the inbox, for the inbox item's resolution).
  ask(answerType, requestType, data, inbox) {
    this.send(requestType, data);
    return new Promise((resolve, reject) => {
      this.waiting = { answerType, resolve, reject, inboxId: null };
      if (inbox) {
        const item = {
          id: nextId(this.state, 'inbox-'),
          session_id: this.session.session_id,
          session_title: this.session.title,
          session_workspace: this.session.workspace,
          session_agent: this.session.agent,
          state: 'pending',
          created_at: new Date().toISOString(),
          resolution: null,
          resolved_at: null,
          inbox: 'default',
          ...inbox,
        };
        this.state.inbox.push(item);
        this.waiting.inboxId = item.id;
      }
    });
  }

  // Called with an answering frame, or with a resolution from the inbox.
  answer(frame) {
    const waiting = this.waiting;
    if (!waiting || frame.type !== waiting.answerType) return false;
    this.waiting = null;
    if (waiting.inboxId) {
      const item = this.state.inbox.find((i) => i.id === waiting.inboxId);
      if (item && item.state === 'pending') {
        item.state = 'resolved';
        item.resolution = frame.resolution ?? JSON.stringify(frame);
        item.resolved_at = new Date().toISOString();
      }
    }
    waiting.resolve(frame);
    return true;
  }

  cancel() {
    this.cancelled = true;
    if (this.waiting) this.waiting.reject(new TurnCancelled());
  }

  async tool(name, args, run) {
    const id = callId();
    this.send('tool_proposed', { name, arguments: args, tool_call_id: id });
    if (!this.assistant) {
      this.assistant = { role: 'assistant', content: '', ts: nowSeconds(), tool_calls: [] };
      this.session.messages.push(this.assistant);
    }
    this.assistant.tool_calls.push({ id, function: { name, arguments: JSON.stringify(args) } });
    const result = await run(id);
    this.send('tool_finished', { name, tool_call_id: id, ...result });
    this.session.messages.push({
      role: 'tool',
      tool_call_id: id,
      content: result.result_preview ?? result.reason ?? '',
      ts: nowSeconds(),
      _display:
        result.status === 'denied' ? { approval_origin: 'user', approval_grant: 'deny' } : {},
    });
    return result;
  }
}

// The scripts, in the order their triggers are tried.
const scripts = [
  [/\bplan\b/, planTurn],
  [/\bask\b/, questionTurn],
  [/\bteam\b/, teamTurn],
  [/\bitems\b/, itemsTurn],
  [/\bfolder\b/, folderTurn],
  [/\binstall\b/, installTurn],
  [/\bconnect\b/, connectTurn],
  [/\b(command|shell)\b/, commandTurn],
  [/\b(files?|tools?)\b/, fileTurn],
  [/\btodo\b/, todoTurn],
  [/\bremember\b/, memoryTurn],
  [/\bfail\b/, errorTurn],
  [/\bslow\b/, slowTurn],
  [/\b(long|essay)\b/, longTurn],
];

export function scriptFor(text) {
  const lower = String(text).toLowerCase();
  for (const [trigger, script] of scripts) if (trigger.test(lower)) return script;
  return plainTurn;
}

async function plainTurn(turn) {
  turn.send('reasoning_delta', { text: 'The user wrote to me. ' });
  await turn.say(`You said: ${turn.text}. This is the stand-in answering.`);
}

// A reply long enough to be shown while it streams, in two paragraphs.
async function longTurn(turn) {
  const sentence = (n) => Array.from({ length: n }, (_, i) => `part${i + 1}`).join(' ');
  await turn.say(
    `Here is a longer answer. ${sentence(45)}.\n\nAnd a second paragraph: ${sentence(20)}.`,
  );
}

async function slowTurn(turn) {
  const words = Array.from({ length: 60 }, (_, i) => `word${i + 1}`).join(' ');
  for (const piece of words.split(/(?<= )/)) {
    turn.send('assistant_delta', { text: piece });
    await turn.pause(6);
  }
  await turn.say('Finished the slow answer.');
}

async function fileTurn(turn) {
  await turn.say('I will write the file notes.txt.');
  const args = { path: 'notes.txt', content: 'Notes from the stand-in.\n' };
  const result = await turn.tool('write_file', args, async (id) => {
    const answer = await turn.ask(
      'approval',
      'permission_required',
      {
        tool_call_id: id,
        name: 'write_file',
        arguments: args,
        reason: 'Writing a file needs your approval.',
        category: 'files',
      },
      {
        kind: 'approval',
        title: 'Write notes.txt',
        body: 'Writing a file needs your approval.',
        tool_call_id: id,
        data: {
          tool: 'write_file',
          arguments: args,
          reason: 'Writing a file needs your approval.',
        },
      },
    );
    const decision = String(answer.decision ?? answer.resolution ?? 'deny');
    if (decision === 'deny') return { status: 'denied', reason: 'You declined this call.' };
    const folder = turn.session.workspace || '(no folder)';
    turn.session.artifacts = [
      ...turn.session.artifacts.filter((a) => a.path !== args.path),
      {
        path: args.path,
        name: 'notes.txt',
        kind: 'text',
        size: args.content.length,
        modified_at: nowSeconds(),
        content: args.content,
      },
    ];
    return {
      status: 'ok',
      result_preview: `Wrote ${args.content.length} bytes to ${args.path} in ${folder}`,
      approval_origin: 'user',
    };
  });
  await turn.say(
    result.status === 'ok' ? 'Done: notes.txt is written.' : 'Understood, I left the file alone.',
  );
}

// A shell command that needs approval, with the read-only grant offered.
async function commandTurn(turn) {
  await turn.say('I will list the folder.');
  const args = { command: 'ls -la', description: 'List the folder' };
  const result = await turn.tool('run_shell', args, async (id) => {
    const request = {
      tool_call_id: id,
      name: 'run_shell',
      arguments: args,
      reason: 'Running a command needs your approval.',
      readonly_ok: true,
    };
    const answer = await turn.ask('approval', 'permission_required', request, {
      kind: 'approval',
      title: 'Run ls -la',
      body: request.reason,
      tool_call_id: id,
      data: { tool: 'run_shell', arguments: args, reason: request.reason },
    });
    const decision = String(answer.decision ?? answer.resolution ?? 'deny');
    if (decision === 'deny')
      return { status: 'denied', reason: 'You declined this call.', approval_origin: 'user' };
    return {
      status: 'ok',
      result_preview: 'total 0\nnotes.txt',
      approval_origin: 'user',
      approval_grant: decision,
    };
  });
  await turn.say(
    result.status === 'ok' ? 'The folder holds notes.txt.' : 'I did not run the command.',
  );
}

async function planTurn(turn) {
  const plan = '1. Read the brief\n2. Draft the outline\n3. Write the document';
  const answer = await turn.ask(
    'plan_response',
    'plan_proposed',
    { plan },
    { kind: 'plan', title: 'Plan', body: plan, data: {} },
  );
  const approved = parseAnswer(answer).approved === true;
  if (approved && answer.mode) {
    turn.session.mode = answer.mode === 'auto' ? 'auto-approve' : 'interactive';
    turn.send('mode_notice', {
      mode: turn.session.mode,
      title: 'Mode changed',
      text: `Approval mode: ${turn.session.mode}`,
    });
  }
  await turn.say(
    approved
      ? 'Plan approved; starting with step 1.'
      : `Plan set aside. Feedback: ${parseAnswer(answer).feedback ?? 'none'}`,
  );
}

async function questionTurn(turn) {
  const question = {
    question: 'Which format do you prefer?',
    options: ['Markdown', { label: 'PDF', description: 'A printable file', recommended: true }],
    allow_text: true,
    multi: false,
    header: 'Format',
  };
  const answer = await turn.ask('question_response', 'question_requested', question, {
    kind: 'question',
    title: question.question,
    body: '',
    options: question.options,
    allow_text: true,
    multi: false,
    header: question.header,
  });
  await turn.say(`You answered: ${answer.answer ?? answer.resolution ?? ''}`);
}

async function teamTurn(turn) {
  const id = callId();
  const members = [
    { name: 'Researcher', persona: 'trelvin', connectors: ['slack'], reason: 'Finds sources' },
    { name: 'Writer', persona: 'trelvin', connectors: [], reason: 'Drafts the page' },
  ];
  const answer = await turn.ask(
    'team_response',
    'team_proposed',
    {
      title: 'A small team',
      summary: 'Two workers split the job.',
      tool_call_id: id,
      members,
      enable_chat: false,
      groups: [],
      planned_items: [],
      offer: { trelvin: ['slack'] },
      other_connected: ['gmail'],
    },
    {
      kind: 'plan',
      title: 'A small team',
      body: 'Two workers split the job.',
      tool_call_id: id,
      data: { gate: 'team', members },
    },
  );
  const result = parseAnswer(answer);
  turn.send('tool_finished', {
    name: 'propose_team',
    tool_call_id: id,
    status: 'ok',
    result_preview: result.approved ? 'Team approved' : 'Team declined',
  });
  await turn.say(
    result.approved ? 'The team is starting.' : `No team then. ${result.feedback ?? ''}`.trim(),
  );
}

async function itemsTurn(turn) {
  const id = callId();
  const items = [
    {
      key: 'sources',
      title: 'Collect sources',
      description: 'Find three sources.',
      criteria: 'Done when: three sources are listed',
    },
    {
      key: 'summary',
      title: 'Summarise',
      description: 'One page.',
      criteria: 'A one-page summary',
      depends_on: ['sources'],
    },
  ];
  const answer = await turn.ask(
    'items_response',
    'items_proposed',
    { tool_call_id: id, title: 'Work items', summary: 'Two steps.', items },
    {
      kind: 'plan',
      title: 'Work items',
      body: 'Two steps.',
      tool_call_id: id,
      data: { gate: 'items', items },
    },
  );
  const result = parseAnswer(answer);
  if (result.approved) {
    turn.session.board.items = items.map((item, i) => ({
      id: `item-${i + 1}`,
      title: item.title,
      state: 'open',
      waiting: false,
    }));
  }
  turn.send('tool_finished', {
    name: 'propose_work_items',
    tool_call_id: id,
    status: 'ok',
    result_preview: result.approved ? 'Items added' : 'Items declined',
  });
  await turn.say(result.approved ? 'The items are on the board.' : 'No items added.');
}

async function folderTurn(turn) {
  const answer = await turn.ask('directory_response', 'directory_requested', {
    reason: 'I need a folder to work in.',
    path: '/tmp',
    writable: true,
    primary: false,
  });
  if (answer.granted && answer.path) {
    turn.session.roots.push({
      path: answer.path,
      label: answer.path.split('/').pop() || answer.path,
      writable: answer.writable === true,
      exists: true,
      primary: false,
    });
  }
  await turn.say(
    answer.granted
      ? `Thanks, I can use ${answer.path ?? 'the folder'}.`
      : 'I will work without a folder.',
  );
}

async function installTurn(turn) {
  const answer = await turn.ask('tool_response', 'tool_requested', {
    name: 'pandoc',
    reason: 'Converting documents needs pandoc.',
    installable: true,
    version: '3.1',
    summary: 'Document converter',
    source: 'apt',
  });
  await turn.say(answer.approved ? 'pandoc is installed.' : 'Skipped the install.');
}

async function connectTurn(turn) {
  const answer = await turn.ask('connector_response', 'connector_requested', {
    request: 'connect',
    connector: 'gmail',
    worker: '',
    reason: 'Reading your mail needs Gmail.',
  });
  await turn.say(answer.approved ? 'Thanks for connecting Gmail.' : 'I will go on without Gmail.');
}

async function todoTurn(turn) {
  const todos = [
    { content: 'Read the brief', status: 'completed' },
    { content: 'Draft', status: 'in_progress' },
    'Review',
  ];
  await turn.tool('todo_write', { todos }, async () => ({
    status: 'ok',
    result_preview: 'To-do list updated',
  }));
  await turn.say('The to-do list is up to date.');
}

async function memoryTurn(turn) {
  const id = (turn.state.memory.at(-1)?.id ?? 0) + 1;
  const content = turn.text.replace(/^.*?\bremember\b\s*/i, '') || turn.text;
  turn.state.memory.push({ id, content });
  turn.send('memory_saved', { id, summary: content });
  await turn.say('I will remember that.');
}

async function errorTurn(turn) {
  turn.send('error', {
    error: 'The model service is busy.',
    error_code: 'service_busy',
    request_id: randomBytes(16).toString('hex'),
    retryable: true,
  });
}

// Inbox resolutions and socket answers of proposals may be JSON texts.
function parseAnswer(answer) {
  if (typeof answer.resolution === 'string') {
    try {
      const value = JSON.parse(answer.resolution);
      if (value && typeof value === 'object') return value;
    } catch {
      return { approved: answer.resolution === 'allow' || answer.resolution === 'approved' };
    }
  }
  return answer;
}

export async function runTurn(state, session, text, display) {
  const turn = new Turn(state, session, text);
  state.turns.set(session.session_id, turn);
  try {
    turn.send('turn_start', display ? { input: text, display } : { input: text });
    await turn.pause();
    await scriptFor(text)(turn);
  } catch (err) {
    if (!(err instanceof TurnCancelled)) {
      broadcastSession(state, session.session_id, {
        type: 'error',
        data: { error: String(err?.message || err) },
      });
    }
  } finally {
    if (state.turns.get(session.session_id) === turn) state.turns.delete(session.session_id);
    session.updated_at = new Date().toISOString();
    broadcastSession(state, session.session_id, { type: 'turn_done', data: {} });
  }
}

// Hands an inbox resolution to the turn that waits for it. Answers whose
// item is not waiting any more are only recorded.
export function resolveFromInbox(state, item, resolution) {
  const turn = state.turns.get(item.session_id);
  if (!turn || !turn.waiting || turn.waiting.inboxId !== item.id) return false;
  const frame = { type: turn.waiting.answerType, resolution };
  if (turn.waiting.answerType === 'approval')
    frame.decision = resolution === 'allow' ? 'once' : resolution;
  if (turn.waiting.answerType === 'question_response') frame.answer = resolution;
  return turn.answer(frame);
}

function handleFrame(state, session, ws, frame, url) {
  state.frames.push({ session_id: session.session_id, frame, at: Date.now() });
  const turn = state.turns.get(session.session_id);
  switch (frame.type) {
    case 'user_message': {
      if (turn) {
        ws.send(
          JSON.stringify({ type: 'input_rejected', data: { error: 'A turn is already running.' } }),
        );
        return;
      }
      const text = typeof frame.text === 'string' ? frame.text : '';
      if (!session.title) session.title = text.slice(0, 60) || 'New session';
      const workspace = url.searchParams.get('workspace');
      if (workspace && !session.workspace) {
        session.workspace = workspace;
        rememberWorkspace(state, workspace);
      }
      const content = frame.skill ? `/${frame.skill}${text ? ` ${text}` : ''}` : text;
      session.messages.push({ role: 'user', content, ts: nowSeconds() });
      session.lastInput = content;
      void runTurn(state, session, text);
      return;
    }
    case 'retry':
      if (!turn && session.lastInput) void runTurn(state, session, session.lastInput);
      return;
    case 'interrupt':
      if (turn) {
        turn.cancel();
        session.messages.push({ role: 'notice', kind: 'interrupted', text: 'Interrupted.' });
        broadcastSession(state, session.session_id, { type: 'interrupted', data: {} });
      }
      return;
    case 'set_mode':
      session.mode = String(frame.mode);
      broadcastSession(state, session.session_id, {
        type: 'mode_notice',
        data: { mode: session.mode, text: `Approval mode: ${session.mode}` },
      });
      return;
    case 'set_model':
      session.model = String(frame.model);
      broadcastSession(state, session.session_id, {
        type: 'model_changed',
        data: { model: session.model, text: `Model switched to ${session.model}` },
      });
      return;
    default:
      if (turn) turn.answer(frame);
  }
}

// Serves one session socket of a state (this computer's or a machine's).
export function serveSessionSocket(state, ws, url, sessionId) {
  if (state.refusedSessions.has(sessionId)) {
    ws.close(4403, 'session refused');
    return;
  }
  if (state.heldSessions?.has(sessionId)) {
    ws.terminate();
    return;
  }
  const session = sessionRecord(state, sessionId);
  const agent = url.searchParams.get('agent');
  if (agent && !session.title) session.agent = agent;
  let set = state.sessionSockets.get(sessionId);
  if (!set) state.sessionSockets.set(sessionId, (set = new Set()));
  set.add(ws);
  ws.on('close', () => set.delete(ws));
  ws.send(
    JSON.stringify({
      type: 'ready',
      data: {
        model: session.model ?? state.settings.model,
        mode: session.mode ?? 'interactive',
        workspace: session.workspace || url.searchParams.get('workspace') || '',
        temp_workspace: false,
        running: state.turns.has(sessionId),
        sandbox: sandboxOf(state, session),
      },
    }),
  );
  ws.on('message', (raw) => {
    let frame;
    try {
      frame = JSON.parse(String(raw));
    } catch {
      return;
    }
    if (!frame || typeof frame !== 'object' || typeof frame.type !== 'string') return;
    handleFrame(state, session, ws, frame, url);
  });
}

export function serveEventsSocket(state, ws) {
  state.eventSockets.add(ws);
  ws.on('close', () => state.eventSockets.delete(ws));
}

export function register({ onSocket }) {
  onSocket('/ws/session/', (ws, url, req, state, pathname) => {
    let sessionId;
    try {
      sessionId = decodeURIComponent(pathname.slice('/ws/session/'.length));
    } catch {
      ws.close(4400, 'malformed session id');
      return;
    }
    if (!sessionId || sessionId.includes('/')) {
      ws.close(4400, 'malformed session id');
      return;
    }
    serveSessionSocket(state, ws, url, sessionId);
  });
  onSocket('/ws/events', (ws, url, req, state) => serveEventsSocket(state, ws));
}

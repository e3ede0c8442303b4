// @vitest-environment node
// The page's client code against the running stand-in over real HTTP and a
// real WebSocket: a session from its first message through a tool approval
// to its place in the session list, inbox and history.
import { createRequire } from 'node:module';
import { afterAll, beforeAll, expect, it, vi } from 'vitest';
import { startServer, type RunningStandin } from '../../../standin/server.js';
import * as api from './index';
import { setPageGlobals } from './fetchDouble.testing';

const WebSocket = createRequire(import.meta.url)('ws') as typeof globalThis.WebSocket;
const TOKEN = '0123456789abcdef'.repeat(4);
let srv: RunningStandin;
let base: string;

async function control(path: string, body: unknown) {
  const res = await fetch(`${base}/__standin/${path}`, {
    method: 'POST',
    headers: { 'X-Quillmarsh-Token': TOKEN, 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
  expect(res.ok).toBe(true);
}

beforeAll(async () => {
  srv = await startServer({ token: TOKEN });
  srv.state.turnDelayMs = 0;
  base = `http://127.0.0.1:${srv.port}`;
  vi.stubGlobal('WebSocket', WebSocket);
  setPageGlobals({
    __FERNWICK_HTTP__: base,
    __FERNWICK_WS__: `ws://127.0.0.1:${srv.port}`,
    __FERNWICK_API_TOKEN__: TOKEN,
  });
});

afterAll(async () => {
  vi.unstubAllGlobals();
  await srv.close();
});

it('boots, runs a session with an approval, and lists it everywhere', async () => {
  const health = await api.fetchHealth();
  expect(health.ok).toBe(true);
  expect(await api.fetchCapabilities()).toMatchObject({ mode: 'desktop', wallet: true });
  expect((await api.fetchSettings()).onboarded).toBe(false);
  await api.setOnboarded(true);
  expect((await api.fetchSettings()).onboarded).toBe(true);

  // A session socket that builds its transcript from the frames.
  const sessionId = 'live session ✓';
  let items: api.TranscriptItem[] = [];
  let streamed = '';
  const types: string[] = [];
  let done: () => void = () => {};
  let asked: () => void = () => {};
  const turnDone = new Promise<void>((r) => (done = r));
  const approvalShown = new Promise<void>((r) => (asked = r));
  const socket = new api.SessionSocket(sessionId, '/tmp/live', 'trelvin', {
    onOpen: (reconnect) => {
      if (!reconnect) socket.userMessage('please write a file');
    },
    onEvent: (value) => {
      const frame = api.readSessionFrame(value);
      if (!frame) return;
      types.push(frame.type);
      if (frame.type === 'assistant_delta') streamed += frame.data.text ?? '';
      if (frame.type === 'assistant_message') {
        items = [...items, { kind: 'assistant', text: frame.data.text ?? '' }];
        streamed = '';
      }
      if (frame.type === 'tool_proposed') items = [...items, api.makeToolItem(frame.data)];
      if (frame.type === 'permission_required') {
        items = [...items, api.makeApprovalItem(frame.data)];
        asked();
      }
      if (frame.type === 'tool_finished') {
        items = api.dropFinishedProposal(items, frame.data.name ?? '', frame.data.tool_call_id);
        items = api.finishToolItemFromFrame(items, frame.data);
      }
      if (frame.type === 'turn_done') done();
    },
  });
  await approvalShown;
  const approval = api.lastUnresolved(items, 'approval');
  expect(approval).toMatchObject({ name: 'write_file', args: { path: 'notes.txt' } });
  const pending = await api.fetchInbox(sessionId, 'pending');
  expect(pending.map((i) => i.tool_call_id)).toEqual([approval!.toolCallId]);
  const sent = socket.approve('once');
  expect(sent.status).toBe('sent');
  if (await sent.delivered) items = api.resolveLastApproval(items, 'once');
  await turnDone;
  socket.close();

  expect(types[0]).toBe('ready');
  expect(streamed).toBe('');
  expect(items.map((i) => i.kind)).toEqual(['assistant', 'tool', 'assistant']);
  expect(items[1]).toMatchObject({ kind: 'tool', name: 'write_file', status: 'ok' });
  expect((items[1] as api.ToolItem).preview).toContain('notes.txt');
  expect(api.endsWithAssistant(items)).toBe(true);

  // The session is listed, keeps its history, and can be renamed and pinned.
  const [listed] = (await api.fetchAllSessions()).sessions;
  expect(listed).toMatchObject({ session_id: sessionId, workspace: '/tmp/live', agent: 'trelvin' });
  expect((await api.renameSession(sessionId, 'Notes')).ok).toBe(true);
  await api.updateSession(sessionId, { pinned: true });
  expect((await api.fetchSessions())[0]).toMatchObject({ title: 'Notes', pinned: true });
  const history = await api.fetchSessionMessages(sessionId);
  expect(history.map((m) => m.role)).toEqual(['user', 'assistant', 'tool', 'assistant']);
  expect((await api.fetchArtifacts(sessionId)).map((a) => a.path)).toEqual(['notes.txt']);
  expect((await api.fetchInbox(sessionId, 'resolved')).length).toBe(1);
  expect(await api.fetchAttendance(sessionId)).toBe('attended');

  // A remote computer's sessions and inbox join the merged lists.
  await control('machines', { machines: [{ id: 'box', name: 'Box' }] });
  await control('machines/box/sessions', { sessions: [{ session_id: 'far', title: 'Far away' }] });
  await control('machines/box/inbox', {
    item: { kind: 'question', title: 'Which day?', created_at: '2000-01-01T00:00:00Z' },
  });
  const all = await api.fetchAllSessions();
  expect(all.unread).toBe(false);
  expect(all.sessions.map((s) => [s.session_id, s.machine ?? null])).toEqual([
    [sessionId, null],
    ['far', 'box'],
  ]);
  expect(await api.fetchSessionMessages('far')).toEqual([]);
  const inbox = await api.fetchInbox(null, 'pending');
  expect(inbox[0]).toMatchObject({ title: 'Which day?', machine: 'box', machine_name: 'Box' });
  expect((await api.resolveInboxItem(inbox[0].id, 'Monday')).ok).toBe(true);
  expect(await api.fetchInbox(null, 'pending')).toEqual([]);

  // Bad ids never reach the server; good ones with spaces and unicode do.
  const before = srv.state.frames.length;
  await expect(api.deleteSession('../../v1/remote/arm?')).rejects.toThrow(api.InvalidIdError);
  expect(() => new api.SessionSocket('..', '', 'trelvin', { onEvent: () => {} })).toThrow(
    api.InvalidIdError,
  );
  expect(srv.state.frames.length).toBe(before);
  expect((await api.deleteSession(sessionId)).ok).toBe(true);
  expect(await api.fetchSessions()).toEqual([]);
});

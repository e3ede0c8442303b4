// @vitest-environment node
// The session and events sockets against the real stand-in server, with the
// `ws` package as the page's WebSocket. Waits between reconnects run on fake
// timers; the connections themselves are real loopback sockets.
import { createRequire } from 'node:module';
import net from 'node:net';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { startServer, type RunningStandin } from '../../../standin/server.js';
import { setCloudOrg } from './client';
import {
  openEventsSocket,
  openSocket,
  reconnectDelays,
  SessionSocket,
  type SendResult,
} from './socket';
import { setPageGlobals } from './fetchDouble.testing';

// The `ws` package stands in for the browser's WebSocket; it is loaded
// through require because it ships no type declarations of its own.
const WebSocket = createRequire(import.meta.url)('ws') as typeof globalThis.WebSocket;

const TOKEN = 'e'.repeat(64);
const realSetTimeout = globalThis.setTimeout;
const settle = (ms = 60) => new Promise((r) => realSetTimeout(r, ms));

async function freePort(): Promise<number> {
  const server = net.createServer();
  await new Promise<void>((r) => server.listen(0, '127.0.0.1', () => r()));
  const port = (server.address() as net.AddressInfo).port;
  await new Promise((r) => server.close(r));
  return port;
}

async function until(check: () => boolean, what: string): Promise<void> {
  for (let i = 0; i < 200; i++) {
    if (check()) return;
    await settle(10);
  }
  throw new Error(`timed out waiting for ${what}`);
}

function pointAt(port: number, token = TOKEN) {
  setPageGlobals({
    __FERNWICK_HTTP__: `http://127.0.0.1:${port}`,
    __FERNWICK_WS__: `ws://127.0.0.1:${port}`,
    __FERNWICK_API_TOKEN__: token,
  });
}

// A recorder of one socket's callbacks.
function track() {
  const log = {
    opens: [] as boolean[],
    closes: [] as number[],
    refused: 0,
    events: [] as Array<{ type?: string }>,
  };
  const handlers = {
    onEvent: (value: unknown) => void log.events.push(value as { type?: string }),
    onOpen: (reconnect: boolean) => void log.opens.push(reconnect),
    onClose: (code: number) => void log.closes.push(code),
    onRefused: () => void (log.refused += 1),
  };
  return { log, handlers };
}

let servers: RunningStandin[] = [];
async function standin(port = 0, token = TOKEN) {
  const srv = await startServer({ token, port });
  srv.state.turnDelayMs = 0;
  servers.push(srv);
  return srv;
}

beforeAll(() => {
  vi.stubGlobal('WebSocket', WebSocket);
});

beforeEach(() => {
  servers = [];
});

afterEach(async () => {
  vi.useRealTimers();
  setCloudOrg('');
  await Promise.all(servers.map((s) => s.close()));
});

describe('session socket', () => {
  it('queues frames while connecting and sends them in order before onOpen', async () => {
    const srv = await standin();
    pointAt(srv.port);
    const { log, handlers } = track();
    let framesAtOpen = -1;
    const socket = new SessionSocket('s one ✓', '/tmp/w', 'trelvin', {
      ...handlers,
      onOpen: (reconnect) => {
        handlers.onOpen(reconnect);
        framesAtOpen = socket.outbox.length;
      },
    });
    const first = socket.respondQuestion('first');
    const second = socket.setMode('plan');
    expect([first.status, second.status]).toEqual(['queued', 'queued']);
    expect(await Promise.all([first.delivered, second.delivered])).toEqual([true, true]);
    await until(() => srv.state.frames.length === 2, 'the queued frames');
    expect(framesAtOpen).toBe(0);
    expect(log.opens).toEqual([false]);
    expect(srv.state.frames.map((f) => [f.session_id, f.frame.type])).toEqual([
      ['s one ✓', 'question_response'],
      ['s one ✓', 'set_mode'],
    ]);
    const sent = socket.interrupt();
    expect(sent.status).toBe('sent');
    expect(await sent.delivered).toBe(true);
    socket.close();
  });

  it('reports a frame sent between a drop and the reconnect as dropped, not sent', async () => {
    const srv = await standin();
    pointAt(srv.port);
    const { log, handlers } = track();
    let whileDown: SendResult | null = null;
    const socket = new SessionSocket('s2', '', 'trelvin', {
      ...handlers,
      onClose: (code) => {
        handlers.onClose(code);
        whileDown = socket.approve('once');
      },
    });
    await until(() => log.opens.length === 1, 'the open');
    for (const set of srv.state.sessionSockets.values()) for (const ws of set) ws.terminate();
    await until(() => whileDown !== null, 'the drop');
    expect(whileDown!.status).toBe('dropped');
    expect(await whileDown!.delivered).toBe(false);
    expect(srv.state.frames).toEqual([]);
    socket.close();
  });

  it('reconnects after 1, 2, 4, 8 and then 15 s, and an open resets the schedule', async () => {
    const port = await freePort();
    const first = await standin(port);
    pointAt(port);
    const { log, handlers } = track();
    const socket = new SessionSocket('s3', '', 'trelvin', handlers);
    await until(() => log.opens.length === 1, 'the first open');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    servers = servers.filter((s) => s !== first);
    await first.close();
    await until(() => log.closes.length === 1, 'the drop');

    // Each attempt meets a closed port and fails at once.
    const waits = [1000, 2000, 4000, 8000, 15000, 15000];
    for (const [n, wait] of waits.entries()) {
      await vi.advanceTimersByTimeAsync(wait - 1);
      await settle();
      expect(log.closes).toHaveLength(n + 1);
      await vi.advanceTimersByTimeAsync(1);
      await until(() => log.closes.length === n + 2, `attempt ${n + 1}`);
    }
    expect(reconnectDelays).toEqual([1000, 2000, 4000, 8000, 15000]);

    const second = await standin(port);
    await vi.advanceTimersByTimeAsync(15000);
    await until(() => log.opens.length === 2, 'the reopen');
    expect(log.opens).toEqual([false, true]);
    const closesBefore = log.closes.length;
    for (const set of second.state.sessionSockets.values())
      for (const ws of set) ws.close(4401, 'again');
    await until(() => log.closes.length === closesBefore + 1, 'the second drop');
    expect(log.closes.at(-1)).toBe(4401);
    await vi.advanceTimersByTimeAsync(999);
    await settle();
    expect(log.opens).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => log.opens.length === 3, 'the reconnect after 1 s');
    socket.close();
  });

  it('stops for good on close code 4403', async () => {
    const srv = await standin();
    srv.state.refusedSessions.add('refused');
    pointAt(srv.port);
    const { log, handlers } = track();
    const socket = new SessionSocket('refused', '', 'trelvin', handlers);
    await until(() => log.refused === 1, 'the refusal');
    expect(log.closes).toEqual([4403]);
    expect(socket.closed).toBe(true);
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await vi.advanceTimersByTimeAsync(60000);
    await settle();
    expect(log.closes).toEqual([4403]);
    expect(socket.send({ type: 'retry' }).status).toBe('dropped');
  });

  it('sends the waiting first message on the first successful open after failed attempts', async () => {
    const port = await freePort();
    pointAt(port);
    const { log, handlers } = track();
    const socket = new SessionSocket('fresh', '/tmp/first', 'trelvin', {
      ...handlers,
      onOpen: (reconnect) => {
        handlers.onOpen(reconnect);
        if (!reconnect) socket.userMessage('hello first');
      },
    });
    await until(() => log.closes.length === 1, 'the failed first attempt');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    await vi.advanceTimersByTimeAsync(1000);
    await until(() => log.closes.length === 2, 'the failed second attempt');
    const srv = await standin(port);
    await vi.advanceTimersByTimeAsync(2000);
    await until(() => srv.state.frames.length === 1, 'the first message');
    expect(log.opens).toEqual([false]);
    expect(srv.state.frames[0].frame).toEqual({ type: 'user_message', text: 'hello first' });
    socket.close();
  });

  it('close during a pending reconnect cancels it and calls nothing', async () => {
    const port = await freePort();
    pointAt(port);
    const { log, handlers } = track();
    const socket = new SessionSocket('gone', '', 'trelvin', handlers);
    await until(() => log.closes.length === 1, 'the failed attempt');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    socket.close();
    await standin(port);
    await vi.advanceTimersByTimeAsync(20000);
    await settle();
    expect(log).toMatchObject({ opens: [], closes: [1006], refused: 0 });
  });

  it('hands server frames to onEvent and ignores what is no JSON', async () => {
    const srv = await standin();
    pointAt(srv.port);
    const { log, handlers } = track();
    const socket = new SessionSocket('talk', '', 'trelvin', {
      ...handlers,
      onEvent: (value) => {
        handlers.onEvent(value);
        throw new Error('a failing handler must not break the socket');
      },
    });
    await until(() => log.opens.length === 1, 'the open');
    for (const ws of srv.state.sessionSockets.get('talk') ?? [])
      (ws as unknown as WebSocket).send('{not json');
    socket.userMessage('hello');
    await until(() => log.events.some((e) => e.type === 'turn_done'), 'the turn');
    expect(log.events[0].type).toBe('ready');
    expect(log.events.map((e) => e.type)).toContain('assistant_message');
    socket.close();
  });
});

describe('opening sockets', () => {
  it('offers the token as a subprotocol, base64url when it is no token', async () => {
    const odd = 'tok en/+?';
    const srv = await standin(0, odd);
    pointAt(srv.port, odd);
    const { log, handlers } = track();
    const socket = new SessionSocket('odd', '', 'trelvin', handlers);
    await until(() => log.opens.length === 1, 'the open');
    expect((socket.ws as unknown as WebSocket).protocol).toBe('quillmarsh');
    socket.close();
    pointAt(srv.port, '');
    const bare = track();
    const refused = new SessionSocket('odd', '', 'trelvin', bare.handlers);
    await until(() => bare.log.refused === 1, 'the refusal without a token');
    expect(refused.closed).toBe(true);
  });

  it('builds the address with the folder, agent, machine and organisation', () => {
    const made: Array<{ url: string; protocols?: string | string[] }> = [];
    class Recorder {
      readyState = 0;
      onopen = null;
      onclose = null;
      onmessage = null;
      onerror = null;
      constructor(url: string, protocols?: string | string[]) {
        made.push({ url, protocols });
      }
      close() {}
    }
    vi.stubGlobal('WebSocket', Recorder);
    try {
      pointAt(9999);
      setCloudOrg('org 1');
      const handlers = { onEvent: () => {} };
      new SessionSocket('s1', '/a b', 'code', handlers).close();
      new SessionSocket('s 2', '', 'trelvin', handlers, 'cloud:c9').close();
      openEventsSocket(() => {})();
      openSocket('ws://elsewhere.test/ws/session/x');
      expect(() => new SessionSocket('../x', '', 'trelvin', handlers)).toThrow('session id');
      expect(made.map((m) => m.url)).toEqual([
        'ws://127.0.0.1:9999/ws/session/s1?workspace=%2Fa%20b&agent=code&org=org%201',
        'ws://127.0.0.1:9999/ws/cloud/machines/c9/p/ws/session/s%202?workspace=&agent=trelvin&org=org%201',
        'ws://127.0.0.1:9999/ws/events?org=org%201',
        'ws://elsewhere.test/ws/session/x?org=org%201',
      ]);
      expect(made[0].protocols).toEqual(['quillmarsh', TOKEN]);
      expect(made[3].protocols).toBeUndefined();
      setPageGlobals({ __FERNWICK_API_TOKEN__: '' });
      openSocket('ws://127.0.0.1:9999/ws/events');
      expect(made[4].protocols).toBeUndefined();
    } finally {
      vi.stubGlobal('WebSocket', WebSocket);
    }
  });
});

describe('events socket', () => {
  it('reopens 5 s after every close until stopped', async () => {
    const srv = await standin();
    pointAt(srv.port);
    const seen: unknown[] = [];
    const stop = openEventsSocket((value) => seen.push(value));
    await until(() => srv.state.eventSockets.size === 1, 'the events socket');
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    for (const ws of srv.state.eventSockets) ws.terminate();
    await until(() => srv.state.eventSockets.size === 0, 'the drop');
    await vi.advanceTimersByTimeAsync(4999);
    await settle();
    expect(srv.state.eventSockets.size).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await until(() => srv.state.eventSockets.size === 1, 'the reopen');
    for (const ws of srv.state.eventSockets) {
      ws.send('not json');
      ws.send(JSON.stringify({ type: 'automation_run_started', data: { task_title: 'Brief' } }));
    }
    await until(() => seen.length === 1, 'the event');
    expect(seen).toEqual([{ type: 'automation_run_started', data: { task_title: 'Brief' } }]);
    stop();
    await until(() => srv.state.eventSockets.size === 0, 'the stop');
    await vi.advanceTimersByTimeAsync(10000);
    await settle();
    expect(srv.state.eventSockets.size).toBe(0);
  });
});

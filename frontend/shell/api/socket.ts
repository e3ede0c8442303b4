// The page's WebSockets to the local server: one opener that carries the
// access token as a subprotocol, the session socket with its outbox and
// reconnect schedule, and the events socket.
import { apiToken, getCloudOrg, machineSocketPrefix, wsBase } from './client';
import {
  allowAnywayMessage,
  approvalMessage,
  connectorResponseMessage,
  directoryResponseMessage,
  interruptMessage,
  itemsResponseMessage,
  planResponseMessage,
  questionResponseMessage,
  retryMessage,
  setModeMessage,
  setModelMessage,
  teamResponseMessage,
  toolResponseMessage,
  userMessageFrame,
  type Attachment,
  type ClientFrame,
  type TeamMemberAnswer,
} from './frames';
import { pathSegment, queryValue } from './ids';
import type { JsonObject } from './read';

// ---- subprotocol token ----

// The token characters of RFC 7230.
const TOKEN_CHARACTERS = /^[A-Za-z0-9!#$%&'*+\-.^_`|~]+$/;

function base64Url(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = '';
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A subprotocol must be a token, so any other access token travels as
// "vx.b64." followed by its base64url text.
export function tokenSubprotocol(token: string): string {
  return token && TOKEN_CHARACTERS.test(token) ? token : `vx.b64.${base64Url(token)}`;
}

export const sessionSubprotocol = 'quillmarsh';

// True when the socket address belongs to the local server; the token is
// offered to no other address.
function isLocalSocketAddress(address: string): boolean {
  try {
    const base = new URL(wsBase());
    const target = new URL(address);
    return target.protocol === base.protocol && target.host === base.host;
  } catch {
    return false;
  }
}

type WebSocketLike = WebSocket;
type WebSocketConstructor = new (url: string, protocols?: string | string[]) => WebSocketLike;

function webSocketConstructor(): WebSocketConstructor {
  const ctor = (globalThis as { WebSocket?: WebSocketConstructor }).WebSocket;
  if (!ctor) throw new Error('WebSockets are not available on this page.');
  return ctor;
}

export function openSocket(address: string): WebSocketLike {
  let url = address;
  const org = getCloudOrg();
  if (org) url += `${url.includes('?') ? '&' : '?'}org=${encodeURIComponent(org)}`;
  const token = apiToken();
  const Ctor = webSocketConstructor();
  if (token && isLocalSocketAddress(url))
    return new Ctor(url, [sessionSubprotocol, tokenSubprotocol(token)]);
  return new Ctor(url);
}

// A message listener for a socket that speaks JSON: a message that is not
// JSON is dropped, and the value of one that is goes to `deliver`. A failing
// receiver must not break the socket, so what it throws goes no further.
function jsonMessages(deliver: (value: unknown) => void): (event: MessageEvent) => void {
  return (event) => {
    let value: unknown;
    try {
      value = JSON.parse(String(event.data));
    } catch {
      return;
    }
    try {
      deliver(value);
    } catch {
      // What the receiver throws stops here.
    }
  };
}

// ---- session socket ----

export const reconnectDelays = [1000, 2000, 4000, 8000, 15000] as const;
export const refusedCloseCode = 4403;

const CONNECTING = 0;
const OPEN = 1;

export interface SessionSocketHandlers {
  onEvent: (value: unknown) => void;
  // `reconnect` is true only when this socket has been open before, so a
  // session's first message waits for the first successful open even when
  // earlier attempts failed.
  onOpen?: (reconnect: boolean) => void;
  onClose?: (code: number) => void;
  onRefused?: () => void;
}

// What became of a frame handed to `send`:
// - "sent": written to the open connection;
// - "queued": kept in the outbox while the connection is being opened, and
//   written, in order, as soon as it opens;
// - "dropped": not sent, because the socket is waiting to reconnect or is
//   closed for good. The caller still holds the answer and must not treat
//   it as given.
// `delivered` settles once the frame's fate is known: true when it was
// written, false when it never will be (dropped, the owner closed the
// socket, or the server refused the session while it waited).
export type SendStatus = 'sent' | 'queued' | 'dropped';
export interface SendResult {
  status: SendStatus;
  delivered: Promise<boolean>;
}

interface QueuedFrame {
  frame: ClientFrame;
  settle: (written: boolean) => void;
}

export class SessionSocket {
  ws: WebSocketLike | null = null;
  outbox: QueuedFrame[] = [];
  readonly url: string;
  readonly handlers: SessionSocketHandlers;
  closed = false;
  attempts = 0;
  timer: ReturnType<typeof setTimeout> | null = null;
  private hasOpened = false;

  constructor(
    sessionId: string,
    workspace: string | null | undefined,
    agent: string,
    handlers: SessionSocketHandlers,
    machine?: string | null,
  ) {
    const path = `${machine ? machineSocketPrefix(machine) : ''}/ws/session/${pathSegment(sessionId, 'session id')}`;
    this.url = `${wsBase()}${path}?workspace=${queryValue(workspace ?? '')}&agent=${queryValue(agent)}`;
    this.handlers = handlers;
    this.connect();
  }

  get isOpen(): boolean {
    return this.ws?.readyState === OPEN;
  }

  private scheduleReconnect(): void {
    const delay = reconnectDelays[Math.min(this.attempts, reconnectDelays.length - 1)];
    this.attempts += 1;
    this.timer = setTimeout(() => {
      this.timer = null;
      this.connect();
    }, delay);
  }

  private connect(): void {
    if (this.closed) return;
    let ws: WebSocketLike;
    try {
      ws = openSocket(this.url);
    } catch {
      // An address the engine refuses counts as a failed attempt.
      this.handlers.onClose?.(1006);
      if (!this.closed) this.scheduleReconnect();
      return;
    }
    this.ws = ws;
    ws.onmessage = jsonMessages((value) => this.handlers.onEvent(value));
    ws.onopen = () => {
      const reconnect = this.hasOpened;
      this.hasOpened = true;
      this.attempts = 0;
      this.flush();
      this.handlers.onOpen?.(reconnect);
    };
    ws.onclose = (event: CloseEvent) => {
      if (this.ws === ws) this.ws = null;
      this.handlers.onClose?.(event.code);
      if (this.closed) return;
      if (event.code === refusedCloseCode) {
        this.closed = true;
        this.abandonOutbox();
        this.handlers.onRefused?.();
        return;
      }
      this.scheduleReconnect();
    };
    // A failed attempt also ends in a close event, which drives the
    // reconnect; the error itself carries nothing more.
    ws.onerror = () => {};
  }

  send(frame: ClientFrame): SendResult {
    const ws = this.ws;
    if (!this.closed && ws && ws.readyState === OPEN) {
      ws.send(JSON.stringify(frame));
      return { status: 'sent', delivered: Promise.resolve(true) };
    }
    if (!this.closed && ws && ws.readyState === CONNECTING) {
      let settle: (written: boolean) => void = () => {};
      const delivered = new Promise<boolean>((resolve) => (settle = resolve));
      this.outbox.push({ frame, settle });
      return { status: 'queued', delivered };
    }
    return { status: 'dropped', delivered: Promise.resolve(false) };
  }

  private flush(): void {
    const ws = this.ws;
    if (!ws || ws.readyState !== OPEN) return;
    const queued = this.outbox;
    this.outbox = [];
    for (const entry of queued) {
      ws.send(JSON.stringify(entry.frame));
      entry.settle(true);
    }
  }

  private abandonOutbox(): void {
    const queued = this.outbox;
    this.outbox = [];
    for (const entry of queued) entry.settle(false);
  }

  close(): void {
    this.closed = true;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.abandonOutbox();
    const ws = this.ws;
    this.ws = null;
    if (!ws) return;
    ws.onmessage = null;
    ws.onopen = null;
    ws.onclose = null;
    try {
      ws.close();
    } catch {
      // Closing a socket that never opened may throw on some engines.
    }
  }

  userMessage(
    text: string,
    attachments?: Attachment[] | null,
    model?: string | null,
    skill?: string | null,
  ): SendResult {
    return this.send(userMessageFrame(text, attachments, model, skill));
  }
  approve(decision: string): SendResult {
    return this.send(approvalMessage(decision));
  }
  allowAnyway(name: string, args?: JsonObject | null): SendResult {
    return this.send(allowAnywayMessage(name, args));
  }
  respondDirectory(granted: boolean, path?: string | null, writable?: boolean): SendResult {
    return this.send(directoryResponseMessage(granted, path, writable));
  }
  respondTool(approved: boolean): SendResult {
    return this.send(toolResponseMessage(approved));
  }
  respondPlan(approved: boolean, mode?: string | null, feedback?: string | null): SendResult {
    return this.send(planResponseMessage(approved, mode, feedback));
  }
  respondTeam(
    approved: boolean,
    feedback?: string | null,
    enableChat?: boolean | null,
    members?: TeamMemberAnswer[] | null,
  ): SendResult {
    return this.send(teamResponseMessage(approved, feedback, enableChat, members));
  }
  respondConnector(approved: boolean): SendResult {
    return this.send(connectorResponseMessage(approved));
  }
  respondItems(approved: boolean, feedback?: string | null): SendResult {
    return this.send(itemsResponseMessage(approved, feedback));
  }
  respondQuestion(answer: string): SendResult {
    return this.send(questionResponseMessage(answer));
  }
  interrupt(): SendResult {
    return this.send(interruptMessage());
  }
  retry(): SendResult {
    return this.send(retryMessage());
  }
  setMode(mode: string): SendResult {
    return this.send(setModeMessage(mode));
  }
  setModel(model: string): SendResult {
    return this.send(setModelMessage(model));
  }
}

// ---- events socket ----

export const eventsReopenDelay = 5000;

// Opens the server-wide events socket and keeps it open, reopening 5 s after
// every close, until the returned stop operation is called.
export function openEventsSocket(callback: (value: unknown) => void): () => void {
  let stopped = false;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let ws: WebSocketLike | null = null;
  const open = () => {
    if (stopped) return;
    const socket = openSocket(`${wsBase()}/ws/events`);
    ws = socket;
    socket.onmessage = jsonMessages(callback);
    socket.onclose = () => {
      if (ws === socket) ws = null;
      if (stopped) return;
      timer = setTimeout(() => {
        timer = null;
        open();
      }, eventsReopenDelay);
    };
    socket.onerror = () => {};
  };
  open();
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    timer = null;
    const socket = ws;
    ws = null;
    if (socket) {
      socket.onmessage = null;
      socket.onclose = null;
      try {
        socket.close();
      } catch {
        // See SessionSocket.close.
      }
    }
  };
}

// What a render of the root redraws. A streamed reply renders the root many
// times a second; the rows of the transcript that did not change must not be
// drawn again (each one would parse its Markdown anew), nor the session rows
// of the rail. The probe counts the Markdown renders of every history reply,
// and the rail's rows, while the deltas arrive.
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import { Profiler } from 'react';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetchDouble, useTestServerGlobals } from './api/fetchDouble.testing';
import { initI18n } from './i18n';
import { App } from './App';

const drawn = new Map<string, number>();
vi.mock('../conversation/StreamingMarkdown', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../conversation/StreamingMarkdown')>();
  return {
    ...actual,
    MarkdownBlocks: (props: { text: string }) => {
      drawn.set(props.text, (drawn.get(props.text) ?? 0) + 1);
      return actual.MarkdownBlocks(props);
    },
  };
});

// The session rows the rail draws: each drawn row reads its status once.
const railDrawn: string[] = [];
vi.mock('./sidebar/sessionList', async (importOriginal) => {
  const actual = await importOriginal<typeof import('./sidebar/sessionList')>();
  return {
    ...actual,
    sessionStatus: (session: Parameters<typeof actual.sessionStatus>[0]) => {
      railDrawn.push(session.session_id);
      return actual.sessionStatus(session);
    },
  };
});

// A session socket the test opens and feeds by hand.
class FakeSocket {
  static made: FakeSocket[] = [];
  readyState = 0;
  onopen: (() => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  onmessage: ((event: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(public url: string) {
    FakeSocket.made.push(this);
  }
  send() {}
  close() {
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.();
  }
  frame(type: string, data: Record<string, unknown> = {}) {
    this.onmessage?.({ data: JSON.stringify({ type, data }) });
  }
}

const replies = Array.from({ length: 12 }, (_, i) => `Reply **number ${i}** with \`code\``);
const history = replies.flatMap((text, i) => [
  { role: 'user', content: `Question ${i}` },
  { role: 'assistant', content: text },
]);

function server() {
  return installFetchDouble((request) => {
    const path = new URL(request.url).pathname;
    if (path === '/v1/health') return { body: { ok: true, model: 'tavrel:auto' } };
    if (path === '/v1/capabilities') return { body: { mode: 'desktop', wallet: true } };
    if (path === '/v1/settings')
      return {
        body: { onboarded: true, model: 'tavrel:auto', models: ['tavrel:auto'], model_ready: true },
      };
    if (path === '/v1/personas')
      return { body: { personas: [{ id: 'trelvin', name: 'Dazaze', enabled: true }] } };
    if (path === '/v1/sessions')
      return {
        body: {
          sessions: [
            { session_id: 'long', title: 'Long', agent: 'trelvin', updated_at: '2026-02-01' },
          ],
        },
      };
    if (path === '/v1/sessions/long/messages') return { body: { messages: history } };
    if (path === '/v1/machines') return { body: { machines: [] } };
    if (path === '/v1/cloud/machines') return { body: { session: 'signed_out', machines: [] } };
    return { body: {} };
  });
}

beforeAll(async () => {
  Element.prototype.scrollTo = () => {};
  await initI18n();
  await i18next.changeLanguage('en');
}, 60000);
beforeEach(() => {
  window.localStorage.clear();
  useTestServerGlobals();
  FakeSocket.made = [];
  vi.stubGlobal('WebSocket', FakeSocket);
  drawn.clear();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

// Each delta in a frame of its own, as a reply streams.
async function stream(socket: FakeSocket, parts: string[]) {
  for (const text of parts)
    await act(async () => {
      socket.frame('assistant_delta', { text });
      await new Promise((r) => requestAnimationFrame(() => r(null)));
    });
}

describe('rows drawn by a streamed reply', () => {
  it.each([
    // Few words after a step: the live text joins the last row.
    ['quiet', ['Looking ', 'at ', 'the ', 'files ', 'now']],
    // Forty words and more: the live answer bubble below the rows.
    ['answer', Array.from({ length: 45 }, (_, i) => `word${i} `)],
  ])('in the %s mode redraw no history row nor session row of the rail', async (_mode, parts) => {
    server();
    render(<App />);
    await screen.findByTestId('app', undefined, { timeout: 5000 });
    await screen.findByText('number 11', undefined, { timeout: 5000 });
    await waitFor(() => expect(FakeSocket.made.length).toBeGreaterThan(0));
    const socket = FakeSocket.made[FakeSocket.made.length - 1];
    await act(async () => socket.open());
    await act(async () => {
      socket.frame('turn_start', { input: 'go on' });
      socket.frame('assistant_message', { text: 'Step one done.' });
      await new Promise((r) => requestAnimationFrame(() => r(null)));
    });
    await screen.findByText('Step one done.');
    for (const text of replies) expect(drawn.get(text)).toBeGreaterThan(0);
    expect(railDrawn).toContain('long');
    drawn.clear();

    railDrawn.length = 0;
    await stream(socket, parts);
    const last = parts[parts.length - 1].trim();
    await waitFor(() => expect(screen.getByText(new RegExp(last))).toBeInTheDocument());
    const redrawn = replies.filter((text) => drawn.has(text));
    expect(redrawn).toEqual([]);
    // Nor any session row of the rail.
    expect(railDrawn).toEqual([]);
  });
});

describe('the root while nothing happens', () => {
  it('does not render again when the polls of the lists and the inbox answer the same', async () => {
    server();
    let commits = 0;
    render(
      <Profiler id="root" onRender={() => (commits += 1)}>
        <App />
      </Profiler>,
    );
    await screen.findByText('number 11', undefined, { timeout: 5000 });
    await waitFor(() => expect(FakeSocket.made.length).toBeGreaterThan(0));
    await act(async () => FakeSocket.made[FakeSocket.made.length - 1].open());
    // Past the first answers of everything the page asks for at start.
    await act(() => new Promise((r) => setTimeout(r, 1500)));
    commits = 0;
    // One refresh of the lists (every 5 s) and one of the inbox (every 4 s).
    await act(() => new Promise((r) => setTimeout(r, 5500)));
    expect(commits).toBe(0);
  }, 20000);
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useTestServerGlobals } from '../shell/api/fetchDouble.testing';
import { answeringServerForEachTest } from '../tests/standinFixture';
import { TeamWorkerPane } from './TeamWorkerPane';

// The Markdown texts drawn, as the transcript's replies draw them.
const drawn: string[] = [];
vi.mock('../conversation/StreamingMarkdown', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../conversation/StreamingMarkdown')>();
  return {
    ...actual,
    MarkdownBlocks: (props: { text: string }) => {
      drawn.push(props.text);
      return actual.MarkdownBlocks(props);
    },
  };
});

// A socket that the test opens and feeds by hand.
class FakeSocket {
  static made: FakeSocket[] = [];
  readyState = 0;
  sent: unknown[] = [];
  onopen: (() => void) | null = null;
  onclose: ((event: { code: number }) => void) | null = null;
  onmessage: ((event: { data: string }) => void) | null = null;
  onerror: (() => void) | null = null;
  constructor(
    public url: string,
    public protocols?: string[],
  ) {
    FakeSocket.made.push(this);
  }
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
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

const server = answeringServerForEachTest();
beforeEach(() => {
  FakeSocket.made = [];
  useTestServerGlobals();
  vi.stubGlobal('WebSocket', FakeSocket);
});

const worker = {
  actor: 'ana',
  role: 'writer',
  session_id: 'w1',
  model: 'ollama:qwen3',
  workspace: '/w',
  running: false,
  tokens: { input: 10, output: 5 },
};

const pane = (props: Partial<Parameters<typeof TeamWorkerPane>[0]> = {}) => {
  const onRefresh = vi.fn();
  const onTask = vi.fn();
  render(
    <TeamWorkerPane
      worker={worker}
      tasks={[]}
      onTask={onTask}
      machine={null}
      machineName={null}
      onRefresh={onRefresh}
      {...props}
    />,
  );
  return { onRefresh, onTask };
};

describe('worker pane', () => {
  it('reaches a worker on another machine through its proxy paths', async () => {
    pane({ machine: 'm7', machineName: 'Studio' });
    await waitFor(() => expect(server.http.requests.length).toBeGreaterThanOrEqual(2));
    const paths = server.http.requests.map((r) => new URL(r.url).pathname);
    expect(paths).toContain('/v1/machines/m7/sessions/w1/messages');
    expect(paths.some((p) => p.startsWith('/v1/machines/m7/p/v1/inbox'))).toBe(true);
    expect(FakeSocket.made[0].url).toMatch(
      /\/ws\/machines\/m7\/p\/ws\/session\/w1\?workspace=%2Fw&agent=writer/,
    );
    expect(screen.getByText(/writer · Studio/)).toBeInTheDocument();
  });

  it('shows the history, streams a reply and leaves no item for an empty final message', async () => {
    server.answer = (_request, path) =>
      path === '/v1/sessions/w1/messages'
        ? { body: { messages: [{ role: 'user', content: 'Draft the intro' }] } }
        : undefined;
    const { onRefresh } = pane();
    expect(await screen.findByText('Draft the intro')).toBeInTheDocument();
    expect(screen.getByText(/Worker connection unavailable/)).toBeInTheDocument();
    const ws = FakeSocket.made[0];
    act(() => ws.open());
    expect(screen.queryByText(/Worker connection unavailable/)).toBeNull();
    act(() => ws.frame('turn_start'));
    act(() => ws.frame('assistant_delta', { text: 'Half a ' }));
    act(() => ws.frame('assistant_delta', { text: 'thought' }));
    expect(screen.getByText('Half a thought')).toBeInTheDocument();
    act(() => ws.frame('assistant_message', { text: '' }));
    expect(screen.queryByText('Half a thought')).toBeNull();
    act(() => ws.frame('turn_done'));
    expect(onRefresh).toHaveBeenCalled();
  });

  it('a read of the history that answers the same draws no reply again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    try {
      const messages = [
        { role: 'user', content: 'Draft the intro' },
        { role: 'assistant', content: 'Here is **the intro**.' },
      ];
      server.answer = (_request, path) =>
        path === '/v1/sessions/w1/messages' ? { body: { messages } } : undefined;
      pane();
      expect(await screen.findByText('the intro')).toBeInTheDocument();
      const reads = () =>
        server.http.requests.filter((r) => new URL(r.url).pathname === '/v1/sessions/w1/messages')
          .length;
      drawn.length = 0;
      const asked = reads();
      await act(async () => void vi.advanceTimersByTime(5000));
      await waitFor(() => expect(reads()).toBeGreaterThan(asked));
      await act(async () => {});
      expect(drawn).toEqual([]);
    } finally {
      vi.useRealTimers();
    }
  });

  it('shows why a message was refused', async () => {
    pane();
    const ws = FakeSocket.made[0];
    act(() => ws.open());
    act(() => ws.frame('input_rejected', { reason: 'The worker is busy.' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The worker is busy.');
    act(() => ws.frame('error', {}));
    expect(screen.getByRole('alert')).toHaveTextContent('The message was not accepted.');
  });

  it('messages the worker with its model once connected', async () => {
    pane();
    const ws = FakeSocket.made[0];
    act(() => ws.open());
    const field = screen.getByPlaceholderText('Message ana…');
    await userEvent.type(field, 'Shorter, please{Enter}');
    await waitFor(() => expect(ws.sent).toHaveLength(1));
    expect(ws.sent[0]).toMatchObject({
      type: 'user_message',
      text: 'Shorter, please',
      model: 'ollama:qwen3',
    });
    expect(screen.getByText('Shorter, please')).toBeInTheDocument();
  });

  it('lists the worker’s tasks and opens one', async () => {
    const { onTask } = pane({ tasks: [{ id: 4, title: 'Write intro', state: 'in_progress' }] });
    await userEvent.click(screen.getByText('Assigned tasks (1)'));
    await userEvent.click(screen.getByRole('button', { name: /Write intro/ }));
    expect(onTask).toHaveBeenCalledWith(4);
  });
});

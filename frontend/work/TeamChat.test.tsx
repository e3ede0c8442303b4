import { describe, expect, it, vi } from 'vitest';
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { answeringServerForEachTest, type StandinAnswer } from '../tests/standinFixture';
import { TeamChat, splitMentions } from './TeamChat';

const server = answeringServerForEachTest();

// The messages the log draws, by position, as its list asks for them.
const drawn: number[] = [];
vi.mock('../shell/VirtualRows', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../shell/VirtualRows')>();
  return {
    ...actual,
    VirtualRows: (props: Parameters<typeof actual.VirtualRows>[0]) =>
      actual.VirtualRows({
        ...props,
        renderRow: (index) => {
          drawn.push(index);
          return props.renderRow(index);
        },
      }),
  };
});

const log = {
  members: [{ name: 'ana' }, { name: 'lead' }],
  messages: [
    {
      seq: 1,
      author: 'ana',
      author_role: 'writer',
      text: 'Ask @lead and @bob.',
      ts: '2026-01-02T10:05:00Z',
    },
    { seq: 2, author: 'ana', author_role: 'writer', text: 'Second thought.', ts: 'not a time' },
    { seq: 3, author: 'me', author_role: 'user', text: 'ok', ts: 1_767_350_000_000 },
  ],
};

describe('team chat', () => {
  it('groups messages by author, names the user and highlights member mentions', async () => {
    server.answer = (_request, path) => (path === '/v1/teams/t1/chat' ? { body: log } : undefined);
    render(<TeamChat teamId="t1" sessionId="lead1" onClose={() => {}} />);
    await waitFor(() => expect(screen.getAllByTestId('chat-message')).toHaveLength(3));
    const heads = screen.getAllByTestId('chat-head');
    expect(heads).toHaveLength(2);
    expect(heads[0]).toHaveTextContent(/^Aanawriter/);
    expect(heads[1]).toHaveTextContent(/^YYou/);
    expect(screen.getByText('@lead')).toHaveClass('team-mention');
    expect(screen.getByText('@bob.')).not.toHaveClass('team-mention');
  });

  it('sends the trimmed text and empties the input; a failure keeps it', async () => {
    let fail = false;
    server.answer = (request, path) =>
      path === '/v1/teams/t1/chat' && request.method === 'POST'
        ? fail
          ? { status: 500, text: 'down' }
          : { body: { ok: true } }
        : { body: { members: [], messages: [] } };
    render(<TeamChat teamId="t1" sessionId="lead1" onClose={() => {}} />);
    expect(await screen.findByText(/No messages yet/)).toBeInTheDocument();
    const field = screen.getByPlaceholderText(/Message # team chat/);
    expect(screen.getByRole('button', { name: 'Send' })).toBeDisabled();
    await userEvent.type(field, '  hello @ana  {Enter}');
    await waitFor(() => expect(field).toHaveValue(''));
    const posts = server.http.requests.filter((r) => r.method === 'POST');
    expect(posts.map((r) => r.body)).toEqual([{ text: 'hello @ana' }]);
    fail = true;
    await userEvent.type(field, 'again{Enter}');
    await waitFor(() =>
      expect(server.http.requests.filter((r) => r.method === 'POST')).toHaveLength(2),
    );
    expect(field).toHaveValue('again');
  });

  it('a poll asked before a message was sent does not take the message off the log', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    const messages: unknown[] = [];
    let release: (() => void) | null = null;
    let hold = false;
    server.answer = (request, path) => {
      if (path !== '/v1/teams/t1/chat') return undefined;
      if (request.method === 'POST') {
        const { text } = request.body as { text: string };
        messages.push({ seq: messages.length + 1, author: 'me', author_role: 'user', text });
        return { body: { ok: true } };
      }
      const answer = { body: { members: [], messages: [...messages] } };
      if (!hold) return answer;
      hold = false;
      return new Promise<StandinAnswer>((resolve) => {
        release = () => resolve(answer);
      }) as unknown as StandinAnswer;
    };
    render(<TeamChat teamId="t1" sessionId="lead1" onClose={() => {}} />);
    expect(await screen.findByText(/No messages yet/)).toBeInTheDocument();
    hold = true;
    await act(async () => void vi.advanceTimersByTime(3000));
    await waitFor(() => expect(release).not.toBeNull());
    const field = screen.getByPlaceholderText(/Message # team chat/);
    fireEvent.change(field, { target: { value: 'Ship it' } });
    fireEvent.submit(field.closest('form')!);
    expect(await screen.findByText('Ship it')).toBeInTheDocument();
    // The poll in flight was asked before the message: it lists none.
    await act(async () => release?.());
    expect(screen.getByText('Ship it')).toBeInTheDocument();
  });

  it('a poll that answers the same log, and typing in the field, draw no message again', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    let messages = log.messages;
    server.answer = (_request, path) =>
      path === '/v1/teams/t1/chat' ? { body: { members: log.members, messages } } : undefined;
    render(<TeamChat teamId="t1" sessionId="lead1" onClose={() => {}} />);
    await waitFor(() => expect(screen.getAllByTestId('chat-message')).toHaveLength(3));
    const polls = () => server.http.requests.filter((r) => r.method === 'GET').length;
    drawn.length = 0;
    const asked = polls();
    await act(async () => void vi.advanceTimersByTime(3000));
    await waitFor(() => expect(polls()).toBe(asked + 1));
    await act(async () => {});
    fireEvent.change(screen.getByPlaceholderText(/Message # team chat/), {
      target: { value: 'typing' },
    });
    expect(drawn).toEqual([]);
    // A new message draws the log again, with the new one.
    messages = [...messages, { seq: 4, author: 'lead', author_role: 'lead', text: 'New', ts: 1 }];
    await act(async () => void vi.advanceTimersByTime(3000));
    expect(await screen.findByText('New')).toBeInTheDocument();
    expect(drawn).toContain(3);
    vi.useRealTimers();
  });

  it('goes back on the back control and on Escape', async () => {
    const onClose = vi.fn();
    render(<TeamChat teamId="t1" sessionId="lead1" onClose={onClose} />);
    await userEvent.click(screen.getByRole('button', { name: 'Back to session' }));
    await userEvent.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('splits mentions from plain text', () => {
    expect(splitMentions('hi @a.b-c_1, see @x')).toEqual([
      { text: 'hi ', mention: null },
      { text: '@a.b-c_1', mention: 'a.b-c_1' },
      { text: ', see ', mention: null },
      { text: '@x', mention: 'x' },
    ]);
  });
});

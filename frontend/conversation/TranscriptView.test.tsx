import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { loadMarkdownEngine } from '../shell/markdown';
import type { ApprovalItem, ToolItem, TranscriptItem } from '../shell/api';
import { TranscriptView, firstRows } from './TranscriptView';
import { lastRetriableNotice, transcriptRows, turnLines, type TurnItem } from './transcriptRows';
import { ApprovalOriginLabel } from './ToolStep';
import { MarkdownBlocks, streamBlocks } from './StreamingMarkdown';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
  // The page loads its Markdown renderer on demand; here it is in before the
  // first case draws.
  await loadMarkdownEngine();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const user = (text = 'Please fix it'): TranscriptItem => ({ kind: 'user', text });
const say = (text: string, extra: Partial<TranscriptItem> = {}): TranscriptItem =>
  ({ kind: 'assistant', text, ...extra }) as TranscriptItem;
const tool = (name: string, fields: Partial<ToolItem> = {}): ToolItem => ({
  kind: 'tool',
  id: `${name}-${Math.random()}`,
  name,
  args: {},
  status: 'ok',
  ...fields,
});
const approval = (name: string, resolved?: string): ApprovalItem => ({
  kind: 'approval',
  name,
  args: { command: 'make' },
  reason: '',
  ...(resolved ? { resolved } : {}),
});
const notice = (tone: 'info' | 'warn', retriable = false): TranscriptItem => ({
  kind: 'notice',
  tone,
  text: `${tone} notice`,
  ...(retriable ? { retriable } : {}),
});

describe('rows', () => {
  const kinds = (items: TranscriptItem[], running: boolean) =>
    transcriptRows(items, running).map((row) =>
      'turn' in row ? `turn${row.live ? '*' : ''}:${row.turn.length}` : `${row.item.kind}@${row.i}`,
    );

  it.each([
    [
      'a running step with a reply stays one live turn',
      [user(), tool('read_file', { status: '…' }), say('Reading.')],
      true,
      ['user@0', 'turn*:2'],
    ],
    [
      'a finished turn releases its final reply',
      [user(), tool('read_file'), say('Done.')],
      false,
      ['user@0', 'turn:1', 'assistant@-1'],
    ],
    [
      'replies alone give bubbles',
      [user(), say('a'), say('b')],
      false,
      ['user@0', 'assistant@-1', 'assistant@-1'],
    ],
    [
      'replies alone give bubbles even while live',
      [user(), say('a')],
      true,
      ['user@0', 'assistant@-1'],
    ],
    [
      'a waiting approval does not split a turn',
      [tool('run_shell'), approval('run_shell'), tool('run_shell')],
      false,
      ['turn:2'],
    ],
    [
      'a team proposal splits a turn although it draws nothing',
      [
        tool('run_shell'),
        { kind: 'teamreq', members: [] } as unknown as TranscriptItem,
        tool('run_shell'),
      ],
      false,
      ['turn:1', 'teamreq@1', 'turn:1'],
    ],
    [
      'an answered approval joins the turn',
      [tool('run_shell'), approval('run_shell', 'once'), notice('info')],
      false,
      ['turn:2', 'notice@2'],
    ],
  ] as const)('%s', (_, items, running, expected) => {
    expect(kinds([...items] as TranscriptItem[], running)).toEqual(expected);
  });

  it('pairs approvals with the nearest step of the same tool, the earlier on a tie', () => {
    const a = tool('run_shell', { args: { command: 'a' } });
    const b = tool('run_shell', { args: { command: 'b' } });
    const [one, two, three] = [
      approval('run_shell', 'once'),
      approval('run_shell', 'once'),
      approval('run_shell', 'once'),
    ];
    const lines = turnLines([a, one, b, two, three] as TurnItem[]);
    expect(lines).toEqual([
      { type: 'step', tool: a, approval: one },
      { type: 'step', tool: b, approval: two },
      { type: 'ask', approval: three },
    ]);
  });

  it('never pairs a denied approval and places its ask line by position', () => {
    const a = tool('run_shell');
    const denied = approval('run_shell', 'deny');
    const lines = turnLines([say('first'), denied, a, say('')] as TurnItem[]);
    expect(lines.map((l) => l.type)).toEqual(['narr', 'ask', 'step']);
  });

  it.each([
    [
      'a failure followed by info notices',
      [user(), notice('warn', true), notice('info'), notice('info')],
      1,
    ],
    ['a failure followed by a user message', [notice('warn', true), user()], -1],
    ['a warning that cannot be retried', [notice('warn', true), notice('warn')], -1],
    ['nothing', [], -1],
  ] as const)('lastRetriableNotice: %s', (_, items, expected) => {
    expect(lastRetriableNotice([...items] as TranscriptItem[])).toBe(expected);
  });
});

describe('TranscriptView', () => {
  it('shows a live turn with its latest reply or the live text, then the bubble once done', () => {
    const items = [
      user(),
      tool('read_file', { status: '…', args: { path: 'a/b.md' } }),
      say('Reading the notes.'),
    ];
    const view = render(<TranscriptView items={items} running />);
    expect(screen.getByText('Please fix it')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Running 1 step…' })).toBeInTheDocument();
    expect(screen.getByTestId('turn-live-line')).toHaveTextContent('· Reading the notes.');
    view.rerender(<TranscriptView items={items} running streamingText="Now writing" />);
    expect(screen.getByTestId('turn-live-line')).toHaveTextContent('· Now writing');

    const done = [
      user(),
      tool('read_file', { args: { path: 'a/b.md' } }),
      say('Reading the notes.'),
    ];
    view.rerender(<TranscriptView items={done} running={false} />);
    expect(screen.getByRole('button', { name: '1 step' })).toBeInTheDocument();
    expect(screen.queryByTestId('turn-live-line')).toBeNull();
    expect(screen.getByText('Assistant')).toBeInTheDocument();
    expect(screen.getByText('Reading the notes.')).toBeInTheDocument();
  });

  it('opens a turn to its steps, asks, live text and counts', async () => {
    const items: TranscriptItem[] = [
      user(),
      tool('run_shell', { args: { command: 'make' }, hidden: 2 }),
      approval('run_shell', 'once'),
      approval('write_file', 'deny'),
      tool('run_shell', { status: '…', args: { command: 'make test' } }),
    ];
    render(<TranscriptView items={items} running streamingText="Checking the tests" />);
    const head = screen.getByRole('button', { name: /Running 3 steps…/ });
    expect(screen.getByTestId('stepgroup-declined')).toHaveTextContent('· 1 declined');
    expect(screen.getByTestId('stepgroup-hidden')).toHaveTextContent('· 2 hidden by your filters');
    await userEvent.click(head);
    const steps = screen.getAllByTestId('turn-step');
    expect(steps).toHaveLength(2);
    expect(steps[0]).toHaveTextContent('Ran make');
    expect(within(steps[0]).getByText('✓ user-approved')).toHaveAttribute(
      'title',
      'approved by you · once',
    );
    expect(within(steps[0]).getByTestId('tool-hidden-count')).toHaveTextContent('2 hidden');
    expect(within(steps[1]).getByTestId('step-running')).toBeInTheDocument();
    const ask = screen.getByTestId('turn-ask');
    expect(ask).toHaveTextContent('Wanted to write a file');
    expect(ask).toHaveTextContent('✕ declined');
    expect(within(ask).getByText('●')).toHaveClass('step-dot-danger');
    expect(screen.getByTestId('turn-live-stream')).toHaveTextContent('Checking the tests▍');
  });

  it('offers Retry on the last failure only while not running', async () => {
    const onRetry = vi.fn();
    const items = [user(), notice('warn', true), notice('info'), notice('info')];
    const view = render(<TranscriptView items={items} running={false} onRetry={onRetry} />);
    await userEvent.click(screen.getByTestId('notice-retry'));
    expect(onRetry).toHaveBeenCalledTimes(1);
    view.rerender(<TranscriptView items={items} running onRetry={onRetry} />);
    expect(screen.queryByTestId('notice-retry')).toBeNull();
    view.rerender(
      <TranscriptView items={[...items, user('again')]} running={false} onRetry={onRetry} />,
    );
    expect(screen.queryByTestId('notice-retry')).toBeNull();
  });

  it.each([
    [1200, 1200, false],
    [1201, 1200, true],
  ])('folds a user text of %i characters', (length, shown, folded) => {
    render(<TranscriptView items={[user('a'.repeat(length))]} running={false} />);
    const text = screen.getByText((content) => content.startsWith('aaa'));
    expect(text.textContent?.replace(/more…$/, '')).toBe('a'.repeat(shown) + (folded ? '…' : ''));
    expect(screen.queryByRole('button', { name: 'more…' }) !== null).toBe(folded);
  });

  it('shows a long result in the raw view cut to 1,500 characters', async () => {
    const items = [tool('read_file', { args: { path: 'x' }, preview: 'p'.repeat(1501) })];
    const { container } = render(<TranscriptView items={items} running={false} />);
    await userEvent.click(screen.getByRole('button', { name: '1 step' }));
    await userEvent.click(screen.getByRole('button', { name: 'raw' }));
    expect(container.querySelector('.step-raw')?.textContent).toBe(
      `read_file  path=x\n→ ${'p'.repeat(1500)}\n…`,
    );
  });

  it.each([
    [{ preview: '{"error": "missing"}' }, 'Tried skill: pdf — not available'],
    [{ preview: 'loaded' }, 'Used skill: pdf'],
  ])('names a load_skill step by its result (%j)', async (fields, expected) => {
    render(
      <TranscriptView
        items={[tool('load_skill', { args: { name: 'pdf' }, ...fields })]}
        running={false}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: '1 step' }));
    expect(screen.getByTestId('turn-step')).toHaveTextContent(expected);
  });

  it('lets the user run a call the reviewer blocked, once', async () => {
    const onAllowAnyway = vi.fn();
    const blocked = tool('run_shell', {
      status: 'denied',
      reviewerReason: 'Deletes files outside the folder',
      allowAnyway: true,
      args: { command: 'rm -rf build' },
    });
    render(<TranscriptView items={[blocked]} running={false} onAllowAnyway={onAllowAnyway} />);
    await userEvent.click(screen.getByRole('button', { name: '1 step' }));
    expect(screen.getByTestId('reviewer-deny-card')).toHaveTextContent('Blocked by the reviewer');
    await userEvent.click(screen.getByTestId('reviewer-allow-anyway'));
    expect(onAllowAnyway).toHaveBeenCalledWith('run_shell', { command: 'rm -rf build' });
    expect(screen.getByTestId('reviewer-override-sent')).toBeInTheDocument();
    expect(screen.queryByTestId('reviewer-allow-anyway')).toBeNull();
  });

  it('draws memory notices with undo and their undone forms', async () => {
    const onUndoMemory = vi.fn();
    const items: TranscriptItem[] = [
      { kind: 'memory', id: 7, text: 'Prefers PDF', previous: 'Prefers Word' },
      { kind: 'memory', id: 8, text: '' },
      { kind: 'memory', id: 9, text: 'x', undone: true },
      { kind: 'memory', id: 10, text: 'y', previous: 'z', undone: true },
    ];
    render(<TranscriptView items={items} running={false} onUndoMemory={onUndoMemory} />);
    const [updated, saved] = screen.getAllByTestId('memory-notice');
    expect(updated).toHaveTextContent("I've updated what I remember — Prefers PDF");
    expect(saved).toHaveTextContent("I'll remember that");
    await userEvent.click(within(updated).getByTestId('memory-notice-undo'));
    expect(onUndoMemory).toHaveBeenCalledWith(7, 'Prefers Word');
    expect(screen.getAllByTestId('memory-notice-undone').map((n) => n.textContent)).toEqual([
      'Okay — forgotten.',
      'Okay — put back the way it was.',
    ]);
  });

  it('draws mode notices, MCP notices and the outcome of folder and plan requests', async () => {
    const onOpenConnectors = vi.fn();
    const items: TranscriptItem[] = [
      { kind: 'notice', tone: 'info', title: 'Plan mode', text: 'first\n\nsecond' },
      {
        kind: 'notice',
        tone: 'warn',
        text: 'MCP server “git” didn’t start',
        server: 'git',
        detail: 'exit 1',
      },
      {
        kind: 'dirreq',
        reason: '',
        path: '/data',
        writable: true,
        primary: false,
        resolved: 'granted',
      },
      { kind: 'dirreq', reason: '', path: '', writable: false, primary: false, resolved: 'denied' },
      { kind: 'dirreq', reason: '', path: '/open', writable: false, primary: false },
      { kind: 'planreq', plan: '1. **Read**', resolved: 'rejected' },
    ];
    render(<TranscriptView items={items} running={false} onOpenConnectors={onOpenConnectors} />);
    expect(screen.getByTestId('mode-notice').querySelectorAll('p')).toHaveLength(2);
    await userEvent.click(screen.getByTestId('mcp-notice-details'));
    expect(screen.getByTestId('mcp-notice-detail')).toHaveTextContent('exit 1');
    await userEvent.click(screen.getByTestId('mcp-notice-connectors'));
    expect(onOpenConnectors).toHaveBeenCalled();
    expect(screen.getByText('✓ Granted folder access')).toBeInTheDocument();
    expect(screen.getByText('/data')).toBeInTheDocument();
    expect(screen.getByText('✕ Declined folder access')).toBeInTheDocument();
    expect(screen.queryByText('/open')).toBeNull();
    expect(screen.getByText('Proposed plan')).toBeInTheDocument();
    expect(screen.getByText('Read').tagName).toBe('STRONG');
    expect(screen.getByText('✕ Sent back with feedback')).toBeInTheDocument();
  });

  it('renders agent text as Markdown without raw HTML or unsafe links', () => {
    const text =
      '**bold** <img src=x onerror="alert(1)"> [safe](https://example.org) [bad](javascript:alert(1))';
    const { container } = render(<TranscriptView items={[say(text)]} running={false} />);
    expect(container.querySelector('strong')).toHaveTextContent('bold');
    expect(container.querySelector('img')).toBeNull();
    expect(container.textContent).toContain('<img src=x onerror="alert(1)">');
    const links = [...container.querySelectorAll('a')].map((a) => a.getAttribute('href'));
    expect(links).toEqual(['https://example.org']);
  });

  it('shows reasoning folded and only reasoning when there is no text', async () => {
    render(
      <TranscriptView
        items={[say('', { reasoning: 'hmm' }), say('Answer', { reasoning: 'why' })]}
        running={false}
      />,
    );
    const toggles = screen.getAllByTestId('thinking-toggle');
    expect(toggles).toHaveLength(2);
    expect(screen.getAllByText('Assistant')).toHaveLength(1);
    await userEvent.click(toggles[0]);
    expect(screen.getByTestId('thinking-body')).toHaveTextContent('hmm');
  });

  it('copies a message and confirms for a moment; a refused clipboard shows nothing', async () => {
    const writeText = vi.fn(async () => {});
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    render(
      <TranscriptView
        items={[{ kind: 'user', text: 'copy me', ts: 1_700_000_000 }]}
        running={false}
      />,
    );
    expect(screen.getByTestId('bubble-ts').textContent).toMatch(/\d/);
    vi.useFakeTimers();
    await act(async () => {
      screen.getByTestId('bubble-copy').click();
    });
    expect(writeText).toHaveBeenCalledWith('copy me');
    expect(screen.getByTestId('bubble-copy')).toHaveTextContent('Copied');
    await act(async () => {
      vi.advanceTimersByTime(1200);
    });
    expect(screen.getByTestId('bubble-copy')).not.toHaveTextContent('Copied');
    writeText.mockRejectedValueOnce(new Error('denied'));
    await act(async () => {
      screen.getByTestId('bubble-copy').click();
    });
    expect(screen.getByTestId('bubble-copy')).not.toHaveTextContent('Copied');
  });

  it('shows live text handed over after a notice ended the turn', () => {
    render(
      <TranscriptView
        items={[tool('read_file'), notice('info')]}
        running
        streamingText="still going"
      />,
    );
    expect(screen.getByTestId('turn-live-stream')).toHaveTextContent('still going');
  });

  it('nests the steps of a board update inside the team update', async () => {
    const items: TranscriptItem[] = [
      {
        kind: 'connector',
        source: {
          connector: 'board',
          channel_id: 'b',
          text: 'Task 4 moved',
          board: { rows: [], check_in: true },
        },
      },
      tool('comment'),
    ];
    render(<TranscriptView items={items} running={false} />);
    await userEvent.click(screen.getByRole('button', { name: 'Checked on the team' }));
    expect(screen.getByText('Task 4 moved')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '1 step' })).toBeInTheDocument();
  });
});

describe('approval origin labels', () => {
  it.each([
    [{ origin: 'user', grant: 'deny' }, '✕ declined', null],
    [{ origin: 'user', grant: 'always_tool' }, '✓ user-approved', 'approved by you · always tool'],
    [
      { origin: 'user', note: 'odd path' },
      "✓ user-approved — reviewer wasn't sure: odd path",
      'approved by you',
    ],
    [{ origin: 'reviewer' }, 'auto-approved', 'allowed by the auto-approve reviewer'],
    [{ origin: 'reviewer', note: 'read-only' }, 'auto-approved', 'read-only'],
    [{ origin: 'trusted_rule' }, 'allowed by your trust rule', null],
    [{ origin: 'trusted_server' }, 'allowed by server trust', null],
    [{ origin: 'trusted' }, 'allowed by standing trust', null],
    [{ origin: 'run_grant' }, 'allowed for this request', null],
    [{ origin: 'bypass' }, 'approval bypassed', 'ran without approval — bypass-approvals mode'],
  ])('%j', (props, text, title) => {
    render(<ApprovalOriginLabel {...props} />);
    const label = screen.getByTestId('tool-approval-origin');
    expect(label).toHaveTextContent(text);
    if (title) expect(label.querySelector('[title]')).toHaveAttribute('title', title);
  });

  it.each([[{ origin: 'reviewer_denied' }], [{}]])('shows nothing for %j', (props) => {
    render(<ApprovalOriginLabel {...props} />);
    expect(screen.queryByTestId('tool-approval-origin')).toBeNull();
  });
});

describe('long conversations and replies', () => {
  it('draws the latest rows first and the older ones soon after', async () => {
    const items = Array.from({ length: 140 }, (_, i) => user(`message ${i}`));
    const { container } = render(<TranscriptView items={items} running={false} />);
    const transcript = container.querySelector('.transcript')!;
    expect(transcript.childElementCount).toBe(firstRows);
    expect(transcript.lastElementChild).toHaveTextContent('message 139');
    // Drawing the rows in jsdom can take seconds on a busy machine; the limit
    // only guards against a hang.
    await vi.waitFor(() => expect(transcript.childElementCount).toBe(140), { timeout: 15000 });
    expect(transcript.firstElementChild).toHaveTextContent('message 0');
  });

  it.each([
    ['a\n\nb', ['a\n', 'b']],
    ['one\n\n```\ncode\n\nmore\n```\n\ntwo', ['one\n', '```\ncode\n\nmore\n```\n', 'two']],
    ['open\n\n', ['open\n', '']],
    ['single', ['single']],
  ])('splits a streaming reply into blocks (%#)', (text, blocks) => {
    expect(streamBlocks(text)).toEqual(blocks);
  });

  it('draws a long reply block by block, and one with footnotes whole', () => {
    const long = Array.from({ length: 40 }, (_, i) => `Paragraph ${i} ${'x'.repeat(60)}`).join(
      '\n\n',
    );
    const { container, rerender } = render(<MarkdownBlocks text={long} />);
    expect(container.querySelectorAll('.md')).toHaveLength(40);
    rerender(<MarkdownBlocks text={`${long}\n\nSee [^1].\n\n[^1]: A note.`} />);
    expect(container.querySelectorAll('.md')).toHaveLength(1);
    expect(container.querySelectorAll('p').length).toBeGreaterThanOrEqual(41);
  });
});

describe('attachments of a user message', () => {
  it('draws pictures held in the message and names other files, never fetching an address', () => {
    const { container } = render(
      <TranscriptView
        items={[
          {
            kind: 'user',
            text: 'see these',
            attachments: [
              {
                kind: 'image',
                name: 'shot.png',
                mime: 'image/png',
                data_url: 'data:image/png;base64,AAAA',
              },
              {
                kind: 'image',
                name: 'remote.png',
                mime: 'image/png',
                data_url: 'https://example.org/t.png',
              },
              { kind: 'text', name: 'notes.md', mime: 'text/markdown', text: '# n' },
            ],
          },
        ]}
        running={false}
      />,
    );
    const images = [...container.querySelectorAll('img')];
    expect(images.map((i) => i.getAttribute('alt'))).toEqual(['shot.png']);
    const files = [...container.querySelectorAll('.bubble-file')];
    expect(files.map((f) => f.textContent?.trim())).toEqual(['remote.png', 'notes.md']);
    // The file mark is the page's own icon, not a glyph that needs an emoji font.
    expect(files.every((f) => f.querySelector('svg') !== null)).toBe(true);
  });
});

import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import type { TurnSource } from '../shell/api';
import { summarizeBoardRows } from './board';
import {
  ConnectorMessageCard,
  TeamCreatedNote,
  TeamUpdate,
  clockTime,
  messageAge,
} from './teamCards';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe('messageAge', () => {
  const now = 1_800_000_000;
  it.each([
    [30, 'just now'],
    [-600, 'just now'],
    [50, '1m ago'],
    [59 * 60 + 40, '1h ago'],
    [5 * 3600, '5h ago'],
    [2 * 86400, '2d ago'],
  ])('%i s old gives %s', (age, expected) => {
    vi.useFakeTimers({ now: now * 1000 });
    expect(messageAge(now - age, i18next.t)).toBe(expected);
  });

  it('a week old (6 d 23 h rounds to 7) gives the local date; no timestamp gives nothing', () => {
    vi.useFakeTimers({ now: now * 1000 });
    const ts = now - (6 * 86400 + 23 * 3600);
    expect(messageAge(ts, i18next.t)).toBe(new Date(ts * 1000).toLocaleDateString());
    expect(messageAge(undefined, i18next.t)).toBe('');
    expect(messageAge(Number.NaN, i18next.t)).toBe('');
    expect(clockTime(undefined)).toBe('');
  });
});

describe('ConnectorMessageCard', () => {
  it('shows the ids in place of the names while the pointer is over the head', () => {
    const source: TurnSource = {
      connector: 'slack',
      channel_id: 'C1',
      channel_name: '#general',
      sender_id: 'U9',
      sender_name: 'Ann',
      text: 'line one\nline two',
      ts: Date.now() / 1000,
    };
    render(<ConnectorMessageCard source={source} />);
    const head = screen.getByTestId('connector-card-head');
    expect(head).toHaveTextContent('#general·Ann');
    expect(head).toHaveAttribute('title', 'C1 · U9');
    fireEvent.mouseEnter(head);
    expect(head).toHaveTextContent('C1 · U9');
    expect(head).not.toHaveTextContent('Ann');
    fireEvent.mouseLeave(head);
    expect(head).toHaveTextContent('Ann');
    expect(screen.getByText('just now')).toBeInTheDocument();
  });
});

const board = (rows: unknown[], extra: Partial<TurnSource> = {}): TurnSource => ({
  connector: 'board',
  channel_id: 'space-1',
  text: 'update',
  board: { rows },
  ...extra,
});

describe('TeamUpdate', () => {
  it('a task moved twice reads from its first state to its last, with the assignee', async () => {
    render(
      <TeamUpdate
        sources={[
          board([
            {
              item: 4,
              kind: 'moved',
              from: 'open',
              to: 'in_progress',
              title: 'Draft',
              assignee: 'ann:writer',
            },
            {
              item: 4,
              kind: 'moved',
              from: 'in_progress',
              to: 'review',
              title: 'Draft',
              assignee: 'ann:writer',
            },
          ]),
        ]}
      />,
    );
    await userEvent.click(screen.getByRole('button'));
    expect(screen.getByText(/Queued →/).textContent).toBe(
      'Draft · Queued → Ready for review · ann',
    );
  });

  it('a single source without rows shows only the check-in summary', () => {
    render(<TeamUpdate sources={[board([])]} />);
    expect(screen.getByRole('button')).toHaveTextContent(/^Checked on the team$/);
  });

  it('two sources count in the head; only http(s) links show, once each', async () => {
    const rows = [
      {
        item: 1,
        kind: 'comment',
        title: 'T',
        actor: 'bob',
        refs: ['https://x.test/pr/1', 'file:///etc/passwd'],
      },
      {
        item: 1,
        kind: 'comment',
        title: 'T',
        actor: 'bob',
        refs: ['https://x.test/pr/1', 'javascript:alert(1)'],
      },
    ];
    render(
      <TeamUpdate
        sources={[board(rows), board([], { board: { rows: [], check_in: true }, text: 'status' })]}
      />,
    );
    const head = screen.getByRole('button');
    expect(head.textContent?.startsWith('Team updates (2) · ')).toBe(true);
    await userEvent.click(head);
    const links = screen.getAllByRole('link');
    expect(links).toHaveLength(1);
    expect(links[0]).toHaveAttribute('href', 'https://x.test/pr/1');
    expect(links[0]).toHaveAttribute('rel', 'noopener noreferrer');
    expect(screen.getByText('status')).toBeInTheDocument();
  });

  it('summarizes five reviewers as three names and more', () => {
    const rows = ['a', 'b', 'c', 'd', 'e'].map((name) => ({
      kind: 'moved',
      to: 'review',
      assignee: name,
    }));
    expect(summarizeBoardRows(rows, i18next.t)).toBe('a, b, c · ready for review · 2 more');
  });
});

describe('TeamCreatedNote', () => {
  it('counts workers and distinct roles', async () => {
    render(
      <TeamCreatedNote
        workers={[
          { actor: 'a', persona: 'writer' },
          { actor: 'b', persona: 'writer' },
          { actor: 'c', persona: 'reviewer' },
        ]}
      />,
    );
    const head = screen.getByRole('button', { name: 'Team created · 3 workers, 2 roles' });
    await userEvent.click(head);
    expect(screen.getByText('c · reviewer')).toBeInTheDocument();
  });
});

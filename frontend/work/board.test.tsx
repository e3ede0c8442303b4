import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  boardStateText,
  parseAttachmentRef,
  summarizeBoardRows,
  type BoardItem,
  BoardRail,
} from '../conversation';
import { BoardItemDetail } from './BoardItemDetail';
import type { ServerFile } from '../shell/api';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

const t = (key: string, options?: Record<string, unknown>) => i18next.t(key, options);
const item = (id: number, state: string, extra: Partial<BoardItem> = {}): BoardItem => ({
  id,
  state,
  title: `Item ${id}`,
  ...extra,
});

describe('board rail', () => {
  it('a board of finished items has no active work until they are shown, done before canceled', () => {
    render(
      <BoardRail
        board={{ space: 'sp', items: [item(1, 'canceled'), item(2, 'done')] }}
        onExpand={() => undefined}
      />,
    );
    expect(screen.getByText('No active work')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: '2 finished · show' }));
    const captions = Array.from(document.querySelectorAll('.rail-caption')).map(
      (c) => c.textContent,
    );
    expect(captions).toEqual(['Done', 'Canceled']);
    expect(screen.getByRole('button', { name: 'Hide finished' })).toBeInTheDocument();
  });

  it('orders the groups by urgency whatever the board order, and opens a row', () => {
    const onOpen = vi.fn();
    render(
      <BoardRail
        board={{
          items: [
            item(1, 'open'),
            item(2, 'in_progress'),
            item(3, 'review'),
            item(4, 'blocked'),
            item(5, 'odd'),
          ],
        }}
        onExpand={() => undefined}
        onOpenItem={onOpen}
      />,
    );
    const captions = Array.from(document.querySelectorAll('.rail-caption')).map(
      (c) => c.textContent,
    );
    expect(captions).toEqual(['Blocked', 'Awaiting review', 'In progress', 'Queued']);
    expect(screen.queryByText('Item 5')).toBeNull();
    fireEvent.click(screen.getByText('Item 3'));
    expect(onOpen).toHaveBeenCalledWith(3);
  });

  it('without an item opener a row expands the board', () => {
    const onExpand = vi.fn();
    render(<BoardRail board={{ items: [item(1, 'open')] }} onExpand={onExpand} />);
    fireEvent.click(screen.getByTitle('Open item'));
    expect(onExpand).toHaveBeenCalled();
  });
});

describe('board item detail', () => {
  const noAttachment = async () => null;

  it('an item in review is marked done or sent back with a comment that is not blank', () => {
    const onTransition = vi.fn();
    render(
      <BoardItemDetail
        detail={item(7, 'review', { creator: 'lead', criteria: 'tests pass' })}
        onTransition={onTransition}
        loadAttachment={noAttachment}
      />,
    );
    expect(screen.getByText('filed by lead')).toBeInTheDocument();
    expect(screen.getByText('Acceptance criteria').tagName).toBe('LABEL');
    fireEvent.click(screen.getByRole('button', { name: 'Mark done' }));
    expect(onTransition).toHaveBeenLastCalledWith(7, 'done');
    fireEvent.click(screen.getByRole('button', { name: 'Request changes…' }));
    const send = screen.getByRole('button', { name: 'Request changes' });
    fireEvent.change(screen.getByPlaceholderText('What needs to change?'), {
      target: { value: '   ' },
    });
    expect(send).toBeDisabled();
    fireEvent.change(screen.getByPlaceholderText('What needs to change?'), {
      target: { value: ' fix it ' },
    });
    fireEvent.click(send);
    expect(onTransition).toHaveBeenLastCalledWith(7, 'in_progress', 'fix it');
  });

  it.each([
    ['canceled', ['Reopen']],
    ['done', []],
    ['open', ['Remove']],
    ['blocked', ['Remove']],
  ])('a %s item offers %j', (state, labels) => {
    render(
      <BoardItemDetail
        detail={item(1, state)}
        onTransition={() => undefined}
        loadAttachment={noAttachment}
      />,
    );
    expect(screen.queryAllByRole('button').map((b) => b.textContent)).toEqual(labels);
  });

  it('a failed note keeps its text, a saved one empties the field', async () => {
    const onAddNote = vi.fn().mockResolvedValueOnce(false).mockResolvedValueOnce(true);
    render(
      <BoardItemDetail
        detail={item(1, 'open')}
        onAddNote={onAddNote}
        loadAttachment={noAttachment}
      />,
    );
    const field = screen.getByPlaceholderText('Add a note…');
    fireEvent.change(field, { target: { value: ' note ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await vi.waitFor(() => expect(onAddNote).toHaveBeenCalledWith(1, 'note'));
    expect(field).toHaveValue(' note ');
    fireEvent.keyDown(field, { key: 'Enter' });
    await vi.waitFor(() => expect(field).toHaveValue(''));
  });

  it('shows events, web links and attachments: a labelled image and a download', async () => {
    const urls: Record<string, ServerFile> = {
      'shot.PNG': { address: 'blob:a', image: true },
      'log.txt': { address: 'blob:b', image: false },
      // Named as a picture, but its bytes are not one (an SVG with a script).
      'evil.png': { address: 'blob:c', image: false },
    };
    render(
      <BoardItemDetail
        detail={item(1, 'in_progress', {
          refs: ['https://example.org/pr/1', 'file:///etc/passwd'],
          timeline: [
            { seq: 1, kind: 'created', actor: 'lead' },
            { seq: 2, kind: 'moved', actor: 'ana', to: 'review' },
            {
              seq: 3,
              kind: 'comment',
              actor: 'ana',
              body: 'see',
              refs: [
                'attachment://shot.PNG#Screen',
                'attachment://log.txt',
                'attachment://evil.png',
              ],
            },
            { seq: 4, kind: 'poked', actor: 'bo' },
          ],
        })}
        loadAttachment={async (name) => urls[name] ?? null}
      />,
    );
    expect(screen.getByRole('link', { name: 'https://example.org/pr/1' })).toHaveAttribute(
      'target',
      '_blank',
    );
    expect(screen.queryByText('file:///etc/passwd')).toBeNull();
    expect(screen.getByText(/moved to in review/)).toBeInTheDocument();
    expect(screen.getByText(/poked/)).toBeInTheDocument();
    expect(document.querySelector('.board-event-review')).not.toBeNull();
    const image = await screen.findByAltText('Screen');
    expect(image).toHaveAttribute('src', 'blob:a');
    // Nothing of a server opens as a page of its own.
    expect(image.closest('a')).not.toHaveAttribute('target');
    expect(image.closest('a')).toHaveAttribute('download', 'Screen');
    const disguised = await screen.findByRole('link', { name: 'evil.png' });
    expect(disguised).toHaveAttribute('download', 'evil.png');
    expect(screen.queryByAltText('evil.png')).toBeNull();
    expect(screen.getByText('Screen').tagName).toBe('FIGCAPTION');
    expect(await screen.findByRole('link', { name: 'log.txt' })).toHaveAttribute(
      'download',
      'log.txt',
    );
  });
});

describe('board helpers', () => {
  it.each([
    ['attachment://a.png#Label', { name: 'a.png', label: 'Label', image: true }],
    ['attachment://a.pdf', { name: 'a.pdf', label: 'a.pdf', image: false }],
    ['attachment://x.webp#one#two', { name: 'x.webp', label: 'two', image: true }],
    ['https://x', null],
  ])('%s', (ref, expected) => expect(parseAttachmentRef(ref)).toEqual(expected));

  it('state texts', () => {
    expect(boardStateText('review', t)).toBe('Ready for review');
    expect(boardStateText('blocked', t)).toBe('Blocked');
    expect(boardStateText('odd', t)).toBe('odd');
  });

  it('five workers moving to review name three and count two more', () => {
    const rows = ['a', 'b', 'c', 'd', 'e'].map((name) => ({
      kind: 'moved',
      to: 'review',
      assignee: `${name}:x`,
    }));
    expect(summarizeBoardRows(rows, t)).toBe('a, b, c · ready for review · 2 more');
    expect(summarizeBoardRows([], t)).toBe('Checked on the team');
  });
});

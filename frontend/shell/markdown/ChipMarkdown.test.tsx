import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { ReactNode } from 'react';
import { initI18n } from '../i18n';
import {
  BoardContext,
  ChipMarkdown,
  loadMarkdownEngine,
  SafeMarkdown,
  parseTaskId,
  taskDotClass,
  type BoardContextValue,
  type ChipBoard,
} from './index';

beforeAll(async () => {
  await initI18n();
  await loadMarkdownEngine();
});

afterEach(cleanup);

const board: ChipBoard = {
  space: 'space-a',
  items: [
    { id: 12, title: 'Write the summary', state: 'in_progress' },
    { id: 7, title: 'Check figures', state: 'open', waiting: { kind: 'question' } },
    { id: 9, title: '', state: 'done' },
  ],
};

function withBoard(children: ReactNode, value: BoardContextValue = { board, sessionId: 'lead-1' }) {
  return <BoardContext.Provider value={value}>{children}</BoardContext.Provider>;
}

function heard(eventName: string) {
  const details: unknown[] = [];
  const listener = (event: Event) => details.push((event as CustomEvent).detail ?? null);
  window.addEventListener(eventName, listener);
  return { details, stop: () => window.removeEventListener(eventName, listener) };
}

describe('task ids and dots', () => {
  it.each([
    ['12', 12],
    ['1', 1],
    ['012', null],
    ['0', null],
    ['12a', null],
    ['-3', null],
    ['99999999999999999999', null],
    ['', null],
  ])('reads %j as %j', (text, expected) => {
    expect(parseTaskId(text)).toBe(expected);
  });

  it.each([
    ['open', undefined, 'board-dot idle'],
    ['in_progress', undefined, 'board-dot work'],
    ['review', undefined, 'board-dot review'],
    ['done', undefined, 'board-dot done'],
    ['blocked', undefined, 'board-dot blocked'],
    ['done', { kind: 'question' }, 'board-dot blocked'],
    ['canceled', undefined, 'board-dot idle'],
  ])('draws %s (waiting %j) as %s', (state, waiting, expected) => {
    expect(taskDotClass(state, waiting)).toBe(expected);
  });
});

describe('ChipMarkdown', () => {
  it('renders GitHub-flavoured Markdown in a block of class md', () => {
    const { container } = render(
      <ChipMarkdown text={'| a | b |\n|---|---|\n| 1 | 2 |\n\n- [x] done'} />,
    );
    expect(container.firstElementChild).toHaveClass('md');
    expect(container.querySelector('table')).not.toBeNull();
    expect(container.querySelector('input[type=checkbox]')).toBeChecked();
  });

  it('turns a task link into a chip with the item title and raises the event', async () => {
    const events = heard('zel-open-task');
    render(withBoard(<ChipMarkdown text="See [the task](task:12) now." />));
    const chip = screen.getByTestId('task-chip-12');
    expect(chip).toHaveClass('task-chip');
    expect(chip).toHaveTextContent('Write the summary');
    expect(chip).toHaveAttribute('title', 'Open task: Write the summary');
    expect(chip.querySelector('.board-dot')).toHaveClass('work');
    await userEvent.setup().click(chip);
    events.stop();
    expect(events.details).toEqual([{ id: 12, sessionId: 'lead-1', space: 'space-a' }]);
  });

  it('keeps the link text for an item without a title and shows a waiting item as blocked', () => {
    render(withBoard(<ChipMarkdown text="[first](task:9) and [second](task:7)" />));
    expect(screen.getByTestId('task-chip-9')).toHaveTextContent('first');
    expect(screen.getByTestId('task-chip-7').querySelector('.board-dot')).toHaveClass('blocked');
  });

  it.each([
    ['[lead zero](task:012)', 'lead zero'],
    ['[zero](task:0)', 'zero'],
    ['[letters](task:12a)', 'letters'],
    ['[missing](task:40)', 'missing'],
  ])('draws %s as plain text', (text, shown) => {
    const { container } = render(withBoard(<ChipMarkdown text={text} />));
    expect(screen.queryByRole('button')).toBeNull();
    expect(container.querySelector('a')).toBeNull();
    expect(container).toHaveTextContent(shown);
  });

  it.each([
    ['no board', { board: null, sessionId: 'x' }],
    ['a board without a space', { board: { items: board.items }, sessionId: 'x' }],
  ])('draws plain text with %s', (_name, value) => {
    render(withBoard(<ChipMarkdown text="[the task](task:12)" />, value));
    expect(screen.queryByRole('button')).toBeNull();
    expect(screen.getByText('the task')).toBeInTheDocument();
  });

  it('turns an artifact link into a chip with the title, the file name and the decoded path', async () => {
    const events = heard('zel-open-artifact');
    render(<ChipMarkdown text="[Quarterly summary](artifact:out%2Freports%2Fq3%20final.pdf)" />);
    const chip = screen.getByTestId('artifact-chip');
    expect(chip).toHaveClass('art-chip');
    expect(chip).toHaveAttribute('title', 'out/reports/q3 final.pdf');
    expect(chip.querySelector('b')).toHaveTextContent('Quarterly summary');
    expect(chip).toHaveTextContent('q3 final.pdf');
    expect(chip).toHaveTextContent('Open ›');
    await userEvent.setup().click(chip);
    events.stop();
    expect(events.details).toEqual([{ path: 'out/reports/q3 final.pdf' }]);
  });

  it('shows only the file name once when the link text is the file name', () => {
    render(<ChipMarkdown text={'[notes.md](artifact:C:\\work\\notes.md) [](artifact:a/b.txt)'} />);
    const [first, second] = screen.getAllByTestId('artifact-chip');
    expect(first.querySelector('b')).toHaveTextContent('notes.md');
    expect(first.querySelector('.art-chip-file')).toBeNull();
    expect(second.querySelector('b')).toHaveTextContent('b.txt');
  });

  it('uses a path that does not decode as it is', () => {
    render(<ChipMarkdown text="[odd](artifact:100%25%zz.txt)" />);
    expect(screen.getByTestId('artifact-chip')).toHaveAttribute('title', '100%25%zz.txt');
  });

  it('turns a board link into a chip that opens the board', async () => {
    const events = heard('zel-open-board');
    render(<ChipMarkdown text="[the plan](board:) and [](board:x)" />);
    const [chip, unnamed] = screen.getAllByTestId('board-chip');
    expect(chip).toHaveClass('boardlink-chip');
    expect(chip).toHaveAttribute('title', 'Open the board');
    expect(chip).toHaveTextContent('the plan');
    expect(unnamed).toHaveTextContent('Board');
    await userEvent.setup().click(chip);
    events.stop();
    expect(events.details).toEqual([null]);
  });

  it('opens an ordinary link in a new window without referrer', () => {
    render(
      <ChipMarkdown text="[docs](https://example.test/docs) and [mail](mailto:a@example.test)" />,
    );
    const link = screen.getByRole('link', { name: 'docs' });
    expect(link).toHaveAttribute('href', 'https://example.test/docs');
    expect(link).toHaveAttribute('target', '_blank');
    expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(screen.getByRole('link', { name: 'mail' })).toHaveAttribute(
      'href',
      'mailto:a@example.test',
    );
  });
});

describe('untrusted Markdown', () => {
  const renderers = [
    ['ChipMarkdown', (text: string) => <ChipMarkdown text={text} />],
    ['SafeMarkdown', (text: string) => <SafeMarkdown text={text} />],
  ] as const;

  it.each(renderers)('%s drops script and data addresses but keeps the text', (_name, draw) => {
    const { container } = render(
      draw(
        '[click](javascript:alert(1)) [data](data:text/html;base64,PHNjcmlwdD4=) [vb](vbscript:x)',
      ),
    );
    expect(container.querySelector('a[href]')).toBeNull();
    expect(container).toHaveTextContent('click data vb');
  });

  it.each(renderers)('%s shows raw HTML as text and never builds it', (_name, draw) => {
    const { container } = render(
      draw('<img src=x onerror="alert(1)"> <script>alert(2)</script> <b>bold</b>'),
    );
    expect(container.querySelector('img, script, b')).toBeNull();
    expect(container.textContent).toContain('<script>alert(2)</script>');
    expect(container.textContent).toContain('<b>bold</b>');
  });

  it.each(renderers)('%s never loads images', (_name, draw) => {
    const { container } = render(
      draw(
        '![chart](https://cdn.example.test/chart.png) ![](http://img.example.test/a.png) ' +
          '![pixel](data:image/png;base64,AAAA) ![local](./a.png) ![none]()',
      ),
    );
    expect(container.querySelector('img')).toBeNull();
    const links = screen.getAllByRole('link');
    expect(links.map((link) => [link.textContent, link.getAttribute('href')])).toEqual([
      ['chart', 'https://cdn.example.test/chart.png'],
      ['img.example.test', 'http://img.example.test/a.png'],
    ]);
    for (const link of links) expect(link).toHaveAttribute('rel', 'noopener noreferrer');
    expect(container).toHaveTextContent('pixel');
    expect(container).toHaveTextContent('local');
    expect(container).toHaveTextContent('none');
  });

  it('does not let a chip address smuggle a script address', () => {
    const clicked = vi.fn();
    window.addEventListener('zel-open-artifact', clicked);
    const { container } = render(<ChipMarkdown text="[x](artifact:javascript:alert(1))" />);
    window.removeEventListener('zel-open-artifact', clicked);
    expect(container.querySelector('a')).toBeNull();
    expect(screen.getByTestId('artifact-chip')).toHaveAttribute('title', 'javascript:alert(1)');
  });
});

describe('before the renderer is in', () => {
  it('draws the text as written, then as Markdown once the renderer has loaded', async () => {
    // A fresh copy of the Markdown modules, whose renderer is not loaded yet.
    vi.resetModules();
    const fresh = await import('./index');
    const { container } = render(<fresh.ChipMarkdown text={'Line **one**\nline two'} />);
    const block = container.firstElementChild!;
    expect(block).toHaveClass('md');
    expect(block).toHaveAttribute('data-markdown', 'plain');
    expect(block.textContent).toBe('Line **one**\nline two');
    expect(await screen.findByText('one', { selector: 'strong' })).toBeVisible();
    expect(container.firstElementChild).not.toHaveAttribute('data-markdown');
  });
});

describe('direction of Markdown blocks', () => {
  it('lets every block take the direction of its own text', () => {
    const { container } = render(<SafeMarkdown text={'1. First\n2. Second'} />);
    expect(container.firstElementChild?.getAttribute('dir')).toBe('auto');
    expect(container.querySelectorAll('ol li')).toHaveLength(2);
  });
});

describe('in-page links of agent text', () => {
  it.each(['#/approve/ABC-123', '#/settings/machines', '#fn-1'])(
    'a link to %s never changes the page address',
    async (href) => {
      window.location.hash = '#/s/s1';
      render(<ChipMarkdown text={`See [here](${href}) and note[^1].\n\n[^1]: The note.`} />);
      await userEvent.click(screen.getByRole('link', { name: 'here' }));
      expect(window.location.hash).toBe('#/s/s1');
    },
  );

  it('a footnote reference scrolls to its note and leaves the address', async () => {
    window.location.hash = '#/s/s1';
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    render(<ChipMarkdown text={'A claim[^1].\n\n[^1]: The source.'} />);
    const reference = screen.getByRole('link', { name: '1' });
    await userEvent.click(reference);
    expect(window.location.hash).toBe('#/s/s1');
    expect(scrolled).toHaveBeenCalled();
  });
});

// Attaching files in the composer: the checks on each file, the PDF limits
// and inspection of the running stand-in server, the attach menu, drops and
// pastes, and the binding menu of the session.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { RunningStandin } from '../../standin/server.js';
import { startStandinPage } from '../tests/standinFixture';
import {
  attachmentKindOf,
  maxAttachmentBytes,
  prepareAttachments,
  readAttachment,
  type AttachNotice,
} from './attachments';
import { attachAccept } from './AttachMenu';
import { shortFolderLabel } from './BindingMenu';
import { Composer, type ComposerProps } from './Composer';

const TOKEN = 'd1'.repeat(32);
let srv: RunningStandin;
const MB = 1_048_576;

const sessions = () => srv.state.sessions as Map<string, unknown>;

function settings(values: Record<string, unknown>) {
  srv.state.settings = { ...(srv.state.settings as object), ...values };
}

beforeAll(async () => {
  srv = await startStandinPage(TOKEN);
});

afterAll(async () => {
  await srv.close();
});

beforeEach(() => {
  localStorage.clear();
  settings({ pdf_max_pages: 0, pdf_max_mb: 0 });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const file = (name: string, type: string, body: BlobPart = 'x') => new File([body], name, { type });
const sized = (name: string, type: string, bytes: number) =>
  file(name, type, new Uint8Array(bytes));
const pdf = (name: string, pages: number) =>
  file(name, 'application/pdf', `%PDF-1.4\n${'<</Type /Page>>\n'.repeat(pages)}%%EOF`);
const png = (name: string, fill = 'p') => file(name, 'image/png', `\x89PNG${fill}`);

function mount(props: Partial<ComposerProps> = {}) {
  const onSend = vi.fn();
  const view = render(
    <Composer sessionId="s1" resetKey="s1" connected onSend={onSend} {...props} />,
  );
  return { onSend, ...view };
}

const input = () => screen.getByTestId('attach-input') as HTMLInputElement;
const choose = (files: File[]) => fireEvent.change(input(), { target: { files } });
const chips = () => document.querySelectorAll('.attachment-chip');

async function sendAll(onSend: ReturnType<typeof vi.fn>) {
  fireEvent.change(screen.getByRole('textbox'), { target: { value: 'see' } });
  fireEvent.keyDown(screen.getByRole('textbox'), { key: 'Enter' });
  return onSend.mock.calls.at(-1)?.[1] as { kind: string; name: string }[];
}

describe('which files can be attached', () => {
  it.each([
    ['photo.png', 'image/png', 'image'],
    ['scan.pdf', 'image/jpeg', 'image'],
    ['report.PDF', '', 'pdf'],
    ['report', 'application/pdf', 'pdf'],
    ['server.log', '', 'text'],
    ['NOTES.Md', '', 'text'],
    ['page', 'text/html', 'text'],
    ['letter.docx', 'application/vnd.openxmlformats', null],
    ['archive.zip', '', null],
  ])('%s (%s) is %s', (name, type, kind) => {
    expect(attachmentKindOf({ name, type })).toBe(kind);
  });

  it('reads text as text and the others as data URLs, with default names', async () => {
    expect(await readAttachment(file('a.log', '', 'line'))).toEqual({
      kind: 'text',
      name: 'a.log',
      mime: '',
      text: 'line',
    });
    const image = await readAttachment(file('', 'image/png', 'P'));
    expect(image).toMatchObject({ kind: 'image', name: 'image', mime: 'image/png' });
    expect(image && 'data_url' in image && image.data_url.startsWith('data:image/png')).toBe(true);
    expect(await readAttachment(sized('big.txt', 'text/plain', maxAttachmentBytes + 1))).toBeNull();
    expect(await readAttachment(file('x.docx', 'application/msword'))).toBeNull();
  });

  it('keeps a PDF whose inspection fails and reports the first unreadable one by the fallback text', async () => {
    const notices: AttachNotice[] = [];
    const kept = await prepareAttachments(
      [pdf('a.pdf', 1), pdf('b.pdf', 1)],
      {
        settings: () => Promise.reject(new Error('down')),
        inspect: vi
          .fn()
          .mockRejectedValueOnce(new Error('offline'))
          .mockResolvedValueOnce({ ok: false }),
      },
      (n) => notices.push(n),
    );
    expect(kept.map((a) => a.name)).toEqual(['a.pdf']);
    expect(notices).toEqual([
      { key: 'composer.pdf_unreadable', values: { name: 'b.pdf', error: null } },
    ]);
  });
});

describe('adding files', () => {
  it('keeps the first eight of nine images and never the same file twice', async () => {
    const { onSend } = mount();
    choose(Array.from({ length: 9 }, (_, i) => png(`shot${i}.png`)));
    await waitFor(() => expect(chips().length).toBe(8));
    expect(screen.queryByText('shot8.png')).toBeNull();
    await userEvent.click(screen.getAllByRole('button', { name: 'Remove' })[7]);
    choose([png('shot0.png'), png('shot0.png', 'q'), png('other.png')]);
    // shot0.png with the same name, kind and size counts as held.
    await waitFor(() => expect(screen.getByText('other.png')).toBeInTheDocument());
    expect(chips().length).toBe(8);
    expect(screen.getAllByText('shot0.png')).toHaveLength(1);
    const sent = await sendAll(onSend);
    expect(sent.map((a) => a.name)).toContain('other.png');
  });

  it('shows a text, image and PDF chip; an unsupported file is dropped without a word', async () => {
    mount();
    choose([file('a.md', ''), png('b.png'), pdf('c.pdf', 2), file('d.docx', '')]);
    await waitFor(() => expect(chips().length).toBe(3));
    expect(screen.getByAltText('b.png')).toHaveAttribute(
      'src',
      expect.stringMatching(/^data:image\/png/),
    );
    expect(screen.queryByText('d.docx')).toBeNull();
    expect(screen.queryByTestId('composer-notice')).toBeNull();
  });

  it('shows a file name with markup as plain text', async () => {
    mount();
    const name = '<img src=x onerror="alert(1)">.txt';
    choose([file(name, 'text/plain')]);
    expect(await screen.findByText(name)).toBeInTheDocument();
    expect(document.querySelector('img[src="x"]')).toBeNull();
  });

  it.each([
    [
      'a 12 MB PDF over the default limit',
      {},
      sized('big.pdf', 'application/pdf', 12 * MB),
      'big.pdf skipped — 12.0 MB is over your 10 MB limit (Settings → Token savings)',
    ],
    [
      'a 30-page PDF over the default page limit',
      {},
      pdf('long.pdf', 30),
      'long.pdf skipped — 30 pages is over your 20-page limit (Settings → Token savings)',
    ],
    [
      'a PDF the server cannot read',
      {},
      file('broken.pdf', 'application/pdf', 'not a pdf'),
      'broken.pdf skipped — This file is not a readable PDF.',
    ],
    [
      'a PDF over the server page limit',
      { pdf_max_pages: 3 },
      pdf('four.pdf', 4),
      'four.pdf skipped — 4 pages is over your 3-page limit (Settings → Token savings)',
    ],
  ])('%s gives a notice', async (_, values, pick, notice) => {
    settings(values);
    mount();
    choose([pick, file('kept.txt', 'text/plain')]);
    expect(await screen.findByTestId('composer-notice')).toHaveTextContent(notice);
    await waitFor(() => expect(screen.getByText('kept.txt')).toBeInTheDocument());
    expect(chips().length).toBe(1);
  });

  it('drops a 12 MB PDF without a notice when the server allows 20 MB, and keeps a PDF under the limits', async () => {
    settings({ pdf_max_mb: 20, pdf_max_pages: 50 });
    mount();
    choose([sized('big.pdf', 'application/pdf', 12 * MB), pdf('ok.pdf', 30)]);
    await waitFor(() => expect(screen.getByText('ok.pdf')).toBeInTheDocument());
    expect(screen.queryByText('big.pdf')).toBeNull();
    expect(screen.queryByTestId('composer-notice')).toBeNull();
  });

  it('lets the user dismiss a notice, and drops it by itself after 8 seconds', async () => {
    mount();
    choose([pdf('long.pdf', 30)]);
    await screen.findByTestId('composer-notice');
    await userEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByTestId('composer-notice')).toBeNull();
    vi.useFakeTimers({ shouldAdvanceTime: true });
    choose([pdf('long.pdf', 30)]);
    await screen.findByTestId('composer-notice');
    act(() => vi.advanceTimersByTime(8000));
    expect(screen.queryByTestId('composer-notice')).toBeNull();
  });

  it('takes a pasted screenshot as an image and leaves a text paste to the box', async () => {
    mount();
    const box = screen.getByRole('textbox');
    const textPaste = fireEvent.paste(box, {
      clipboardData: { files: [], types: ['text/plain'], getData: () => 'hi' },
    });
    expect(textPaste).toBe(true);
    const imagePaste = fireEvent.paste(box, {
      clipboardData: { files: [png('screenshot.png')], types: ['Files'] },
    });
    expect(imagePaste).toBe(false);
    expect(await screen.findByText('screenshot.png')).toBeInTheDocument();
  });

  it('marks the box while files are dragged over it and adds the dropped ones', async () => {
    mount();
    const area = document.querySelector('.composer-box')!;
    fireEvent.dragOver(area, { dataTransfer: { types: ['Files'], files: [] } });
    expect(area).toHaveClass('dragging');
    fireEvent.dragLeave(area, { relatedTarget: null });
    expect(area).not.toHaveClass('dragging');
    fireEvent.dragOver(area, { dataTransfer: { types: ['Files'], files: [] } });
    fireEvent.drop(area, { dataTransfer: { types: ['Files'], files: [file('notes.csv', '')] } });
    expect(area).not.toHaveClass('dragging');
    expect(await screen.findByText('notes.csv')).toBeInTheDocument();
  });
});

describe('attach menu', () => {
  it('opens the chooser with the row types and resets it after each choice', async () => {
    mount();
    const clicked = vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(() => {});
    for (const [row, accept] of [
      ['Photo or image', attachAccept.image],
      ['PDF', attachAccept.pdf],
      ['Other files', attachAccept.other],
    ] as const) {
      await userEvent.click(screen.getByRole('button', { name: 'Attach' }));
      await userEvent.click(screen.getByRole('menuitem', { name: row }));
      expect(input().accept).toBe(accept);
      expect(screen.queryByRole('menu')).toBeNull();
    }
    expect(clicked).toHaveBeenCalledTimes(3);
    clicked.mockRestore();
    expect(input().multiple).toBe(true);
    choose([file('a.txt', 'text/plain')]);
    expect(input().value).toBe('');
  });

  it.each([
    ['a full composer with a folder', { workspace: '/w' }, true],
    ['a composer without a folder', {}, false],
    ['a compact composer', { workspace: '/w', compact: true }, false],
  ])('shows the headings and the session rows in %s: %s', async (_, props, shown) => {
    mount(props);
    await userEvent.click(screen.getByRole('button', { name: 'Attach' }));
    expect(screen.queryByText('This message') !== null).toBe(shown);
    expect(screen.queryByText('This session') !== null).toBe(shown);
    expect(screen.queryByRole('menuitemcheckbox', { name: 'Board' }) !== null).toBe(shown);
  });
});

describe('binding menu', () => {
  const openBinding = async (
    kind: 'Project memory' | 'Board',
    props: Partial<ComposerProps> = {},
  ) => {
    mount({ workspace: '/w', ...props });
    await userEvent.click(screen.getByRole('button', { name: 'Attach' }));
    await userEvent.click(screen.getByRole('menuitemcheckbox', { name: kind }));
    return screen.getByTestId('binding-menu');
  };

  beforeEach(() => {
    srv.state.projects = { memory: [], board: [] };
    sessions().delete('s1');
  });

  it('shortens a long folder to its last three segments', () => {
    expect(shortFolderLabel('/home/me/work/site/app')).toBe('…/work/site/app');
    expect(shortFolderLabel('/work/site')).toBe('/work/site');
  });

  it('names the current board, binds a named one and unbinds with none', async () => {
    const menu = await openBinding('Board');
    expect(within(menu).getByRole('menuitemradio', { name: /none/ })).toHaveAttribute(
      'aria-checked',
      'true',
    );
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'Name current board…' }));
    const field = within(menu).getByPlaceholderText('Name this board…');
    expect(field).toHaveFocus();
    await userEvent.type(field, '   {Enter}');
    expect(within(menu).getByPlaceholderText('Name this board…')).toBeInTheDocument();
    await userEvent.type(field, ' Launch {Enter}');
    const row = await within(menu).findByRole('menuitemradio', { name: /Launch/ });
    await userEvent.click(row);
    await waitFor(() => expect(screen.queryByTestId('binding-menu')).toBeNull());
    const session = sessions().get('s1') as { bindings: Record<string, unknown> };
    expect(session.bindings.board).toBe('Launch');
    const again = await (async () => {
      await userEvent.click(screen.getByRole('button', { name: 'Attach' }));
      await userEvent.click(screen.getByRole('menuitemcheckbox', { name: 'Board' }));
      return screen.getByTestId('binding-menu');
    })();
    expect(await within(again).findByText('bound')).toBeInTheDocument();
  });

  it('filters from six named projects and opens the memory settings', async () => {
    srv.state.projects = {
      memory: ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta'].map((name) => ({ name })),
    };
    const onOpenMemory = vi.fn();
    const menu = await openBinding('Project memory', { onOpenMemory });
    await within(menu).findByText('alpha');
    expect(within(menu).queryByText('zeta')).toBeNull();
    await userEvent.type(within(menu).getByPlaceholderText('Filter…'), 'ZE');
    expect(within(menu).getByText('zeta')).toBeInTheDocument();
    expect(within(menu).queryByText('alpha')).toBeNull();
    await userEvent.type(within(menu).getByPlaceholderText('Filter…'), 'x');
    expect(within(menu).getByText('no matches')).toBeInTheDocument();
    await userEvent.click(within(menu).getByRole('menuitem', { name: 'View & edit…' }));
    expect(onOpenMemory).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('binding-menu')).toBeNull();
  });

  it('shows the folder the server derives, selected while nothing is bound, and closes on a click outside', async () => {
    await fetch(`http://127.0.0.1:${srv.port}/__standin/sessions`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': TOKEN, 'Content-Type': 'application/json' },
      body: JSON.stringify({
        sessions: [{ session_id: 's1', workspace: '/home/me/work/site/app' }],
      }),
    });
    const menu = await openBinding('Project memory');
    const derived = await within(menu).findByRole('menuitemradio', { name: /this folder/ });
    expect(derived).toHaveTextContent('…/work/site/app');
    expect(derived).toHaveAttribute('title', '/home/me/work/site/app');
    expect(derived).toHaveAttribute('aria-checked', 'true');
    fireEvent.mouseDown(document.body);
    expect(screen.queryByTestId('binding-menu')).toBeNull();
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

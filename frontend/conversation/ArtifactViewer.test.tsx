import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
} from '../shell/api/fetchDouble.testing';
import { ArtifactViewer, type ArtifactContent, type ArtifactEntry } from './ArtifactViewer';
import { previewCspMeta } from './artifactPreview';

// The document libraries are drawn in their own tests; here they never load.
vi.mock('./documentLibraries', () => ({
  pdfWorkerUrl: '',
  loadPdfLibrary: () => new Promise(() => {}),
  loadSheetLibrary: () => new Promise(() => {}),
}));

const goodName = 'A'.repeat(21) + '_-' + 'z9'.repeat(10);
let previewPath = `/_dazaze_preview/${goodName}`;
let previewStatus = 200;
// When set, the preview answer waits for it.
let previewGate: Promise<void> | null = null;
let http: ReturnType<typeof installFetchDouble>;
const copied: string[] = [];

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  previewPath = `/_dazaze_preview/${goodName}`;
  previewStatus = 200;
  previewGate = null;
  copied.length = 0;
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble((request) =>
    request.url.endsWith('/v1/tavrel/previews')
      ? (previewGate ?? Promise.resolve()).then(() => ({
          status: previewStatus,
          body: { path: previewPath },
        }))
      : { body: { ok: true } },
  );
  Object.defineProperty(navigator, 'clipboard', {
    configurable: true,
    value: { writeText: async (text: string) => void copied.push(text) },
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const entry = (fields: Partial<ArtifactEntry> = {}): ArtifactEntry => ({
  path: 'out/report.html',
  name: 'report.html',
  kind: 'html',
  size: 10,
  modified_at: 0,
  ...fields,
});

function show(
  content: ArtifactContent | null,
  artifact: ArtifactEntry = entry(),
  handlers: { onReload?: () => Promise<void> } = {},
) {
  const props = {
    onReload: handlers.onReload ?? vi.fn(async () => {}),
    onBack: vi.fn(),
    onOpenEntry: vi.fn(),
  };
  const view = render(
    <ArtifactViewer sessionId="s1" artifact={artifact} content={content} {...props} />,
  );
  return { ...view, ...props };
}

const previewRequests = () => http.requests.filter((r) => r.url.endsWith('/v1/tavrel/previews'));
const reveals = () =>
  http.requests.filter((r) => r.url === `${testBase}/v1/sessions/s1/artifacts/reveal`);
const frame = () => screen.getByTestId('artifact-frame') as HTMLIFrameElement;
const menuItems = () => screen.queryAllByRole('menuitem').map((item) => item.textContent);
const openMenu = () => userEvent.click(screen.getByRole('button', { name: 'More actions' }));

describe('head of the viewer', () => {
  it.each([
    [undefined, 'Results'],
    ['files', 'Files'],
  ])('origin %s names the section %s; crumb and close go back', async (origin, section) => {
    const view = show(
      null,
      entry({ origin, path: '/home/me/share', name: 'share', kind: 'folder' }),
    );
    const crumb = screen.getByRole('button', { name: section });
    expect(crumb).toHaveAttribute('title', `Back to ${section}`);
    expect(screen.getByText('share')).toBeInTheDocument();
    expect(screen.getByText('/home/me/share')).toBeInTheDocument();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await userEvent.click(crumb);
    const close = screen.getByRole('button', { name: 'Close the viewer' });
    expect(close).toHaveAttribute('title', 'Close');
    await userEvent.click(close);
    expect(view.onBack).toHaveBeenCalledTimes(2);
  });

  it.each([
    [
      'a page',
      { kind: 'html', content: '<p>x</p>' },
      ['Copy contents', 'Copy path', 'Open in browser', 'Reveal in Finder'],
    ],
    [
      'a PDF',
      { kind: 'pdf', data_url: 'data:application/pdf;base64,' },
      ['Copy path', 'Open in default app', 'Reveal in Finder'],
    ],
    [
      'a spreadsheet',
      { kind: 'sheet', data_url: 'data:x;base64,' },
      ['Copy path', 'Open in default app', 'Reveal in Finder'],
    ],
    [
      'a text',
      { kind: 'text', content: 'hello' },
      ['Copy contents', 'Copy path', 'Reveal in Finder'],
    ],
    [
      'a read error',
      { kind: 'text', content: 'x', error: 'Permission denied' },
      ['Copy path', 'Reveal in Finder'],
    ],
  ])('the actions of %s', async (_name, content, items) => {
    show(content as ArtifactContent);
    await openMenu();
    expect(menuItems()).toEqual(items);
  });

  it('copies, opens and reveals, closing the menu first', async () => {
    show({ kind: 'html', content: '<p>page</p>' }, entry({ abs_path: '/work/out/report.html' }));
    await openMenu();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Copy contents' }));
    expect(screen.queryByRole('menu')).toBeNull();
    await openMenu();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Copy path' }));
    await openMenu();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Open in browser' }));
    await openMenu();
    await userEvent.click(screen.getByRole('menuitem', { name: 'Reveal in Finder' }));
    expect(copied).toEqual(['<p>page</p>', '/work/out/report.html']);
    await waitFor(() => expect(reveals()).toHaveLength(2));
    expect(reveals().map((r) => r.body)).toEqual([
      { path: 'out/report.html', mode: 'open' },
      { path: 'out/report.html', mode: 'reveal' },
    ]);
  });

  it('closes the menu on a press outside it', async () => {
    show({ kind: 'text', content: 'x' });
    await openMenu();
    expect(screen.getByRole('menu')).toBeInTheDocument();
    await userEvent.click(screen.getByText('out/report.html'));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('page preview', () => {
  it('loads the preview address in a frame without scripts', async () => {
    show({ kind: 'html', content: '<h1>Report</h1>' });
    // No frame is drawn before the address is known, so it never moves.
    expect(screen.queryByTestId('artifact-frame')).toBeNull();
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    await waitFor(() => expect(frame()).toHaveAttribute('src', `${testBase}${previewPath}`));
    expect(frame()).toHaveAttribute('sandbox', '');
    expect(frame()).toHaveAttribute('referrerpolicy', 'no-referrer');
    expect(previewRequests().map((r) => r.body)).toEqual([{ html: '<h1>Report</h1>' }]);
  });

  it.each([
    ['a 42-character name', () => (previewPath = `/_dazaze_preview/${goodName.slice(1)}`)],
    ['another folder', () => (previewPath = `/other/${goodName}`)],
    ['a failed answer', () => (previewStatus = 500)],
  ])('with %s the page stays inline under the policy', async (_name, arrange) => {
    arrange();
    const page =
      '<script src="https://cdn.example/x.js"></script><img src="https://example/y.png">';
    show({ kind: 'html', content: page });
    await waitFor(() => expect(previewRequests()).toHaveLength(1));
    // Let the refused answer arrive; the frame keeps its inline document.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(frame()).not.toHaveAttribute('src');
    expect(frame().getAttribute('srcdoc')).toBe(previewCspMeta + page);
    expect(frame()).toHaveAttribute('sandbox', '');
  });

  it('shows the page inline when no address comes in time, and a late one does not move it', async () => {
    let release = () => {};
    previewGate = new Promise<void>((resolve) => (release = resolve));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    try {
      show({ kind: 'html', content: '<p>slow</p>' });
      await act(async () => vi.advanceTimersByTime(2900));
      expect(screen.queryByTestId('artifact-frame')).toBeNull();
      await act(async () => vi.advanceTimersByTime(100));
      expect(frame().getAttribute('srcdoc')).toBe(previewCspMeta + '<p>slow</p>');
      release();
      await act(async () => {
        for (let i = 0; i < 10; i++) await Promise.resolve();
      });
      expect(previewRequests()).toHaveLength(1);
      expect(frame()).not.toHaveAttribute('src');
    } finally {
      vi.useRealTimers();
    }
  });

  it('reloads: waits for the read, then makes a fresh frame and preview', async () => {
    let finishRead = () => {};
    const onReload = vi.fn(() => new Promise<void>((resolve) => (finishRead = resolve)));
    show({ kind: 'html', content: '<p>v1</p>' }, entry(), { onReload });
    await waitFor(() => expect(frame()).toHaveAttribute('src'));
    const first = frame();
    await userEvent.click(screen.getByRole('button', { name: 'Reload preview' }));
    expect(screen.getByRole('button', { name: 'Reload preview' })).toHaveAttribute(
      'title',
      'Reload',
    );
    expect(onReload).toHaveBeenCalledTimes(1);
    expect(previewRequests()).toHaveLength(1);
    finishRead();
    await waitFor(() => expect(previewRequests()).toHaveLength(2));
    await waitFor(() => expect(frame()).toHaveAttribute('src'));
    expect(frame()).not.toBe(first);
  });

  it('asks for no preview of a page that could not be read', () => {
    show({ kind: 'html', error: 'Too large.' });
    expect(screen.getByText('Too large.')).toHaveClass('artifact-error');
    expect(screen.queryByRole('button', { name: 'Reload preview' })).toBeNull();
    expect(previewRequests()).toHaveLength(0);
  });
});

describe('body by kind', () => {
  it('lists a folder and opens its entries under its path', async () => {
    const view = show(
      {
        kind: 'folder',
        entries: [
          { name: 'docs', dir: true, size: 0 },
          { name: 'a.csv', dir: false, size: 2048 },
        ],
      },
      entry({ path: 'out/', name: 'out', kind: 'folder' }),
    );
    expect(screen.getByText('2.0 KB')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'docs' }));
    await userEvent.click(screen.getByRole('button', { name: /a\.csv/ }));
    expect(view.onOpenEntry.mock.calls).toEqual([['out/docs'], ['out/a.csv']]);
  });

  it('names an empty folder', () => {
    show({ kind: 'folder', entries: [] }, entry({ path: 'out', kind: 'folder' }));
    expect(screen.getByText('This folder is empty.')).toBeInTheDocument();
  });

  it.each([
    ['deck.PPTX', "This PowerPoint file can't be previewed here."],
    ['letter.docx', "This Word file can't be previewed here."],
  ])('an office file %s asks to be opened elsewhere', async (name, text) => {
    show({ kind: 'dazaze' }, entry({ path: `out/${name}`, name, kind: 'dazaze' }));
    expect(screen.getByText(text)).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Open in default app' }));
    await waitFor(() =>
      expect(reveals().map((r) => r.body)).toEqual([{ path: `out/${name}`, mode: 'open' }]),
    );
  });

  it.each([
    ['data:image/png;base64,iVBORw0KGgo=', true],
    ['https://example.test/pic.png', false],
  ])('an image from %s is drawn: %s', (url, drawn) => {
    const { container } = show({ kind: 'image', data_url: url }, entry({ name: 'pic.png' }));
    expect(container.querySelector('img')?.getAttribute('src') ?? null).toBe(drawn ? url : null);
  });

  it('shows a text of another kind as it is', () => {
    const { container } = show({ kind: 'code', content: 'let a = "<b>";\n' });
    expect(container.querySelector('pre')?.textContent).toBe('let a = "<b>";\n');
    expect(container.querySelector('b')).toBeNull();
  });

  it('shows Markdown through the chip renderer', async () => {
    show({ kind: 'markdown', content: 'Hello **world**' });
    expect(await screen.findByText(/world/)).toBeInTheDocument();
  });

  it('shows a CSV text as a table', () => {
    show({ kind: 'csv', content: 'a,b\n1,2' });
    expect(screen.getAllByRole('columnheader').map((c) => c.textContent)).toEqual(['a', 'b']);
  });
});

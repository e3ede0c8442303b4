import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, renderHook, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
} from '../shell/api/fetchDouble.testing';
import { artifactKind } from './artifactPreview';
import { RightRail } from './RightRail';
import { useArtifactContent } from './useArtifactContent';

vi.mock('./documentLibraries', () => ({
  pdfWorkerUrl: '',
  loadPdfLibrary: () => new Promise(() => {}),
  loadSheetLibrary: () => new Promise(() => {}),
}));

type Answer = { status?: number; body?: unknown };
let answers: Record<string, () => Answer | Promise<Answer>>;
let http: ReturnType<typeof installFetchDouble>;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  answers = {};
  http = installFetchDouble((request) => {
    const url = new URL(request.url);
    const key = `${url.pathname}${url.searchParams.get('path') ? `?${url.searchParams.get('path')}` : ''}`;
    return answers[key]?.() ?? { body: {} };
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const reads = () => http.requests.filter((r) => r.url.includes('/artifacts/read'));

describe('artifactKind', () => {
  it.each([
    ['a/pic.PNG', 'image'],
    ['x.jpeg', 'image'],
    ['page.htm', 'html'],
    ['notes.md', 'markdown'],
    ['t.csv', 'csv'],
    ['doc.pdf', 'pdf'],
    ['main.tsx', 'code'],
    ['data.json', 'code'],
    ['book.xlsx', 'text'],
    ['README', 'text'],
    ['odd.constructor', 'text'],
  ])('%s is %s', (path, kind) => {
    expect(artifactKind(path)).toBe(kind);
  });
});

describe('useArtifactContent', () => {
  it('drops an answer for a path that is no longer open', async () => {
    let finishOld: (a: Answer) => void = () => {};
    answers['/v1/sessions/s1/artifacts/read?old.txt'] = () =>
      new Promise<Answer>((resolve) => (finishOld = resolve));
    answers['/v1/sessions/s1/artifacts/read?new.txt'] = () => ({
      body: { kind: 'text', content: 'new' },
    });
    const { result, rerender } = renderHook(({ path }) => useArtifactContent('s1', path), {
      initialProps: { path: 'old.txt' as string | null },
    });
    await waitFor(() => expect(reads()).toHaveLength(1));
    rerender({ path: 'new.txt' });
    await waitFor(() => expect(result.current.content).toEqual({ kind: 'text', content: 'new' }));
    await act(async () => finishOld({ body: { kind: 'text', content: 'old' } }));
    expect(result.current.content).toEqual({ kind: 'text', content: 'new' });
    rerender({ path: null });
    expect(result.current.content).toBeNull();
  });

  it('turns a failed read into an error the viewer shows', async () => {
    http.fetchDouble.mockRejectedValueOnce(new TypeError('Failed to fetch'));
    const { result } = renderHook(() => useArtifactContent('s1', 'a.txt'));
    await waitFor(() => expect(result.current.content?.error).toBeTruthy());
  });
});

describe('the rail opens the viewer', () => {
  const railProps = { active: true, refreshKey: 0, todo: [], running: false };

  it('for a listed result, and goes back to the list', async () => {
    answers['/v1/sessions/s1/artifacts'] = () => ({
      body: { artifacts: [{ path: 'out/a.md', name: 'a.md', kind: 'markdown', size: 3 }] },
    });
    answers['/v1/sessions/s1/artifacts/read?out/a.md'] = () => ({
      body: { kind: 'markdown', content: 'Hello from a' },
    });
    render(<RightRail sessionId="s1" {...railProps} />);
    await userEvent.click(await screen.findByRole('button', { name: 'a.md' }));
    expect(await screen.findByText('Hello from a')).toBeInTheDocument();
    expect(screen.getByTestId('right-rail')).toHaveClass('artifact-mode');
    await userEvent.click(screen.getByRole('button', { name: 'Close the viewer' }));
    expect(screen.getByRole('button', { name: 'a.md' })).toBeInTheDocument();
  });

  it('for a link in a message, and folder rows open their entries', async () => {
    answers['/v1/sessions/s1/artifacts/read?out/'] = () => ({
      body: { kind: 'folder', entries: [{ name: 'b.txt', dir: false, size: 4 }] },
    });
    answers['/v1/sessions/s1/artifacts/read?out/b.txt'] = () => ({
      body: { kind: 'text', content: 'bee' },
    });
    render(<RightRail sessionId="s1" {...railProps} />);
    act(() => {
      window.dispatchEvent(new CustomEvent('zel-open-artifact', { detail: { path: 'out/' } }));
    });
    await userEvent.click(await screen.findByRole('button', { name: /b\.txt/ }));
    expect(await screen.findByText('bee')).toBeInTheDocument();
    expect(screen.getByText('out/b.txt')).toBeInTheDocument();
  });
});

import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';

// The PDF library draws on canvases, which this test environment lacks; a
// double of it answers pages of 320 × 480 points, and each page's drawing
// waits until the test lets it finish.
const library = vi.hoisted(() => ({
  getDocument: vi.fn(),
  destroyed: 0,
  pending: [] as Array<() => void>,
  failOpen: null as Error | null,
}));

vi.mock('./documentLibraries', () => ({
  pdfWorkerUrl: '/assets/pdf.worker.min.mjs',
  loadSheetLibrary: vi.fn(),
  loadPdfLibrary: vi.fn(async () => ({ getDocument: library.getDocument })),
}));

import { PdfView } from './DocumentViews';

function fakeDocument(pages: number) {
  return {
    numPages: pages,
    getPage: async () => ({
      getViewport: ({ scale }: { scale: number }) => ({ width: 320 * scale, height: 480 * scale }),
      render: () => ({ promise: new Promise<void>((resolve) => library.pending.push(resolve)) }),
    }),
  };
}

const pdfUrl = (text: string) => `data:application/pdf;base64,${btoa(text)}`;

async function finishDrawing(count: number) {
  for (let i = 0; i < count; i++) {
    await waitFor(() => expect(library.pending.length).toBeGreaterThan(0));
    library.pending.shift()!();
  }
}

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  library.pending = [];
  library.destroyed = 0;
  library.failOpen = null;
  library.getDocument.mockReset();
  library.getDocument.mockImplementation(() => ({
    promise: library.failOpen ? Promise.reject(library.failOpen) : Promise.resolve(fakeDocument(2)),
    destroy: () => {
      library.destroyed += 1;
    },
  }));
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(
    {} as CanvasRenderingContext2D,
  );
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('PdfView', () => {
  it('draws every page in order at the width of the view, scripts off', async () => {
    render(<PdfView dataUrl={pdfUrl('%PDF-1.4 two pages')} />);
    expect(screen.getByText('Rendering PDF…')).toBeInTheDocument();
    await finishDrawing(2);
    await waitFor(() => expect(screen.queryByText('Rendering PDF…')).toBeNull());
    const options = library.getDocument.mock.calls[0][0];
    expect(options.isEvalSupported).toBe(false);
    expect(new TextDecoder().decode(options.data)).toBe('%PDF-1.4 two pages');
    const canvases = [...screen.getByTestId('pdf-pages').querySelectorAll('canvas')];
    expect(canvases.map((c) => [c.className, c.width, c.height])).toEqual([
      ['artifact-pdf-page', 640, 960],
      ['artifact-pdf-page', 640, 960],
    ]);
  });

  it('shows why a file could not be drawn', async () => {
    library.failOpen = new Error('Invalid PDF structure.');
    render(<PdfView dataUrl={pdfUrl('not a pdf')} />);
    expect(
      await screen.findByText('Could not render PDF: Invalid PDF structure.'),
    ).toBeInTheDocument();
    expect(screen.queryByText('Rendering PDF…')).toBeNull();
  });

  it('stops drawing the old file when a new one comes', async () => {
    const { rerender } = render(<PdfView dataUrl={pdfUrl('first')} />);
    await waitFor(() => expect(library.pending.length).toBe(1));
    rerender(<PdfView dataUrl={pdfUrl('second')} />);
    expect(library.destroyed).toBe(1);
    // The first file's page finishes after the change and is not appended.
    library.pending.shift()!();
    await finishDrawing(2);
    await waitFor(() => expect(screen.queryByText('Rendering PDF…')).toBeNull());
    expect(screen.getByTestId('pdf-pages').querySelectorAll('canvas')).toHaveLength(2);
    expect(new TextDecoder().decode(library.getDocument.mock.calls[1][0].data)).toBe('second');
  });
});

// The PDF and spreadsheet libraries are large and rarely needed, so each is a
// chunk of its own, fetched the first time such a file is shown. A failed
// fetch is not remembered: the next attempt loads the library again.
import pdfWorkerUrl from 'pdfjs-dist/build/pdf.worker.min.mjs?url';

export { pdfWorkerUrl };

export type PdfLibrary = typeof import('pdfjs-dist');
export type SheetLibrary = typeof import('@e965/xlsx');

// The worker script is an asset of the page's own build (beside the page's
// script), so it comes from the page's origin as the policy requires.
export async function loadPdfLibrary(): Promise<PdfLibrary> {
  const pdfjs = await import('pdfjs-dist');
  pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;
  return pdfjs;
}

export async function loadSheetLibrary(): Promise<SheetLibrary> {
  return import('@e965/xlsx');
}

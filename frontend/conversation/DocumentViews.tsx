// The document previews of the artifact viewer: tables, CSV and TSV texts,
// spreadsheets and PDF files. Every cell and every message is shown as text;
// nothing a document holds becomes markup, runs or loads anything.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { base64Part, maxTableColumns, maxTableRows, parseDelimited } from './artifactPreview';
import { loadPdfLibrary, loadSheetLibrary } from './documentLibraries';

function cellText(cell: unknown): string {
  if (cell === null || cell === undefined) return '';
  return String(cell);
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return String(error);
}

// `total`: the data rows of the whole table when `rows` holds only its
// first ones (a large sheet is read only as far as it is shown);
// `totalColumns` likewise for its columns.
export function TableView({
  rows,
  total,
  totalColumns,
}: {
  rows: readonly (readonly unknown[])[];
  total?: number;
  totalColumns?: number;
}) {
  const { t } = useTranslation();
  const header = rows[0] ?? [];
  const rest = rows.slice(1);
  const dataRows = Math.max(rest.length, total ?? 0);
  const shown = rest.slice(0, maxTableRows);
  const width = shown.reduce((widest, row) => Math.max(widest, row.length), header.length);
  const allColumns = Math.max(width, totalColumns ?? 0);
  const columns = Array.from({ length: Math.min(width, maxTableColumns) }, (_, index) => index);
  return (
    <div className="artifact-table-wrap">
      <table className="artifact-table">
        <thead>
          <tr>
            {columns.map((index) => (
              <th key={index}>{cellText(header[index])}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {shown.map((row, rowIndex) => (
            <tr key={rowIndex}>
              {columns.map((index) => (
                <td key={index}>{cellText(row[index])}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
      {dataRows > maxTableRows && (
        <p className="artifact-note" data-testid="table-truncated">
          {t('rail.table_truncated', { max: maxTableRows, total: dataRows })}
        </p>
      )}
      {allColumns > maxTableColumns && (
        <p className="artifact-note" data-testid="table-columns-truncated">
          {t('rail.table_columns_truncated', { max: maxTableColumns, total: allColumns })}
        </p>
      )}
    </div>
  );
}

export function CsvView({ text }: { text: string }) {
  const { t } = useTranslation();
  const rows = parseDelimited(text);
  if (rows.length === 0) return <p className="artifact-note">{t('rail.empty_file')}</p>;
  return <TableView rows={rows} />;
}

// `total`: the data rows of the whole sheet, when only its first rows were read.
type Sheet = { name: string; rows: string[][]; total?: number; totalColumns?: number };

export function SpreadsheetView({ dataUrl }: { dataUrl: string }) {
  const { t } = useTranslation();
  const [sheets, setSheets] = useState<Sheet[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [selected, setSelected] = useState(0);
  useEffect(() => {
    let cancelled = false;
    setSheets(null);
    setError(null);
    setSelected(0);
    loadSheetLibrary()
      .then((xlsx) => {
        // Formulas are neither kept nor evaluated, and no cell is turned into
        // HTML: the workbook is read for its shown values only.
        // Only the rows a table shows are read (the header and 500 more), so
        // a sheet of a million rows costs what one of 500 does; the sheet's
        // full range still tells how many rows it has.
        const book = xlsx.read(base64Part(dataUrl), {
          type: 'base64',
          cellFormula: false,
          cellHTML: false,
          sheetRows: maxTableRows + 1,
        });
        return book.SheetNames.map((name) => {
          const sheet = book.Sheets[name];
          // Only the columns a table shows are read as well.
          const used = typeof sheet['!ref'] === 'string' ? sheet['!ref'] : null;
          let range: ReturnType<typeof xlsx.utils.decode_range> | undefined;
          let totalColumns: number | undefined;
          if (used) {
            range = xlsx.utils.decode_range(used);
            totalColumns = range.e.c - range.s.c + 1;
            range.e.c = Math.min(range.e.c, range.s.c + maxTableColumns - 1);
          }
          const rows = xlsx.utils
            .sheet_to_json<unknown[]>(sheet, { header: 1, defval: '', raw: false, range })
            .map((row) => row.map(cellText));
          const full = sheet['!fullref'];
          let total: number | undefined;
          if (typeof full === 'string' && full !== sheet['!ref']) {
            const range = xlsx.utils.decode_range(full);
            total = range.e.r - range.s.r;
          }
          return { name, rows, total, totalColumns };
        });
      })
      .then(
        (read) => !cancelled && setSheets(read),
        (failure) => !cancelled && setError(messageOf(failure)),
      );
    return () => {
      cancelled = true;
    };
  }, [dataUrl]);
  if (error !== null) return <p className="artifact-error">{t('rail.sheet_error', { error })}</p>;
  if (sheets === null) return <p className="artifact-note">{t('rail.sheet_parsing')}</p>;
  const sheet = sheets[selected] ?? sheets[0];
  return (
    <div className="artifact-sheet">
      {sheets.length > 1 && (
        <div className="artifact-sheet-tabs" role="tablist">
          {sheets.map((entry, index) => (
            <button
              key={index}
              type="button"
              role="tab"
              aria-selected={index === selected}
              className={index === selected ? 'active' : undefined}
              onClick={() => setSelected(index)}
            >
              {entry.name}
            </button>
          ))}
        </div>
      )}
      {!sheet || sheet.rows.length === 0 ? (
        <p className="artifact-note">{t('rail.sheet_empty')}</p>
      ) : (
        <TableView rows={sheet.rows} total={sheet.total} totalColumns={sheet.totalColumns} />
      )}
    </div>
  );
}

function base64Bytes(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// The element that scrolls `node`, or the window's view when none does.
function scrollParentOf(node: HTMLElement): HTMLElement | null {
  for (let el = node.parentElement; el; el = el.parentElement) {
    const { overflowY } = getComputedStyle(el);
    if (overflowY === 'auto' || overflowY === 'scroll') return el;
  }
  return null;
}

// Pages drawn at most at one time, whatever the page count: the pages near
// the view are drawn and the far ones are released, so a long document
// holds a few canvases rather than one per page.
export const maxDrawnPdfPages = 8;
// How far beyond the view, in view heights, a page still counts as near.
const pdfNearMargin = '150% 0px';

export function PdfView({ dataUrl }: { dataUrl: string }) {
  const { t } = useTranslation();
  const container = useRef<HTMLDivElement>(null);
  const [rendering, setRendering] = useState(true);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let cancelled = false;
    let destroy: (() => void) | null = null;
    let observer: IntersectionObserver | null = null;
    setError(null);
    setRendering(true);
    const draw = async () => {
      const bytes = base64Bytes(base64Part(dataUrl));
      const pdfjs = await loadPdfLibrary();
      if (cancelled) return;
      // Scripts inside a PDF are never evaluated, and no font or character
      // map is fetched from anywhere: the bytes are all there is.
      const task = pdfjs.getDocument({
        data: bytes,
        isEvalSupported: false,
        enableXfa: false,
      });
      destroy = () => void task.destroy();
      const pdf = await task.promise;
      const box = container.current;
      if (cancelled || !box) return;
      box.replaceChildren();
      const target = box.clientWidth || 640;
      const ratio = window.devicePixelRatio || 1;

      // One slot per page, as high as the page will be, so the scroll bar
      // and the place of every page are right before any page is drawn.
      // Slots start at the first page's height and take their own page's
      // when it is drawn.
      const first = (await pdf.getPage(1)).getViewport({ scale: 1 });
      if (cancelled) return;
      const slotHeight = (first.height / first.width) * target;
      const slots: HTMLDivElement[] = [];
      for (let number = 1; number <= pdf.numPages; number++) {
        const slot = document.createElement('div');
        slot.className = 'artifact-pdf-slot';
        slot.dataset.page = String(number);
        slot.style.minHeight = `${slotHeight}px`;
        slots.push(slot);
      }
      box.append(...slots);

      const near = new Set<number>();
      const drawn = new Map<number, HTMLCanvasElement>();
      const release = (number: number) => {
        const canvas = drawn.get(number);
        if (!canvas) return;
        drawn.delete(number);
        // A canvas of no size gives its pixels back at once.
        canvas.width = 0;
        canvas.height = 0;
        canvas.remove();
      };
      const drawPage = async (number: number) => {
        const page = await pdf.getPage(number);
        if (cancelled) return;
        const base = page.getViewport({ scale: 1 });
        const viewport = page.getViewport({ scale: (target / base.width) * ratio });
        const canvas = document.createElement('canvas');
        canvas.className = 'artifact-pdf-page';
        canvas.width = Math.floor(viewport.width);
        canvas.height = Math.floor(viewport.height);
        const context = canvas.getContext('2d');
        if (!context) throw new Error('no drawing context');
        await page.render({ canvasContext: context, viewport }).promise;
        (page as { cleanup?: () => void }).cleanup?.();
        if (cancelled) return;
        const slot = slots[number - 1];
        slot.style.minHeight = `${(base.height / base.width) * target}px`;
        slot.replaceChildren(canvas);
        drawn.set(number, canvas);
      };
      // Draws the near pages one after the other, nearest first, and
      // releases the ones that are no longer near.
      let pumping: Promise<void> | null = null;
      const pump = () => {
        if (pumping) return pumping;
        pumping = (async () => {
          for (;;) {
            if (cancelled) return;
            for (const number of [...drawn.keys()]) if (!near.has(number)) release(number);
            const next = [...near].sort((a, b) => a - b).find((n) => !drawn.has(n));
            if (next === undefined) return;
            while (drawn.size >= maxDrawnPdfPages) {
              const farthest = [...drawn.keys()].sort(
                (a, b) => Math.abs(b - next) - Math.abs(a - next),
              )[0];
              release(farthest);
            }
            await drawPage(next);
          }
        })().finally(() => {
          pumping = null;
        });
        return pumping;
      };

      if (typeof IntersectionObserver === 'undefined') {
        // Without a way to tell what is near the view, every page is drawn.
        for (let number = 1; number <= pdf.numPages; number++) near.add(number);
        await pump();
        return;
      }
      let firstPass: (() => void) | null = null;
      const firstDrawn = new Promise<void>((resolve) => (firstPass = resolve));
      observer = new IntersectionObserver(
        (entries) => {
          for (const entry of entries) {
            const number = Number((entry.target as HTMLElement).dataset.page);
            if (entry.isIntersecting) near.add(number);
            else near.delete(number);
          }
          void pump().then(
            () => firstPass?.(),
            (failure) => {
              if (cancelled) return;
              setError(messageOf(failure));
              firstPass?.();
            },
          );
        },
        { root: scrollParentOf(box), rootMargin: pdfNearMargin },
      );
      for (const slot of slots) observer.observe(slot);
      await firstDrawn;
    };
    draw().then(
      () => !cancelled && setRendering(false),
      (failure) => {
        if (cancelled) return;
        setRendering(false);
        setError(messageOf(failure));
      },
    );
    return () => {
      cancelled = true;
      observer?.disconnect();
      destroy?.();
    };
  }, [dataUrl]);
  return (
    <div className="artifact-pdf">
      {rendering && <p className="artifact-note">{t('rail.pdf_rendering')}</p>}
      {error !== null && <p className="artifact-error">{t('rail.pdf_error', { error })}</p>}
      <div ref={container} className="artifact-pdf-pages" data-testid="pdf-pages" />
    </div>
  );
}

import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import * as XLSX from '@e965/xlsx';
import { initI18n } from '../shell/i18n';
import { CsvView, SpreadsheetView, TableView } from './DocumentViews';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

afterEach(cleanup);

// Role queries walk the accessibility tree once per element, which costs
// seconds over 500 rows; the body's rows and cells are read from the table.
const bodyRows = () =>
  Array.from(screen.getByRole('table').querySelectorAll('tbody > tr'), (row) =>
    Array.from(row.querySelectorAll('td'), (cell) => cell.textContent),
  );

function workbookUrl(sheets: Record<string, unknown[][]>): string {
  const book = XLSX.utils.book_new();
  for (const [name, rows] of Object.entries(sheets))
    XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), name);
  const base64 = XLSX.write(book, { type: 'base64', bookType: 'xlsx' });
  return `data:application/vnd.openxmlformats-officedocument.spreadsheetml.sheet;base64,${base64}`;
}

describe('TableView and CsvView', () => {
  it('takes the first row as header and fills missing cells', () => {
    render(<TableView rows={[['a', 'b', 'c'], ['1'], ['2', '3', '4']]} />);
    expect(screen.getAllByRole('columnheader').map((c) => c.textContent)).toEqual(['a', 'b', 'c']);
    expect(bodyRows()).toEqual([
      ['1', '', ''],
      ['2', '3', '4'],
    ]);
    expect(screen.queryByTestId('table-truncated')).toBeNull();
  });

  it('shows 500 of 600 data rows with a note', () => {
    const lines = ['n,square', ...Array.from({ length: 600 }, (_, i) => `${i},${i * i}`)];
    render(<CsvView text={lines.join('\n')} />);
    expect(bodyRows()).toHaveLength(500);
    expect(bodyRows()[499]).toEqual(['499', String(499 * 499)]);
    expect(screen.getByTestId('table-truncated')).toHaveTextContent(
      'Showing first 500 of 600 rows.',
    );
  });

  it.each([
    // A row as wide as the header, or one row wider than the rest.
    [100, 100, null],
    [101, 100, 'Showing first 100 of 101 columns.'],
    [5000, 100, 'Showing first 100 of 5000 columns.'],
  ])('a CSV of %i columns shows %i with the right note', (count, shown, note) => {
    const wide = Array.from({ length: count }, (_, i) => `c${i}`).join(',');
    render(<CsvView text={`${wide}\n${wide}\n1,2`} />);
    const heads = screen.getAllByRole('columnheader');
    expect(heads).toHaveLength(shown);
    expect(heads[shown - 1]).toHaveTextContent(`c${shown - 1}`);
    expect(bodyRows().map((row) => row.length)).toEqual([shown, shown]);
    if (note) expect(screen.getByTestId('table-columns-truncated')).toHaveTextContent(note);
    else expect(screen.queryByTestId('table-columns-truncated')).toBeNull();
  });

  it('shows cells as text, never as markup', () => {
    const { container } = render(<CsvView text={'h\n<img src=x onerror=alert(1)>'} />);
    expect(container.querySelector('img')).toBeNull();
    expect(bodyRows()).toEqual([['<img src=x onerror=alert(1)>']]);
  });

  it('names an empty file', () => {
    render(<CsvView text={'\n,\n'} />);
    expect(screen.getByText('Empty file.')).toBeInTheDocument();
  });
});

describe('SpreadsheetView', () => {
  it('reads every sheet and switches between them by tab', async () => {
    const url = workbookUrl({
      Budget: [
        ['Item', 'Cost'],
        ['Paper', 12],
        ['Ink', null, 'late'],
      ],
      Blank: [],
    });
    render(<SpreadsheetView dataUrl={url} />);
    expect(screen.getByText('Parsing spreadsheet…')).toBeInTheDocument();
    const tabs = await screen.findAllByRole('tab');
    expect(tabs.map((tab) => tab.textContent)).toEqual(['Budget', 'Blank']);
    expect(tabs[0]).toHaveAttribute('aria-selected', 'true');
    expect(screen.getAllByRole('columnheader').map((c) => c.textContent)).toEqual([
      'Item',
      'Cost',
      '',
    ]);
    expect(bodyRows()).toEqual([
      ['Paper', '12', ''],
      ['Ink', '', 'late'],
    ]);
    await userEvent.click(tabs[1]);
    expect(screen.getByText('Empty sheet.')).toBeInTheDocument();
  });

  it('shows no tabs for a single sheet', async () => {
    render(<SpreadsheetView dataUrl={workbookUrl({ Only: [['x'], ['y']] })} />);
    expect(await screen.findByRole('columnheader')).toHaveTextContent('x');
    expect(screen.queryByRole('tab')).toBeNull();
  });

  it.each([
    // Read only as far as shown, the sheet still tells its full length.
    [2000, 500, 'Showing first 500 of 2000 rows.'],
    [500, 500, null],
    [501, 500, 'Showing first 500 of 501 rows.'],
  ])('a sheet of %i data rows shows %i with the right note', async (count, shown, note) => {
    const rows = [['n', 'square'], ...Array.from({ length: count }, (_, i) => [i, i * i])];
    render(<SpreadsheetView dataUrl={workbookUrl({ Numbers: rows })} />);
    await screen.findByRole('columnheader', { name: 'n' });
    expect(bodyRows()).toHaveLength(shown);
    expect(bodyRows()[shown - 1]).toEqual([String(shown - 1), String((shown - 1) ** 2)]);
    if (note) expect(screen.getByTestId('table-truncated')).toHaveTextContent(note);
    else expect(screen.queryByTestId('table-truncated')).toBeNull();
  });

  it('reads a sheet of 3,000 columns only as far as it shows, and says how wide it is', async () => {
    const header = Array.from({ length: 3000 }, (_, i) => `h${i}`);
    render(<SpreadsheetView dataUrl={workbookUrl({ Wide: [header, header.map((_, i) => i)] })} />);
    await screen.findByRole('columnheader', { name: 'h0' });
    expect(screen.getAllByRole('columnheader')).toHaveLength(100);
    expect(bodyRows()[0]).toHaveLength(100);
    expect(bodyRows()[0][99]).toBe('99');
    expect(screen.getByTestId('table-columns-truncated')).toHaveTextContent(
      'Showing first 100 of 3000 columns.',
    );
  });

  it('shows the failure of a broken workbook', async () => {
    // A zip signature followed by nothing a workbook holds.
    const broken = btoa('PK\x03\x04' + '\x00'.repeat(40));
    render(<SpreadsheetView dataUrl={`data:application/octet-stream;base64,${broken}`} />);
    expect(
      await screen.findByText('Could not parse spreadsheet: Unsupported ZIP file'),
    ).toBeInTheDocument();
  });
});

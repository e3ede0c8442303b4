// The performance cards and the scratch folder card against a recorded
// server: what they show for a settings record and what each change saves.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { installNativeDouble, removeNativeDouble } from '../shell/bridge/nativeDouble.testing';
import { initI18n, setLanguage } from '../shell/i18n';
import {
  CompactionSettingsCard,
  ComposerSettingsCard,
  PdfSettingsCard,
  modelChoiceLabel,
  typedNumber,
} from './ContextSettings';
import { ScratchFolderCard } from './ScratchFolderCard';

let record: Record<string, unknown> | null = {};
let scratchReply: unknown = { ok: true };
let http: ReturnType<typeof installFetchDouble>;

const studio = { id: 'm-studio', name: 'Studio' };
const saves = (path: string) =>
  http.requests.filter((r: RecordedRequest) => r.method === 'POST' && r.url.endsWith(path));
// Types a value into a number field and leaves it, which saves it.
const commit = (field: HTMLElement, value: string) => {
  fireEvent.change(field, { target: { value } });
  fireEvent.blur(field);
};

beforeAll(async () => {
  await initI18n();
  await setLanguage('en');
});

beforeEach(() => {
  record = {};
  scratchReply = { ok: true };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble((request) => {
    if (request.method === 'GET' && request.url.endsWith('/v1/settings'))
      return record ? { body: record } : { status: 500, text: 'down' };
    if (request.url.endsWith('/v1/settings/scratch-base')) return { body: scratchReply };
    return { body: { ok: true } };
  });
});

afterEach(() => {
  cleanup();
  removeNativeDouble();
  vi.unstubAllGlobals();
});

describe('typed numbers', () => {
  it.each([
    ['', 20, 1, 100, 20],
    ['150', 20, 1, 100, 100],
    ['0', 20, 1, 100, 20],
    ['-3', 20, 1, 100, 1],
    ['2.5', 10, 1, 10, 2.5],
    ['abc', 10, 1, 10, 10],
    ['99', 80, 10, 95, 95],
    ['5000', 250_000, 10_000, 2_000_000, 10_000],
    ['3000000', 250_000, 10_000, 2_000_000, 2_000_000],
  ])('"%s" becomes %s…', (text, fallback, low, high, expected) => {
    expect(typedNumber(text, fallback, low, high)).toBe(expected);
  });

  it('labels a model by the part before " · ", else by its id', () => {
    const labels = { a: 'Quick · small and fast', b: 'Plain' };
    expect(modelChoiceLabel('a', labels)).toBe('Quick');
    expect(modelChoiceLabel('b', labels)).toBe('Plain');
    expect(modelChoiceLabel('c', labels)).toBe('c');
  });
});

describe('PdfSettingsCard', () => {
  it('shows the defaults for empty and zero fields and saves only the changed field', async () => {
    record = { pdf_fallback: '', pdf_max_pages: 0, pdf_max_mb: 4 };
    render(<PdfSettingsCard machine={null} />);
    const pages = (await screen.findByTestId('pdf-max-pages')) as HTMLInputElement;
    expect(pages.value).toBe('20');
    expect((screen.getByTestId('pdf-max-mb') as HTMLInputElement).value).toBe('4');
    const choice = screen.getByRole('radiogroup', { name: 'PDF fallback' });
    expect(within(choice).getByRole('radio', { name: 'Extract text' })).toHaveAttribute(
      'aria-checked',
      'true',
    );

    commit(pages, '150');
    expect(pages.value).toBe('100');
    commit(pages, '');
    commit(pages, '-2');
    fireEvent.click(within(choice).getByRole('radio', { name: 'Send page images' }));
    await waitFor(() =>
      expect(saves('/v1/settings/pdf').map((r) => r.body)).toEqual([
        { pdf_max_pages: 100 },
        { pdf_max_pages: 20 },
        { pdf_max_pages: 1 },
        { pdf_fallback: 'images' },
      ]),
    );
    expect(saves('/v1/settings/pdf')[0].url).toBe(`${testBase}/v1/settings/pdf`);
  });

  it('reads and writes the chosen machine through its proxy', async () => {
    render(<PdfSettingsCard machine={studio} />);
    commit(await screen.findByTestId('pdf-max-mb'), '12');
    await waitFor(() => expect(saves('/v1/settings/pdf')).toHaveLength(1));
    expect(saves('/v1/settings/pdf')[0]).toMatchObject({
      url: `${testBase}/v1/machines/m-studio/p/v1/settings/pdf`,
      body: { pdf_max_mb: 10 },
    });
    expect(http.requests[0].url).toBe(`${testBase}/v1/machines/m-studio/p/v1/settings`);
  });

  it('loads again when the machine changes', async () => {
    record = { pdf_max_pages: 7 };
    const { rerender } = render(<PdfSettingsCard machine={null} />);
    await waitFor(() =>
      expect((screen.getByTestId('pdf-max-pages') as HTMLInputElement).value).toBe('7'),
    );
    record = { pdf_max_pages: 33 };
    rerender(<PdfSettingsCard machine={studio} />);
    await waitFor(() =>
      expect((screen.getByTestId('pdf-max-pages') as HTMLInputElement).value).toBe('33'),
    );
  });

  it.each([
    ['a body that is not JSON', { status: 500, text: 'down' }],
    ['an unreachable remote computer', { status: 503, body: { detail: 'Machine offline.' } }],
  ])(
    'says the settings could not be read after %s, never showing the defaults as stored',
    async (_label, failure) => {
      let fail = true;
      http = installFetchDouble((request) =>
        request.method === 'GET' && fail ? failure : { body: { pdf_max_pages: 7 } },
      );
      render(<PdfSettingsCard machine={studio} />);
      expect(await screen.findByRole('alert')).toHaveTextContent('could not be read');
      expect(screen.queryByTestId('pdf-max-pages')).toBeNull();
      fail = false;
      fireEvent.click(screen.getByRole('button', { name: 'Try again' }));
      await waitFor(() =>
        expect((screen.getByTestId('pdf-max-pages') as HTMLInputElement).value).toBe('7'),
      );
    },
  );

  it('keeps the typed text until the field is left, and sends saves one after the other', async () => {
    record = { compaction_threshold_pct: 0.8 };
    const held: Array<() => void> = [];
    http = installFetchDouble((request) => {
      if (request.method === 'GET') return { body: record };
      return new Promise((resolve) => held.push(() => resolve({ body: { ok: true } })));
    });
    render(<CompactionSettingsCard machine={null} />);
    const pct = (await screen.findByTestId('compaction-threshold')) as HTMLInputElement;
    // "50" is typed one key at a time: "5" alone is below the low bound but
    // is not clamped while typing.
    fireEvent.change(pct, { target: { value: '5' } });
    expect(pct.value).toBe('5');
    fireEvent.change(pct, { target: { value: '50' } });
    expect(saves('/v1/settings/compaction')).toHaveLength(0);
    fireEvent.keyDown(pct, { key: 'Enter' });
    expect(pct.value).toBe('50');
    commit(pct, '60');
    await waitFor(() => expect(saves('/v1/settings/compaction')).toHaveLength(1));
    // The second save waits for the first answer.
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(saves('/v1/settings/compaction')).toHaveLength(1);
    held[0]();
    await waitFor(() => expect(saves('/v1/settings/compaction')).toHaveLength(2));
    held[1]();
    expect(saves('/v1/settings/compaction').map((r) => r.body)).toEqual([
      { compaction_threshold_pct: 0.5 },
      { compaction_threshold_pct: 0.6 },
    ]);
  });

  it('says when a save was refused', async () => {
    http = installFetchDouble((request) =>
      request.method === 'GET'
        ? { body: {} }
        : { status: 403, body: { detail: 'Settings are managed by your organisation.' } },
    );
    render(<PdfSettingsCard machine={null} />);
    commit(await screen.findByTestId('pdf-max-pages'), '30');
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Settings are managed by your organisation.',
    );
  });
});

describe('CompactionSettingsCard', () => {
  it('shows a stored zero as zero, clamps typed values and lists the summarizer models', async () => {
    record = {
      compaction_threshold_pct: 0,
      compaction_cap_tokens: null,
      models: ['fast', 'deep'],
      model_labels: { fast: 'Fast · cheap and quick' },
    };
    render(<CompactionSettingsCard machine={null} />);
    const pct = (await screen.findByTestId('compaction-threshold')) as HTMLInputElement;
    expect(pct.value).toBe('0');
    const cap = screen.getByTestId('compaction-cap') as HTMLInputElement;
    expect(cap.value).toBe('250000');
    const model = screen.getByTestId('compaction-model') as HTMLSelectElement;
    expect(
      within(model)
        .getAllByRole('option')
        .map((o) => o.textContent),
    ).toEqual(['Session’s own model (default)', 'Fast', 'deep']);

    commit(pct, '99');
    expect(pct.value).toBe('95');
    commit(pct, '');
    commit(cap, '5000');
    commit(cap, '3000000');
    fireEvent.change(model, { target: { value: 'fast' } });
    await waitFor(() =>
      expect(saves('/v1/settings/compaction').map((r) => r.body)).toEqual([
        { compaction_threshold_pct: 0.95 },
        { compaction_threshold_pct: 0.8 },
        { compaction_cap_tokens: 10_000 },
        { compaction_cap_tokens: 2_000_000 },
        { compaction_model: 'fast' },
      ]),
    );
  });
});

describe('ComposerSettingsCard', () => {
  it('shows the two switches as stored and saves each change', async () => {
    record = { context_bar: true, hide_reasoning_running: 'yes' };
    render(<ComposerSettingsCard />);
    const ring = (await screen.findByTestId('context-bar-toggle')) as HTMLInputElement;
    const hide = screen.getByTestId('hide-reasoning-toggle') as HTMLInputElement;
    expect(ring.checked).toBe(true);
    expect(hide.checked).toBe(false);
    fireEvent.click(ring);
    fireEvent.click(hide);
    expect(ring.checked).toBe(false);
    expect(hide.checked).toBe(true);
    await waitFor(() => expect(saves('/v1/settings/hide-reasoning')).toHaveLength(1));
    expect(saves('/v1/settings/context-bar').map((r) => r.body)).toEqual([{ context_bar: false }]);
    expect(saves('/v1/settings/hide-reasoning').map((r) => r.body)).toEqual([
      { hide_reasoning_running: true },
    ]);
  });
});

describe('ScratchFolderCard', () => {
  it('saves the trimmed folder, says so and sends nothing for blanks', async () => {
    record = { scratch_base: '/home/me/Tavrel Dazaze' };
    render(<ScratchFolderCard />);
    const field = (await screen.findByTestId('scratch-folder-input')) as HTMLInputElement;
    expect(field.value).toBe('/home/me/Tavrel Dazaze');
    expect(screen.queryByRole('button', { name: 'Browse…' })).toBeNull();

    fireEvent.change(field, { target: { value: '   ' } });
    expect(screen.getByTestId('scratch-folder-save')).toBeDisabled();
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(saves('/v1/settings/scratch-base')).toHaveLength(0);

    fireEvent.change(field, { target: { value: '  /data/work  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(await screen.findByText('Saved.')).toBeInTheDocument();
    expect(saves('/v1/settings/scratch-base').map((r) => r.body)).toEqual([{ path: '/data/work' }]);
    expect(field.value).toBe('  /data/work  ');
  });

  it.each([
    [{ ok: false, error: 'That folder is not writable.' }, 'That folder is not writable.'],
    [{ ok: false }, "Couldn't save."],
  ])(
    'reports a refused save with the server text and keeps the field (%j)',
    async (reply, text) => {
      scratchReply = reply;
      render(<ScratchFolderCard />);
      const field = await screen.findByTestId('scratch-folder-input');
      fireEvent.change(field, { target: { value: '/root/nope' } });
      fireEvent.click(screen.getByTestId('scratch-folder-save'));
      expect(await screen.findByRole('alert')).toHaveTextContent(text);
      expect(field).toHaveValue('/root/nope');
    },
  );

  it.each([
    ['a body that is not JSON', { status: 500, text: 'down' }],
    ['a refusal with a detail', { status: 503, body: { detail: 'Server restarting.' } }],
  ])('is not drawn when the settings cannot be loaded (%s)', async (_form, failure) => {
    http = installFetchDouble(() => failure);
    const { container } = render(<ScratchFolderCard />);
    await waitFor(() => expect(http.requests).toHaveLength(1));
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
  });

  it('in the desktop shell a chosen folder replaces the text without saving; a cancel changes nothing', async () => {
    let chosen: string | null = '/home/me/picked';
    installNativeDouble({ pick_folder: () => chosen });
    record = { scratch_base: '/old' };
    render(<ScratchFolderCard />);
    const browse = await screen.findByRole('button', { name: 'Browse…' });
    expect(browse).toHaveAttribute('title', 'Pick a folder');
    fireEvent.click(browse);
    await waitFor(() =>
      expect(screen.getByTestId('scratch-folder-input')).toHaveValue('/home/me/picked'),
    );
    chosen = null;
    fireEvent.click(browse);
    await waitFor(() =>
      expect(screen.getByTestId('scratch-folder-input')).toHaveValue('/home/me/picked'),
    );
    expect(saves('/v1/settings/scratch-base')).toHaveLength(0);
  });
});

// The offline translation page against a fetch double of the local server:
// the model choice and its stored id, the download buttons for each status,
// the translate road with its cancel and failures, the language choices,
// swap, copy, and what leaving the page sends.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { initI18n, setLanguage } from '../shell/i18n';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { modelStorageKey, TranslationPage } from './TranslationPage';
import { translationCatalog } from './translationCatalog';

type Answer = { status?: number; body?: unknown };
type Entry = {
  id: string;
  downloading?: boolean;
  progress?: number;
  ready?: boolean;
  supported?: boolean;
};
let answers: Record<string, Answer | ((request: RecordedRequest) => Answer | Promise<Answer>)>;
let http: ReturnType<typeof installFetchDouble>;

const SMALL = 'hy-mt2-1.8b-q4_k_m';
const LARGE = 'hy-mt2-7b-q8_0';

const route = (request: RecordedRequest) =>
  `${request.method} ${new URL(request.url).pathname.replace('/v1/tavrel/translation', '') || '/'}`;
const sent = (name: string) => http.requests.filter((request) => route(request) === name);

function serverReports(models: Entry[], extra: Record<string, unknown> = {}) {
  answers['GET /'] = {
    body: {
      models: models.map((m) => ({
        downloading: false,
        progress: 0,
        ready: false,
        supported: true,
        ...m,
      })),
      busy: false,
      ...extra,
    },
  };
}

// A promise the test settles by hand, for a translation that is still running.
function held() {
  let settle!: (answer: Answer) => void;
  const promise = new Promise<Answer>((resolve) => (settle = resolve));
  return { promise, settle };
}

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await setLanguage('en');
  window.localStorage.clear();
  answers = {};
  serverReports([{ id: SMALL, ready: true }]);
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => {
    const answer = answers[route(request)] ?? { body: { ok: true } };
    return typeof answer === 'function' ? answer(request) : answer;
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const modelSelect = () => screen.getByRole('combobox', { name: 'Choose translation model' });
const fromSelect = () => screen.getByRole('combobox', { name: 'From' });
const toSelect = () => screen.getByRole('combobox', { name: 'To' });
const input = () => screen.getByRole('textbox', { name: 'Original' }) as HTMLTextAreaElement;
const output = () => document.getElementById('translation-output')!;
const button = (name: string) => screen.getByRole('button', { name });
const errorLine = () => screen.queryByRole('alert')?.textContent ?? null;

async function renderWith(model = SMALL) {
  window.localStorage.setItem(modelStorageKey, model);
  const view = render(<TranslationPage />);
  await waitFor(() => expect(sent('GET /').length).toBeGreaterThan(0));
  await act(async () => {});
  return view;
}

function type(text: string) {
  fireEvent.change(input(), { target: { value: text } });
}

describe('TranslationPage', () => {
  it('shows the header, the catalogue choice with sizes, and no model when none is stored', async () => {
    render(<TranslationPage />);
    expect(document.querySelector('.offline-translation')).not.toBeNull();
    expect(document.querySelector('.translation-eyebrow')).toHaveTextContent(
      'TAVREL DAZAZE · Offline',
    );
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Offline translation');
    const labels = within(modelSelect())
      .getAllByRole('option')
      .map((option) => option.textContent);
    expect(labels).toEqual([
      'Choose translation model',
      'Hy-MT2 1.8B · Q4_K_M · 1.13 GB',
      'Hy-MT2 1.8B · Q6_K · 1.47 GB',
      'Hy-MT2 1.8B · Q8_0 · 1.91 GB',
      'Hy-MT2 7B · Q4_K_M · 4.62 GB',
      'Hy-MT2 7B · Q6_K · 6.16 GB',
      'Hy-MT2 7B · Q8_0 · 7.98 GB',
    ]);
    expect(modelSelect()).toHaveValue('');
    expect(screen.queryByRole('button', { name: 'Download translation model' })).toBeNull();
    await act(async () => {});
  });

  it.each([
    ['an id of an older version', 'hy-mt1-7b', ''],
    ['a catalogue id', LARGE, LARGE],
  ])('a stored value that is %s chooses "%s"', async (_what, stored, chosen) => {
    await renderWith(stored);
    expect(modelSelect()).toHaveValue(chosen);
  });

  it('a storage that cannot be read chooses no model, and one that cannot be written still lets the user choose', async () => {
    vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    vi.spyOn(Storage.prototype, 'setItem').mockImplementation(() => {
      throw new Error('denied');
    });
    render(<TranslationPage />);
    expect(modelSelect()).toHaveValue('');
    fireEvent.change(modelSelect(), { target: { value: SMALL } });
    expect(modelSelect()).toHaveValue(SMALL);
    await act(async () => {});
  });

  it('choosing a model stores its id', async () => {
    render(<TranslationPage />);
    fireEvent.change(modelSelect(), { target: { value: LARGE } });
    expect(window.localStorage.getItem(modelStorageKey)).toBe(LARGE);
    fireEvent.change(modelSelect(), { target: { value: '' } });
    expect(window.localStorage.getItem(modelStorageKey)).toBe('');
    await act(async () => {});
  });

  it.each<[string, Entry[], string, string[], boolean]>([
    [
      'not downloaded',
      [{ id: SMALL }],
      'Download the model to begin.',
      ['Download translation model'],
      true,
    ],
    [
      'not supported',
      [{ id: SMALL, supported: false }],
      'Choose a smaller model for this device.',
      ['Download translation model'],
      false,
    ],
    ['not reported', [], 'Download the model to begin.', ['Download translation model'], false],
    [
      'downloading',
      [{ id: SMALL, downloading: true, progress: 42.5 }],
      'Download the model to begin.',
      ['Downloading 42.5%', 'Pause download'],
      false,
    ],
    [
      'downloading without a progress figure',
      [{ id: SMALL, downloading: true, progress: undefined }],
      'Download the model to begin.',
      ['Downloading', 'Pause download'],
      false,
    ],
    ['ready', [{ id: SMALL, ready: true }], 'Ready offline', ['Remove downloaded model'], true],
  ])(
    'a model %s reads its state and shows its buttons',
    async (_what, models, state, shown, enabled) => {
      serverReports(models);
      await renderWith();
      expect(document.querySelector('.translation-model-state')).toHaveTextContent(state);
      const buttons = within(
        document.querySelector('.translation-model-buttons') as HTMLElement,
      ).queryAllByRole('button');
      expect(buttons.map((b) => b.textContent)).toEqual(shown);
      if (enabled) expect(buttons[0]).toBeEnabled();
      else expect(buttons[0]).toBeDisabled();
    },
  );

  it('the download button waits for the first status', () => {
    answers['GET /'] = () => new Promise(() => {});
    window.localStorage.setItem(modelStorageKey, SMALL);
    render(<TranslationPage />);
    expect(button('Download translation model')).toBeDisabled();
  });

  it('while another model downloads, the chosen one cannot start, and pause sends the chosen id', async () => {
    serverReports([{ id: SMALL }, { id: LARGE, downloading: true, progress: 10 }]);
    await renderWith(SMALL);
    expect(button('Download translation model')).toBeDisabled();
    expect(modelSelect()).toBeDisabled();
    serverReports([{ id: SMALL }, { id: LARGE }]);
    fireEvent.click(button('Pause download'));
    await waitFor(() =>
      expect(screen.queryByRole('button', { name: 'Pause download' })).toBeNull(),
    );
    expect(sent('POST /pause').map((r) => r.body)).toEqual([{ model_id: SMALL }]);
  });

  it.each([
    ['Download translation model', '/download', [{ id: SMALL }], 'Remove downloaded model'],
    [
      'Remove downloaded model',
      '/remove',
      [{ id: SMALL, ready: true }],
      'Download translation model',
    ],
  ] as const)(
    '"%s" posts %s and takes the status read after it',
    async (label, suffix, before, after) => {
      serverReports([...before]);
      await renderWith();
      serverReports([{ id: SMALL, ready: suffix === '/download' }]);
      fireEvent.click(button(label));
      await waitFor(() => button(after));
      expect(sent(`POST ${suffix}`).map((r) => r.body)).toEqual([{ model_id: SMALL }]);
    },
  );

  it.each([
    [{ status: 409, body: { detail: 'Not enough disk space.' } }, 'Not enough disk space.'],
    // A download is no translation: it is never told to try a shorter text.
    [{ status: 500, body: {} }, 'Download failed.'],
  ])('a failed action shows its message', async (failure, message) => {
    serverReports([{ id: SMALL }]);
    await renderWith();
    answers['POST /download'] = failure;
    fireEvent.click(button('Download translation model'));
    await waitFor(() => expect(errorLine()).toBe(message));
  });

  it('a failed poll keeps the last status and shows its message; the status error shows below the page error', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    serverReports([{ id: SMALL, ready: true }], { error: 'model_load_failed' });
    await renderWith();
    expect(errorLine()).toBe('model_load_failed');
    answers['GET /'] = { status: 503, body: { detail: 'The server is restarting.' } };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1500);
    });
    expect(errorLine()).toBe('The server is restarting.');
    expect(document.querySelector('.translation-model-state')).toHaveTextContent('Ready offline');
    // A later poll that reaches the server clears the poll's failure.
    serverReports([{ id: SMALL, ready: true }]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1500);
    });
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a status read asked before a download does not overwrite the status read after it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    serverReports([{ id: SMALL }]);
    await renderWith();
    const late = held();
    answers['GET /'] = () => late.promise;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1500);
    });
    expect(sent('GET /')).toHaveLength(2);
    serverReports([{ id: SMALL, downloading: true, progress: 25 }]);
    fireEvent.click(button('Download translation model'));
    await waitFor(() => expect(sent('GET /')).toHaveLength(3));
    await waitFor(() =>
      expect(screen.queryByRole('button', { name: 'Download translation model' })).toBeNull(),
    );
    const shown = document.querySelector('.offline-translation')?.textContent;
    // The read asked before the download answers that nothing downloads.
    await act(async () => late.settle({ body: { models: [{ id: SMALL }] } }));
    expect(document.querySelector('.offline-translation')?.textContent).toBe(shown);
  });

  it('polls every 1.5 s and skips a poll while the last one waits', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: false });
    const first = held();
    answers['GET /'] = () => first.promise;
    render(<TranslationPage />);
    expect(sent('GET /')).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(sent('GET /')).toHaveLength(1);
    serverReports([]);
    await act(async () => {
      first.settle({ body: { models: [] } });
      await vi.advanceTimersByTimeAsync(1500);
    });
    expect(sent('GET /')).toHaveLength(2);
  });

  it('translates the input as typed and shows the answer', async () => {
    answers['POST /translate'] = { body: { text: 'Bonjour' } };
    await renderWith();
    fireEvent.change(toSelect(), { target: { value: 'fr' } });
    type('  Hello  ');
    fireEvent.click(button('Translate'));
    await waitFor(() => expect(output()).toHaveTextContent('Bonjour'));
    expect(sent('POST /translate').map((r) => r.body)).toEqual([
      { text: '  Hello  ', source: 'auto', target: 'fr', model_id: SMALL },
    ]);
  });

  it.each<[string, Entry[], string, boolean]>([
    ['only blanks', [{ id: SMALL, ready: true }], '   ', false],
    ['a model not ready', [{ id: SMALL }], 'Hello', false],
    [
      'a ready model the server calls unsupported',
      [{ id: SMALL, ready: true, supported: false }],
      'Hello',
      false,
    ],
    ['a ready model and text', [{ id: SMALL, ready: true }], 'Hello', true],
  ])('Translate with %s is enabled: %s', async (_what, models, text, enabled) => {
    serverReports(models);
    await renderWith();
    type(text);
    if (enabled) expect(button('Translate')).toBeEnabled();
    else expect(button('Translate')).toBeDisabled();
  });

  it('a busy server locks the page', async () => {
    serverReports([{ id: SMALL, ready: true }], { busy: true });
    await renderWith();
    type('Hello');
    for (const control of [
      fromSelect(),
      toSelect(),
      input(),
      button('Translate'),
      button('Remove downloaded model'),
    ])
      expect(control).toBeDisabled();
  });

  it('while translating the page is locked, and Cancel drops the late answer', async () => {
    const running = held();
    answers['POST /translate'] = () => running.promise;
    await renderWith();
    type('Hello');
    fireEvent.click(button('Translate'));
    await screen.findByText('Translating…');
    for (const control of [modelSelect(), fromSelect(), toSelect(), input(), button('Clear')])
      expect(control).toBeDisabled();
    fireEvent.click(button('Cancel translation'));
    await waitFor(() =>
      expect(sent('POST /cancel').map((r) => r.body)).toEqual([{ model_id: SMALL }]),
    );
    await act(async () => running.settle({ body: { text: 'Bonjour' } }));
    await waitFor(() => button('Translate'));
    expect(output()).toHaveTextContent('Your translation appears here.');
    expect(errorLine()).toBeNull();
  });

  it.each([
    [
      { status: 500, body: { detail: 'The model ran out of memory.' } },
      'The model ran out of memory.',
    ],
    [
      { status: 500, body: { detail: { code: 'x' } } },
      'Local translation failed. Try a shorter text.',
    ],
    [{ body: { ok: true } }, 'Local translation failed. Try a shorter text.'],
  ])('a translation answered %j shows "%s"', async (answer, message) => {
    answers['POST /translate'] = answer;
    await renderWith();
    type('Hello');
    fireEvent.click(button('Translate'));
    await waitFor(() => expect(errorLine()).toBe(message));
    expect(output()).toHaveTextContent('Your translation appears here.');
  });

  it('leaving the page during a translation cancels it with an empty body', async () => {
    answers['POST /translate'] = () => new Promise(() => {});
    const view = await renderWith();
    type('Hello');
    fireEvent.click(button('Translate'));
    await screen.findByText('Translating…');
    view.unmount();
    expect(sent('POST /cancel').map((r) => r.body)).toEqual([{}]);
  });

  it('leaving the page without a translation sends nothing', async () => {
    const view = await renderWith();
    view.unmount();
    expect(sent('POST /cancel')).toEqual([]);
  });

  it('the input stops at 2,000 characters and the counter says so', async () => {
    await renderWith();
    type('x'.repeat(2100));
    expect(input().value).toHaveLength(2000);
    expect(input()).toHaveAttribute('maxlength', '2000');
    expect(screen.getByText('2000 / 2,000')).toBeVisible();
    fireEvent.click(button('Clear'));
    expect(screen.getByText('0 / 2,000')).toBeVisible();
    expect(button('Clear')).toBeDisabled();
  });

  it.each([
    ['with an output moves it into the input', 'Bonjour', 'Bonjour'],
    ['without an output keeps the input', null, 'Hello'],
  ])('swap %s', async (_what, answer, inputAfter) => {
    if (answer) answers['POST /translate'] = { body: { text: answer } };
    await renderWith();
    expect(button('Swap languages')).toBeDisabled();
    fireEvent.change(fromSelect(), { target: { value: 'en' } });
    fireEvent.change(toSelect(), { target: { value: 'fr' } });
    type('Hello');
    if (answer) {
      fireEvent.click(button('Translate'));
      await waitFor(() => expect(output()).toHaveTextContent(answer));
    }
    fireEvent.click(button('Swap languages'));
    expect(fromSelect()).toHaveValue('fr');
    expect(toSelect()).toHaveValue('en');
    expect(input().value).toBe(inputAfter);
    expect(output()).toHaveTextContent('Your translation appears here.');
  });

  it.each([
    ['en', 'zh', 'Chinese', 'Detect language'],
    ['de', 'zh', 'Chinese', 'Sprache erkennen'],
    ['zh', 'en', '中文', '检测语言'],
  ] as const)(
    'with the interface in "%s" the target is "%s" and the lists read %s',
    async (language, target, first, detect) => {
      await setLanguage(language);
      render(<TranslationPage />);
      const to = document.querySelectorAll('.translation-languages select')[1] as HTMLSelectElement;
      const from = document.querySelectorAll(
        '.translation-languages select',
      )[0] as HTMLSelectElement;
      expect(to.value).toBe(target);
      expect(to.options).toHaveLength(translationCatalog.languages.length);
      expect(to.options[0].textContent).toBe(first);
      expect(from.options).toHaveLength(39);
      expect(from.options[0].textContent).toBe(detect);
      await act(async () => {});
    },
  );

  it.each([
    ['a working clipboard', true, 'Copied', null],
    ['a refused clipboard', false, 'Copy translation', 'Could not copy.'],
  ])('copy with %s', async (_what, works, label, error) => {
    const writeText = vi.fn(() => (works ? Promise.resolve() : Promise.reject(new Error('no'))));
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    answers['POST /translate'] = { body: { text: 'Bonjour' } };
    await renderWith();
    type('Hello');
    expect(button('Copy translation')).toBeDisabled();
    fireEvent.click(button('Translate'));
    await waitFor(() => expect(output()).toHaveTextContent('Bonjour'));
    fireEvent.click(button('Copy translation'));
    await waitFor(() => expect(writeText).toHaveBeenCalledWith('Bonjour'));
    await waitFor(() =>
      expect(screen.getAllByRole('button').some((b) => b.textContent === label)).toBe(true),
    );
    expect(errorLine()).toBe(error);
    type('Hello again');
    expect(screen.queryByText('Copied')).toBeNull();
  });
});

// The model library and its dialog against a fetch double for the local
// server: the cards for each download state, the actions they send, the hub
// search with its newest-wins counter, and how the dialog closes.
import { hubSearchTimeoutMs } from '../shell/api';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { ModelLibrary } from './ModelLibrary';
import { gigabytes, localModelsOf } from './modelLibraryModel';
import { ModelPickerDialog } from './ModelPickerDialog';

type Answer = { status?: number; body?: unknown };
let answers: Record<string, Answer | ((request: RecordedRequest) => Answer | Promise<Answer>)>;
let http: ReturnType<typeof installFetchDouble>;

function model(id: string, status: string, changes: Record<string, unknown> = {}) {
  return {
    id,
    kind: 'local',
    name: `Model ${id}`,
    description: `Server text of ${id}`,
    provider: 'Qwen',
    parameters: '8B',
    memory_gb: 16,
    bytes: 5_030_000_000,
    status,
    progress: 0,
    ...changes,
  };
}

const listOf = (...models: unknown[]) => ({ body: { models } });

function key(request: RecordedRequest) {
  const url = new URL(request.url);
  return `${request.method} ${url.pathname.replace('/v1/tavrel/models', '') || '/'}`;
}

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  answers = { 'GET /': listOf() };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => {
    const answer = answers[key(request)] ?? { body: {} };
    return typeof answer === 'function' ? answer(request) : answer;
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const card = (name: string) => screen.getByRole('heading', { name }).closest('article')!;
const posts = () => http.requests.filter((r) => r.method === 'POST').map(key);

describe('ModelLibrary', () => {
  it('shows the local cards with their facts, and the loading line only until the first list', async () => {
    let release!: (answer: Answer) => void;
    answers['GET /'] = () => new Promise<Answer>((resolve) => (release = resolve));
    render(<ModelLibrary onSelected={vi.fn()} />);
    expect(screen.getByText('Loading your models…')).toBeVisible();
    expect(screen.getByRole('tab', { name: 'Local' })).toHaveAttribute('aria-selected', 'true');
    await act(async () =>
      release(
        listOf(model('qwen3-8b', 'ready'), model('custom-1', 'available'), {
          ...model('embed', 'ready'),
          kind: 'embedding',
        }),
      ),
    );
    expect(screen.queryByText('Loading your models…')).toBeNull();
    expect(document.querySelectorAll('.ocean-model-card')).toHaveLength(2);
    const facts = within(card('Model qwen3-8b')).getAllByRole('listitem');
    expect(facts.map((li) => li.textContent)).toEqual([
      'Qwen',
      '8B',
      '16 GB memory recommended',
      '5.0 GB',
    ]);
    // A known id has its own description text; an unknown one keeps the server's.
    expect(card('Model qwen3-8b')).toHaveTextContent('Balanced writing, planning, and tools.');
    expect(card('Model custom-1')).toHaveTextContent('Server text of custom-1');
  });

  it.each([
    ['available', 'Download', true, false],
    ['paused', 'Resume download', true, false],
    ['ready', 'Use this model', true, false],
    ['active', 'In use', false, false],
    ['loading', 'Preparing…', false, false],
    ['pausing', 'Pausing…', false, false],
    ['downloading', 'Downloading · 40%', false, true],
  ])('a model that is %s shows "%s"', async (status, label, enabled, progress) => {
    answers['GET /'] = listOf(model('m', status, { progress: 40 }));
    render(<ModelLibrary onSelected={vi.fn()} />);
    const shown = await screen.findByRole('button', { name: label });
    expect(shown.hasAttribute('disabled')).toBe(!enabled);
    const article = card('Model m');
    expect(article.classList.contains('active')).toBe(status === 'active');
    expect(within(article).queryByRole('button', { name: 'Pause' }) !== null).toBe(progress);
    const bar = within(article).queryByRole('progressbar');
    expect(bar !== null).toBe(progress);
    if (bar) expect(bar).toHaveAccessibleName('Downloading · 40%');
  });

  it('a paused model sends download and selects nothing', async () => {
    const onSelected = vi.fn();
    answers['GET /'] = listOf(model('m', 'paused'));
    render(<ModelLibrary onSelected={onSelected} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Resume download' }));
    await waitFor(() => expect(posts()).toEqual(['POST /m/download']));
    await waitFor(() =>
      expect(screen.getByRole('button', { name: 'Resume download' })).toBeEnabled(),
    );
    expect(onSelected).not.toHaveBeenCalled();
  });

  it('a ready model is activated, the list refreshed, and the answered model id selected', async () => {
    const onSelected = vi.fn();
    answers['GET /'] = listOf(model('qwen3-8b', 'ready'), model('other', 'available'));
    let release!: (answer: Answer) => void;
    answers['POST /qwen3-8b/activate'] = () => new Promise<Answer>((r) => (release = r));
    render(<ModelLibrary onSelected={onSelected} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Use this model' }));
    // While one card's request runs, every main button waits.
    expect(within(card('Model qwen3-8b')).getByRole('button')).toHaveTextContent('Preparing…');
    expect(within(card('Model other')).getByRole('button', { name: 'Download' })).toBeDisabled();
    const lists = http.requests.filter((r) => r.method === 'GET').length;
    await act(async () => release({ body: { ok: true, model_id: 'llamacpp:qwen3-8b' } }));
    await waitFor(() => expect(onSelected).toHaveBeenCalledWith('llamacpp:qwen3-8b'));
    expect(http.requests.filter((r) => r.method === 'GET').length).toBeGreaterThan(lists);
  });

  it('a list read asked before a download does not overwrite the read after it', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    answers['GET /'] = listOf(model('m', 'available'));
    render(<ModelLibrary onSelected={vi.fn()} />);
    const download = await screen.findByRole('button', { name: 'Download' });
    let release!: (answer: Answer) => void;
    answers['GET /'] = () => new Promise<Answer>((resolve) => (release = resolve));
    await act(async () => void vi.advanceTimersByTime(5000));
    const reads = () => http.requests.filter((r) => key(r) === 'GET /').length;
    expect(reads()).toBe(2);
    answers['POST /m/download'] = { body: { ok: true } };
    answers['GET /'] = listOf(model('m', 'downloading', { progress: 25 }));
    fireEvent.click(download);
    expect(await screen.findByRole('button', { name: 'Downloading · 25%' })).toBeDisabled();
    // The poll asked before the download answers the model as not downloaded.
    await act(async () => release(listOf(model('m', 'available'))));
    expect(screen.getByRole('button', { name: 'Downloading · 25%' })).toBeDisabled();
    expect(screen.queryByRole('button', { name: 'Download' })).toBeNull();
  });

  it('a model id is percent-encoded in the action address', async () => {
    answers['GET /'] = listOf(model('a b:c', 'available'));
    render(<ModelLibrary onSelected={vi.fn()} />);
    fireEvent.click(await screen.findByRole('button', { name: 'Download' }));
    await waitFor(() =>
      expect(http.last().url).toBe(`${testBase}/v1/tavrel/models/a%20b%3Ac/download`),
    );
  });

  it('a refused action shows its detail, and the card keeps its own error', async () => {
    answers['GET /'] = listOf(model('m', 'available', { error: 'Disk is full.' }));
    answers['POST /m/download'] = { status: 409, body: { detail: 'Not enough space.' } };
    render(<ModelLibrary onSelected={vi.fn()} />);
    expect(await screen.findByText('Disk is full.')).toHaveClass('text-danger');
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    const block = await waitFor(() => {
      const found = document.querySelector('.ocean-model-error');
      expect(found).not.toBeNull();
      return found as HTMLElement;
    });
    expect(block).toHaveTextContent('Not enough space.');
    answers['POST /m/download'] = { status: 500, body: {} };
    fireEvent.click(screen.getByRole('button', { name: 'Download' }));
    await waitFor(() =>
      expect(document.querySelector('.ocean-model-error')).toHaveTextContent(
        'Could not prepare this model. Please try again.',
      ),
    );
  });

  it('pause is sent once for a downloading model, and is busy until it is answered', async () => {
    answers['GET /'] = listOf(model('m', 'downloading', { progress: 10 }));
    let release: (answer: Answer) => void = () => {};
    answers['POST /m/pause'] = () => new Promise<Answer>((r) => (release = r));
    render(<ModelLibrary onSelected={vi.fn()} />);
    const button = await screen.findByRole('button', { name: 'Pause' });
    fireEvent.click(button);
    fireEvent.click(button);
    await waitFor(() => expect(posts()).toEqual(['POST /m/pause']));
    expect(button).toBeDisabled();
    fireEvent.click(button);
    await act(async () => release({ status: 500, body: { detail: 'Disk busy.' } }));
    expect(posts()).toEqual(['POST /m/pause']);
    expect(await screen.findByText('Disk busy.')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Pause' })).toBeEnabled();
  });

  it('an unreachable list keeps the last cards, offers "Try again", and polls every four seconds', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    answers['GET /'] = listOf(model('m', 'ready'));
    render(<ModelLibrary onSelected={vi.fn()} />);
    await screen.findByRole('heading', { name: 'Model m' });
    answers['GET /'] = { status: 503, body: { detail: 'down' } };
    await act(async () => void vi.advanceTimersByTime(4000));
    const block = await waitFor(() => {
      const found = document.querySelector('.ocean-model-error');
      expect(found).not.toBeNull();
      return found as HTMLElement;
    });
    expect(block).toHaveTextContent('Model library is unavailable. Try again.');
    expect(screen.getByRole('heading', { name: 'Model m' })).toBeVisible();
    answers['GET /'] = listOf(model('m', 'active'));
    fireEvent.click(within(block).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(document.querySelector('.ocean-model-error')).toBeNull());
    expect(screen.getByRole('button', { name: 'In use' })).toBeDisabled();
  });

  it('the online tab shows the account catalogue and hands on the chosen online model', async () => {
    const onSelected = vi.fn();
    answers['GET /'] = listOf(model('m', 'ready'));
    http.fetchDouble.mockImplementation(async (resource: RequestInfo | URL) => {
      const path = new URL(String(resource)).pathname;
      const body =
        path === '/v1/cloud/status'
          ? { signed_in: true }
          : path === '/v1/tavrel/account/models'
            ? { available: true, models: [] }
            : path === '/v1/tavrel/account/model'
              ? { ok: true, model_id: 'tavrel:x-ai/grok-4.7' }
              : { models: [] };
      return new Response(JSON.stringify(body), { status: 200 });
    });
    render(<ModelLibrary onSelected={onSelected} />);
    fireEvent.click(screen.getByRole('tab', { name: 'Online' }));
    fireEvent.click(screen.getByRole('button', { name: 'Choose Grok 4.7' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Use this model' }));
    await waitFor(() => expect(onSelected).toHaveBeenCalledWith('tavrel:x-ai/grok-4.7'));
  });
});

describe('HubSearch', () => {
  const repoFiles = {
    repo: 'owner/Repo-GGUF',
    license: 'apache-2.0',
    capability_hint: 'image',
    gated: false,
    files: [
      { filename: 'good.gguf', bytes: 4_400_000_000, compatible: true },
      { filename: 'split-00001.gguf', bytes: 9_000_000_000, note: 'Split file', compatible: false },
    ],
  };

  function open() {
    render(<ModelLibrary onSelected={vi.fn()} />);
    fireEvent.click(screen.getByText('Find more models'));
    return screen.getByRole('textbox', { name: 'Search models' });
  }

  it.each([
    ['m', false],
    ['   ', false],
    [' m ', false],
    ['ge', true],
  ])('a query of %j can be submitted: %s', (query, allowed) => {
    const input = open();
    expect(input).toHaveAttribute('maxlength', '120');
    fireEvent.change(input, { target: { value: query } });
    expect(screen.getByRole('button', { name: 'Search models' }).hasAttribute('disabled')).toBe(
      !allowed,
    );
  });

  it('gives up a hub search that never answers, says so, and lets a new search start', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    answers['GET /hub/search'] = () => new Promise<Answer>(() => {});
    const input = open();
    fireEvent.change(input, { target: { value: 'gemma' } });
    fireEvent.submit(input.closest('form')!);
    const button = screen.getByRole('button', { name: 'Search models' });
    await waitFor(() => expect(button).toBeDisabled());
    await act(async () => void vi.advanceTimersByTime(hubSearchTimeoutMs));
    expect(await screen.findByRole('alert')).toHaveTextContent('The search took too long');
    expect(button).toBeEnabled();
    answers['GET /hub/search'] = { body: { models: [{ repo: 'owner/Gemma-GGUF' }] } };
    fireEvent.submit(input.closest('form')!);
    expect(await screen.findByRole('button', { name: /owner\/Gemma-GGUF/ })).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('searches, lists a repository and downloads a compatible file', async () => {
    answers['GET /hub/search'] = { body: { models: [{ repo: 'owner/Repo-GGUF' }] } };
    answers['GET /hub/files'] = { body: repoFiles };
    const input = open();
    fireEvent.change(input, { target: { value: ' repo ' } });
    fireEvent.submit(input.closest('form')!);
    fireEvent.click(await screen.findByRole('button', { name: /owner\/Repo-GGUF/ }));
    expect(http.last().url).toBe(`${testBase}/v1/tavrel/models/hub/files?repo=owner%2FRepo-GGUF`);
    expect(http.requests.find((r) => r.url.includes('search'))!.url).toBe(
      `${testBase}/v1/tavrel/models/hub/search?q=%20repo%20`,
    );
    const files = (await screen.findByRole('heading', { name: 'owner/Repo-GGUF' })).closest(
      '.ocean-hub-files',
    ) as HTMLElement;
    expect(within(files).getByRole('link', { name: 'Model details' })).toHaveAttribute(
      'href',
      'https://huggingface.co/owner/Repo-GGUF',
    );
    expect(files).toHaveTextContent('License: apache-2.0 · Model details');
    expect(files).toHaveTextContent('Image support listed · not yet verified for this download.');
    const rows = files.querySelectorAll('.ocean-hub-row');
    expect(rows[0]).toHaveTextContent('good.gguf4.4 GB');
    expect(within(rows[0] as HTMLElement).getByRole('button')).toBeEnabled();
    expect(rows[1]).toHaveTextContent('Split file');
    expect(within(rows[1] as HTMLElement).getByRole('button')).toBeDisabled();
    const lists = http.requests.filter((r) => key(r) === 'GET /').length;
    fireEvent.click(within(rows[0] as HTMLElement).getByRole('button', { name: 'Download' }));
    await waitFor(() => expect(document.querySelector('.ocean-hub-files')).toBeNull());
    expect(http.requests.find((r) => r.method === 'POST')!.body).toEqual({
      repo: 'owner/Repo-GGUF',
      filename: 'good.gguf',
    });
    await waitFor(() =>
      expect(http.requests.filter((r) => key(r) === 'GET /').length).toBeGreaterThan(lists),
    );
    expect(screen.queryByRole('button', { name: /owner\/Repo-GGUF/ })).toBeNull();
  });

  it('a gated repository lists its files with every download disabled', async () => {
    answers['GET /hub/search'] = { body: { models: [{ repo: 'owner/Repo-GGUF' }] } };
    answers['GET /hub/files'] = { body: { ...repoFiles, gated: true, capability_hint: 'text' } };
    const input = open();
    fireEvent.change(input, { target: { value: 'repo' } });
    fireEvent.submit(input.closest('form')!);
    fireEvent.click(await screen.findByRole('button', { name: /owner\/Repo-GGUF/ }));
    await screen.findByText(/This model requires access on Hugging Face/);
    expect(
      screen.getByText('Image support is not confirmed by the model information.'),
    ).toBeVisible();
    for (const row of document.querySelectorAll('.ocean-hub-row'))
      expect(within(row as HTMLElement).getByRole('button')).toBeDisabled();
  });

  // Starting a listing while a search runs is not possible from the page (its
  // buttons wait), so the newest-wins rule is shown the other way round: a
  // listing overtaken by a new search.
  it('a slow listing answer that arrives after a newer search is ignored', async () => {
    let releaseFiles!: (answer: Answer) => void;
    answers['GET /hub/search'] = { body: { models: [{ repo: 'owner/Repo-GGUF' }] } };
    answers['GET /hub/files'] = () => new Promise<Answer>((r) => (releaseFiles = r));
    const input = open();
    fireEvent.change(input, { target: { value: 'repo' } });
    fireEvent.submit(input.closest('form')!);
    fireEvent.click(await screen.findByRole('button', { name: /owner\/Repo-GGUF/ }));
    await waitFor(() => expect(releaseFiles).toBeDefined());
    answers['GET /hub/search'] = { body: { models: [{ repo: 'other/Newer-GGUF' }] } };
    fireEvent.submit(input.closest('form')!);
    await screen.findByRole('button', { name: /other\/Newer-GGUF/ });
    await act(async () => releaseFiles({ body: repoFiles }));
    expect(document.querySelector('.ocean-hub-files')).toBeNull();
    expect(screen.getByRole('button', { name: /other\/Newer-GGUF/ })).toBeEnabled();
    expect(screen.queryByText('Loading your models…')).toBeNull();
  });

  it('a hub failure shows the detail, or the fixed text without one', async () => {
    answers['GET /hub/search'] = { status: 502, body: {} };
    const input = open();
    fireEvent.change(input, { target: { value: 'repo' } });
    fireEvent.submit(input.closest('form')!);
    expect(await screen.findByText('The model could not be retrieved. Try again.')).toHaveAttribute(
      'role',
      'alert',
    );
  });
});

describe('ModelPickerDialog', () => {
  // The test document has dialog elements without their modal methods.
  beforeAll(() => {
    const proto = HTMLDialogElement.prototype as unknown as Record<string, unknown>;
    proto.showModal ??= function (this: HTMLDialogElement) {
      this.setAttribute('open', '');
    };
    proto.close ??= function (this: HTMLDialogElement) {
      this.removeAttribute('open');
    };
  });

  it('Escape, the backdrop and the close button close it; a click inside does not', () => {
    const onClose = vi.fn();
    render(<ModelPickerDialog onClose={onClose} onSelected={vi.fn()} />);
    const dialog = screen.getByRole('dialog', { name: 'Choose your AI' });
    fireEvent.click(screen.getByRole('heading', { name: 'Choose your AI' }));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent(dialog, new Event('cancel', { cancelable: true }));
    fireEvent.click(dialog);
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(onClose).toHaveBeenCalledTimes(3);
    expect(screen.getByRole('tab', { name: 'Local' })).toHaveAttribute('aria-selected', 'true');
    expect(dialog.querySelector('details.ocean-hub')).not.toHaveAttribute('open');
  });
});

it('reads list entries field by field and writes sizes in decimal gigabytes', () => {
  expect(
    localModelsOf({ models: [null, { id: 5, kind: 'local' }, { id: 'x', kind: 'local' }] }),
  ).toEqual([
    {
      id: 'x',
      kind: 'local',
      name: 'x',
      description: '',
      provider: '',
      parameters: '',
      memory_gb: 0,
      bytes: 0,
      status: '',
      progress: 0,
    },
  ]);
  expect(gigabytes(5_030_000_000)).toBe('5.0 GB');
  expect(gigabytes(12_560_000_000)).toBe('12.6 GB');
});

// The creation studio launcher against a fetch double for the local server
// and a double of the host's bridge: what it shows for each status, the order
// of closing the window and stopping, and the texts of its failures.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { installNativeDouble, removeNativeDouble } from '../shell/bridge/nativeDouble.testing';
import { StudioPage } from './StudioPage';
import { harnessInstallUrl } from './serviceSites';

type Answer = { status?: number; body?: unknown };
let answers: Record<string, Answer | (() => Answer | Promise<Answer>)>;
let http: ReturnType<typeof installFetchDouble>;
const order: string[] = [];

const key = (request: RecordedRequest) =>
  `${request.method} ${new URL(request.url).pathname.replace('/v1/tavrel/studio', '') || '/'}`;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  order.length = 0;
  answers = { 'GET /': { body: { installed: true, running: false, ready: false } } };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => {
    order.push(key(request));
    const answer = answers[key(request)] ?? { status: 404, body: { detail: 'Not found' } };
    return typeof answer === 'function' ? answer() : answer;
  });
});

afterEach(() => {
  cleanup();
  removeNativeDouble();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const buttons = () => screen.queryAllByRole('button').map((button) => button.textContent);
const status = () => screen.getByRole('status').textContent;

describe('StudioPage', () => {
  it('shows no action before the first status and reads "Checking workspace…"', () => {
    answers['GET /'] = () => new Promise(() => {});
    render(<StudioPage />);
    expect(status()).toBe('Checking workspace…');
    expect(buttons()).toEqual([]);
    expect(screen.getByText('Powered by DeepSeek Harness Creator · MIT license')).toBeVisible();
  });

  it.each([
    [{ installed: true, running: false, ready: false }, 'Not running', ['Start workspace']],
    [{ installed: true, running: true, ready: false }, 'Starting the studio…', ['Stop workspace']],
    [
      { installed: true, running: true, ready: true },
      'Ready to open',
      ['Open Creation Studio', 'Stop workspace'],
    ],
    [
      { installed: false, running: false, ready: false },
      'Not running',
      ['Install DeepSeek Harness'],
    ],
  ])('status %j reads "%s" with the buttons %j', async (answer, line, shown) => {
    answers['GET /'] = { body: answer };
    render(<StudioPage />);
    await waitFor(() => expect(status()).toBe(line));
    expect(buttons()).toEqual(shown);
  });

  it('a status error is shown, and a code without a text reads as unreachable', async () => {
    answers['GET /'] = {
      body: { installed: false, running: false, ready: false, error: 'studio_install' },
    };
    render(<StudioPage />);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Install DeepSeek Harness before opening the studio.',
    );
    cleanup();
    answers['GET /'] = { body: { installed: true, running: false, ready: false, error: 'odd' } };
    render(<StudioPage />);
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not connect to the studio. Please retry.',
    );
  });

  it('the install button hands the install page to the host opener', async () => {
    const native = installNativeDouble();
    answers['GET /'] = { body: { installed: false, running: false, ready: false } };
    render(<StudioPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Install DeepSeek Harness' }));
    await waitFor(() => expect(native.opener.openUrl).toHaveBeenCalledWith(harnessInstallUrl));
    expect(new URL(harnessInstallUrl).pathname).toBe('/harness/en/');
  });

  it('starting takes the answer as the new status', async () => {
    answers['POST /start'] = { body: { installed: true, running: true, ready: false } };
    render(<StudioPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Start workspace' }));
    await waitFor(() => expect(status()).toBe('Starting the studio…'));
    expect(http.last().body).toEqual({});
    expect(buttons()).toEqual(['Stop workspace']);
  });

  it('a status read asked before a start does not overwrite the start it answers after', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    answers['POST /start'] = { body: { installed: true, running: true, ready: false } };
    render(<StudioPage />);
    const start = await screen.findByRole('button', { name: 'Start workspace' });
    let release!: (answer: Answer) => void;
    answers['GET /'] = () => new Promise<Answer>((resolve) => (release = resolve));
    await act(async () => void vi.advanceTimersByTime(2000));
    expect(order.filter((entry) => entry === 'GET /')).toHaveLength(2);
    fireEvent.click(start);
    await waitFor(() => expect(status()).toBe('Starting the studio…'));
    // The read in flight was asked before the start: it says "not running".
    await act(async () => release({ body: { installed: true, running: false, ready: false } }));
    expect(status()).toBe('Starting the studio…');
    expect(buttons()).toEqual(['Stop workspace']);
    // The next read is taken again.
    answers['GET /'] = { body: { installed: true, running: true, ready: true } };
    await act(async () => void vi.advanceTimersByTime(2000));
    await waitFor(() => expect(status()).toBe('Ready to open'));
  });

  it.each([
    ['studio_timeout', 'The studio took too long to start. Please retry.'],
    ['Something unexpected', 'Could not connect to the studio. Please retry.'],
    [undefined, 'Could not connect to the studio. Please retry.'],
  ])('a start refused with detail %s reads "%s"', async (detail, text) => {
    answers['POST /start'] = { status: 500, body: detail === undefined ? {} : { detail } };
    render(<StudioPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Start workspace' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.getByRole('button', { name: 'Start workspace' })).toBeEnabled();
  });

  it('stopping closes the studio window before the stop request', async () => {
    installNativeDouble({
      close_creation_studio: () => {
        order.push('close_creation_studio');
        return null;
      },
    });
    answers['GET /'] = { body: { installed: true, running: true, ready: true } };
    answers['POST /stop'] = { body: { installed: true, running: false, ready: false } };
    render(<StudioPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Stop workspace' }));
    await waitFor(() => expect(status()).toBe('Not running'));
    expect(order.slice(-2)).toEqual(['close_creation_studio', 'POST /stop']);
  });

  it('when the window cannot be closed no stop request is sent', async () => {
    installNativeDouble({
      close_creation_studio: () => {
        throw 'The studio window is busy.';
      },
    });
    answers['GET /'] = { body: { installed: true, running: true, ready: true } };
    render(<StudioPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Stop workspace' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not connect to the studio. Please retry.',
    );
    expect(order).not.toContain('POST /stop');
    expect(status()).toBe('Ready to open');
  });

  it('opening hands the studio address to the host unchanged', async () => {
    const native = installNativeDouble({ open_creation_studio: () => null });
    answers['GET /'] = { body: { installed: true, running: true, ready: true } };
    answers['POST /open'] = { body: { url: 'http://127.0.0.1:4411/?t=abc' } };
    render(<StudioPage />);
    const open = await screen.findByRole('button', { name: 'Open Creation Studio' });
    fireEvent.click(open);
    expect(open).toBeDisabled();
    await waitFor(() => expect(open).toBeEnabled());
    expect(native.calls).toEqual([
      { command: 'open_creation_studio', args: { url: 'http://127.0.0.1:4411/?t=abc' } },
    ]);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('outside the desktop shell the open button reads as unreachable', async () => {
    answers['GET /'] = { body: { installed: true, running: true, ready: true } };
    answers['POST /open'] = { body: { url: 'http://127.0.0.1:4411/' } };
    render(<StudioPage />);
    fireEvent.click(await screen.findByRole('button', { name: 'Open Creation Studio' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not connect to the studio. Please retry.',
    );
  });

  it('polls two seconds after each answer, one request at a time; a failed poll keeps the last status and a later good one clears its error', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    render(<StudioPage />);
    await waitFor(() => expect(status()).toBe('Not running'));
    let release!: (answer: Answer) => void;
    answers['GET /'] = () => new Promise<Answer>((resolve) => (release = resolve));
    await act(async () => void vi.advanceTimersByTime(2000));
    // The second poll waits: no read is sent while one is in flight.
    await act(async () => void vi.advanceTimersByTime(10000));
    expect(order.filter((entry) => entry === 'GET /')).toHaveLength(2);
    await act(async () => release({ status: 503, body: { detail: 'studio_stopped' } }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not connect to the studio. Please retry.',
    );
    expect(status()).toBe('Not running');
    // A later good poll clears the poll's error line.
    answers['GET /'] = { body: { installed: true, running: true, ready: false } };
    await act(async () => void vi.advanceTimersByTime(2000));
    await waitFor(() => expect(status()).toBe('Starting the studio…'));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('stops polling when it is left', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    const { unmount } = render(<StudioPage />);
    await waitFor(() => expect(order).toHaveLength(1));
    unmount();
    await act(async () => void vi.advanceTimersByTime(10000));
    expect(order).toHaveLength(1);
  });
});

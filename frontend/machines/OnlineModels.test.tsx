// The online models of the account against a fetch double for the local
// server: brand marks, the cards' availability, the sign-in panel and its
// wait, the selection and how failures read.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { cloudChangedEvent } from '../shell/api';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { brandMarks, modelBrand, modelBrands } from './brandMarks';
import { ModelMark } from './ModelMark';
import { OnlineModels } from './OnlineModels';
import { onlineModelCatalog } from './onlineModelCatalog';

type Answer = { status?: number; body?: unknown };
let answers: Record<string, Answer | ((request: RecordedRequest) => Answer | Promise<Answer>)>;
let http: ReturnType<typeof installFetchDouble>;

const key = (request: RecordedRequest) => `${request.method} ${new URL(request.url).pathname}`;
const calls = (route: string) => http.requests.filter((request) => key(request) === route);

const signedIn = { body: { signed_in: true } };
const signedOut = { body: { signed_in: false } };
const accountList = (available: boolean, models: unknown[]) => ({ body: { available, models } });

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  answers = { 'GET /v1/cloud/status': signedOut };
  setPageGlobals({
    __FERNWICK_HTTP__: testBase,
    __FERNWICK_API_TOKEN__: testToken,
    __ZEL_PLATFORM__: 'linux',
  });
  http = installFetchDouble(async (request) => {
    const answer = answers[key(request)] ?? { status: 404, body: { detail: 'no route' } };
    return typeof answer === 'function' ? answer(request) : answer;
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  setPageGlobals({ __ZEL_PLATFORM__: undefined });
});

const card = (name: string) => screen.getByRole('button', { name: `Choose ${name}` });
const panel = () => document.querySelector<HTMLElement>('.dazaze-model-signin');
const alertLine = () => document.querySelector('.dazaze-online-models [role="alert"]');

async function mountAndChoose(name: string, onSelected = vi.fn()) {
  render(<OnlineModels onSelected={onSelected} />);
  await waitFor(() => expect(calls('GET /v1/cloud/status')).toHaveLength(1));
  fireEvent.click(card(name));
  await waitFor(() => expect(panel()).not.toBeNull());
  return onSelected;
}

describe('brand marks', () => {
  it.each([
    ['minimax/minimax-m3.1-flash', 'MiniMax', null],
    ['z-ai/glm-5.3', 'Z.AI', null],
    ['mistralai/mistral-large-4-0', 'Mistral', 'mistral'],
    ['ollama:llama3.2', 'Someone', 'meta'],
    ['llamacpp:granite-4.2-8b', '', 'ibm'],
    ['local:gemma-gemini-mix', '', 'gemma'],
    ['openai/gpt-6.2-sol', 'OpenAI', 'openai'],
    ['x-ai/grok-4.7', 'xAI', 'grok'],
    ['some/model', 'Anthropic', 'claude'],
    ['some/model', 'X-AI', 'grok'],
    ['some/model', 'MoonshotAI', 'kimi'],
    ['some/model', 'Apple', 'apple'],
    ['some/model', 'constructor', null],
  ])('%s by %s is %s', (model, provider, brand) => {
    expect(modelBrand(model, provider)).toBe(brand);
  });

  it('has one 24-unit monochrome mark per brand, as a data address', () => {
    for (const brand of modelBrands) {
      const url = brandMarks[brand];
      expect(url.startsWith('data:image/svg+xml,')).toBe(true);
      const svg = decodeURIComponent(url.slice('data:image/svg+xml,'.length));
      expect(svg).toMatch(/^<svg [^>]*viewBox="0 0 24 24" fill="currentColor"><path /);
    }
  });

  it('draws a brand as a mask in the text colour, and the sparkle without one', () => {
    const { container } = render(
      <>
        <ModelMark model="qwen3-8b" provider="Qwen" />
        <ModelMark model="z-ai/glm-5.3" provider="Z.AI" />
      </>,
    );
    const [branded, plain] = container.querySelectorAll('.dazaze-model-mark');
    expect(branded).toHaveAttribute('aria-hidden', 'true');
    expect(branded).toHaveAttribute('data-model-brand', 'qwen');
    const glyph = branded.querySelector<HTMLElement>('.dazaze-model-mark-glyph')!;
    expect(glyph.getAttribute('style')).toContain(brandMarks.qwen);
    expect(plain).toHaveAttribute('data-model-brand', 'unknown');
    expect(plain.querySelector('.dazaze-model-mark-glyph')).toBeNull();
    expect(plain.querySelector('svg')).toHaveAttribute('width', '26');
  });
});

describe('OnlineModels', () => {
  it('shows the whole catalogue in order, every card selectable while signed out', async () => {
    render(<OnlineModels onSelected={vi.fn()} />);
    expect(screen.getByText('Choose a model for your next task.')).toBeVisible();
    const cards = document.querySelectorAll('.dazaze-online-card');
    expect(onlineModelCatalog.models).toHaveLength(21);
    expect([...cards].map((c) => c.getAttribute('aria-label'))).toEqual(
      onlineModelCatalog.models.map((m) => `Choose ${m.name}`),
    );
    await waitFor(() => expect(calls('GET /v1/cloud/status')).toHaveLength(1));
    expect(calls('GET /v1/tavrel/account/models')).toHaveLength(0);
    const glm = card('GLM 5.3');
    expect(glm).toBeEnabled();
    expect(within(glm).getByRole('heading', { name: 'GLM 5.3' })).toBeVisible();
    expect(glm).toHaveTextContent('Z.AI');
    expect(glm).toHaveTextContent('Writing & work tasks');
    expect(glm.querySelector('[data-model-brand]')).toHaveAttribute('data-model-brand', 'unknown');
    expect(document.querySelector('.is-unavailable')).toBeNull();
  });

  it.each([
    ['linux', false],
    ['windows', false],
    ['macos', true],
  ])('on %s a chosen card asks to sign in (Apple offered: %s)', async (platform, apple) => {
    setPageGlobals({ __ZEL_PLATFORM__: platform });
    await mountAndChoose('Claude Opus 5.5');
    const region = screen.getByRole('region', { name: 'Sign in to use Claude Opus 5.5' });
    expect(region).toHaveFocus();
    expect(
      within(region).getByRole('heading', { name: 'Sign in to use Claude Opus 5.5' }),
    ).toBeVisible();
    expect(region).toHaveTextContent('Online models run with your Tavrel account.');
    expect(within(region).queryByRole('button', { name: 'Continue with Apple' }) !== null).toBe(
      apple,
    );
    expect(within(region).getByRole('button', { name: 'Continue with Google' })).toBeEnabled();
    expect(within(region).getByRole('button', { name: 'Continue with email' })).toBeEnabled();
    expect(alertLine()).toBeNull();
  });

  it('signs in through the browser, raises the cloud notice and loads the account list', async () => {
    const notices = vi.fn();
    window.addEventListener(cloudChangedEvent, notices);
    answers['POST /v1/cloud/login'] = { body: { ok: true } };
    answers['GET /v1/tavrel/account/models'] = accountList(true, [{ id: 'openai/gpt-6.2-sol' }]);
    await mountAndChoose('GPT-6.2 Sol');
    fireEvent.click(screen.getByRole('button', { name: 'Continue with Google' }));
    expect(await screen.findByText('Check your browser…')).toBeVisible();
    expect(screen.getByRole('button', { name: 'Continue with email' })).toBeDisabled();
    expect(calls('POST /v1/cloud/login')[0].body).toEqual({ provider: 'google' });
    answers['GET /v1/cloud/status'] = signedIn;
    const use = await screen.findByRole('button', { name: 'Use this model' }, { timeout: 3000 });
    expect(screen.getByRole('region', { name: 'GPT-6.2 Sol' })).toBeVisible();
    expect(use).toBeEnabled();
    expect(notices).toHaveBeenCalledTimes(1);
    expect(calls('GET /v1/tavrel/account/models')).toHaveLength(1);
    expect(screen.queryByText('Check your browser…')).toBeNull();
    window.removeEventListener(cloudChangedEvent, notices);
  });

  it('e-mail sign-in sends no provider; a refused start asks to try again', async () => {
    answers['POST /v1/cloud/login'] = { status: 503, body: { detail: 'not configured' } };
    await mountAndChoose('Grok 4.7');
    fireEvent.click(screen.getByRole('button', { name: 'Continue with email' }));
    await waitFor(() =>
      expect(alertLine()).toHaveTextContent('Sign-in did not finish. Please try again.'),
    );
    expect(calls('POST /v1/cloud/login')[0].body).toEqual({});
    expect(screen.getByRole('button', { name: 'Continue with email' })).toBeEnabled();
  });

  it('a sign-in that never finishes gives up with a retry text', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    answers['POST /v1/cloud/login'] = { body: { ok: true } };
    render(<OnlineModels onSelected={vi.fn()} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    fireEvent.click(card('Grok 4.7'));
    await act(() => vi.advanceTimersByTimeAsync(0));
    fireEvent.click(screen.getByRole('button', { name: 'Continue with Google' }));
    await act(() => vi.advanceTimersByTimeAsync(200_000));
    expect(alertLine()).toHaveTextContent('Sign-in did not finish. Please try again.');
    expect(screen.queryByText('Check your browser…')).toBeNull();
  });

  it('closing the panel stops a pending sign-in; its late end changes nothing', async () => {
    answers['POST /v1/cloud/login'] = { body: { ok: true } };
    await mountAndChoose('Kimi K3.1 Pro');
    fireEvent.click(screen.getByRole('button', { name: 'Continue with Google' }));
    await screen.findByText('Check your browser…');
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(panel()).toBeNull();
    const polled = calls('GET /v1/cloud/status').length;
    answers['GET /v1/cloud/status'] = signedIn;
    await new Promise((resolve) => setTimeout(resolve, 1200));
    expect(calls('GET /v1/cloud/status')).toHaveLength(polled);
    expect(calls('GET /v1/tavrel/account/models')).toHaveLength(0);
    expect(panel()).toBeNull();
    expect(alertLine()).toBeNull();
  });

  it('marks the models the account list leaves out or refuses, with their reasons', async () => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(true, [
      { id: 'openai/gpt-6.2-sol', available: true },
      { id: 'google/gemini-4-neon', available: false, reason: 'region_restricted' },
    ]);
    render(<OnlineModels onSelected={vi.fn()} />);
    await waitFor(() => expect(document.querySelector('.is-unavailable')).not.toBeNull());
    expect(card('GPT-6.2 Sol')).toBeEnabled();
    const neon = card('Gemini 4 Neon');
    expect(neon).toBeDisabled();
    expect(neon).toHaveTextContent('Unavailable Not available in your region.');
    const glm = card('GLM 5.3');
    expect(glm).toBeDisabled();
    expect(glm).toHaveClass('is-unavailable');
    expect(within(glm).getByText('Unavailable').tagName).toBe('STRONG');
    expect(glm).toHaveTextContent('This model is not enabled for this service.');
    expect(document.querySelectorAll('.is-unavailable')).toHaveLength(20);
  });

  it('an account without online models: listed ones unavailable, the rest selectable but not usable', async () => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(false, [{ id: 'x-ai/grok-4.7' }]);
    render(<OnlineModels onSelected={vi.fn()} />);
    await waitFor(() =>
      expect(alertLine()).toHaveTextContent(
        'Online models are not enabled yet. Your local models still work.',
      ),
    );
    expect(card('Grok 4.7')).toHaveTextContent('Online models are not enabled yet.');
    expect(card('Grok 4.7')).toBeDisabled();
    expect(document.querySelectorAll('.is-unavailable')).toHaveLength(1);
    fireEvent.click(card('GLM 5.3'));
    const use = await screen.findByRole('button', { name: 'Use this model' });
    await waitFor(() => expect(alertLine()).not.toBeNull());
    expect(use).toBeDisabled();
  });

  it('uses the model: the account selects it and the caller gets the online id', async () => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(true, []);
    let release!: (answer: Answer) => void;
    answers['POST /v1/tavrel/account/model'] = () => new Promise((resolve) => (release = resolve));
    const onSelected = await mountAndChoose('Mistral Large 4');
    const region = screen.getByRole('region', { name: 'Mistral Large 4' });
    fireEvent.click(within(region).getByRole('button', { name: 'Use this model' }));
    expect(within(region).getByRole('button', { name: 'Preparing…' })).toBeDisabled();
    expect(card('GPT-6.2 Sol')).toBeDisabled();
    expect(calls('POST /v1/tavrel/account/model')[0].body).toEqual({
      model: 'mistralai/mistral-large-4-0',
    });
    await act(async () =>
      release({ body: { ok: true, model_id: 'tavrel:mistralai/mistral-large-4-0' } }),
    );
    expect(onSelected).toHaveBeenCalledWith('tavrel:mistralai/mistral-large-4-0');
    expect(panel()).toBeNull();
    expect(card('GPT-6.2 Sol')).toBeEnabled();
  });

  it('closing the panel during a selection frees the cards and drops the late answer', async () => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(true, []);
    let release!: (answer: Answer) => void;
    answers['POST /v1/tavrel/account/model'] = () => new Promise((resolve) => (release = resolve));
    const onSelected = await mountAndChoose('Claude Sonnet 5.5');
    fireEvent.click(await screen.findByRole('button', { name: 'Use this model' }));
    expect(card('GPT-6.2 Sol')).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Close' }));
    expect(card('GPT-6.2 Sol')).toBeEnabled();
    await act(async () =>
      release({ body: { ok: true, model_id: 'tavrel:anthropic/claude-sonnet-5.5' } }),
    );
    expect(onSelected).not.toHaveBeenCalled();
    expect(panel()).toBeNull();
  });

  it.each([
    [{ body: { ok: true, model_id: 'tavrel:openai/gpt-6-luna' } }, 'This model is temporarily'],
    [{ status: 403, body: { detail: { code: 'online_not_enabled' } } }, 'are not enabled yet'],
    [{ status: 502, body: { detail: { code: 'connection_unavailable' } } }, 'Could not reach'],
    [{ status: 429, body: { detail: { code: 'service_busy' } } }, 'Online tasks are busy.'],
    [{ status: 404, body: { detail: { code: 'model_unavailable' } } }, 'This model is temporarily'],
    [{ status: 403, body: { detail: { code: 'region_restricted' } } }, 'Not available in your'],
    [{ status: 403, body: { detail: { code: 'region_unknown' } } }, 'Region could not be'],
    [{ status: 500, body: { detail: { code: 'something_else' } } }, 'This model is temporarily'],
  ])('a failed selection (%j) reads "%s…" and selects nothing', async (answer, text) => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(true, []);
    answers['POST /v1/tavrel/account/model'] = answer;
    const onSelected = await mountAndChoose('GPT-6 Sol');
    fireEvent.click(await screen.findByRole('button', { name: 'Use this model' }));
    await waitFor(() => expect(alertLine()).toHaveTextContent(text));
    expect(onSelected).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Use this model' })).toBeEnabled();
  });

  it('a 401 of the account falls back to the sign-in buttons without an error line', async () => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(true, []);
    answers['POST /v1/tavrel/account/model'] = { status: 401, body: { detail: 'signed out' } };
    const unauthorized = vi.fn();
    window.addEventListener('quillmarsh:api-unauthorized', unauthorized);
    await mountAndChoose('GPT-6 Sol');
    fireEvent.click(await screen.findByRole('button', { name: 'Use this model' }));
    expect(await screen.findByRole('button', { name: 'Continue with Google' })).toBeVisible();
    expect(screen.getByRole('region', { name: 'Sign in to use GPT-6 Sol' })).toBeVisible();
    expect(alertLine()).toBeNull();
    expect(unauthorized).not.toHaveBeenCalled();
    window.removeEventListener('quillmarsh:api-unauthorized', unauthorized);
  });

  it('an account list that fails its checks reads as unavailable', async () => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(true, [
      { id: 'openai/gpt-6-sol', available: true, reason: 'region_unknown' },
    ]);
    await mountAndChoose('GPT-6 Sol');
    await waitFor(() =>
      expect(alertLine()).toHaveTextContent(
        'This model is temporarily unavailable. Try another model.',
      ),
    );
    expect(document.querySelector('.is-unavailable')).toBeNull();
  });

  it('a chosen card whose sign-in state cannot be read says it retries', async () => {
    answers['GET /v1/cloud/status'] = { status: 500, body: {} };
    render(<OnlineModels onSelected={vi.fn()} />);
    fireEvent.click(card('Claude Haiku 5.5'));
    await waitFor(() =>
      expect(alertLine()).toHaveTextContent('Could not check your account. Retrying…'),
    );
    expect(panel()).toBeNull();
    expect(card('Claude Haiku 5.5')).toBeEnabled();
  });

  it('a blocked chosen model shows its reason and cannot be used', async () => {
    answers['GET /v1/cloud/status'] = signedIn;
    answers['GET /v1/tavrel/account/models'] = accountList(true, [{ id: 'openai/gpt-6-sol' }]);
    render(<OnlineModels onSelected={vi.fn()} />);
    // Before the list answers, every card can be chosen.
    fireEvent.click(card('GLM 5.3 Flash'));
    const use = await screen.findByRole('button', { name: 'Use this model' });
    const region = screen.getByRole('region', { name: 'GLM 5.3 Flash' });
    await waitFor(() =>
      expect(within(region).getByRole('status')).toHaveTextContent(
        'This model is not enabled for this service.',
      ),
    );
    expect(use).toBeDisabled();
  });
});

// The web search page against an in-memory server behind the fetch double.
import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import {
  installFetchDouble,
  testBase,
  useTestServerGlobals,
} from '../shell/api/fetchDouble.testing';
import { initI18n, setLanguage } from '../shell/i18n';
import { WebAndToolsSettings, type WebSearchSettings } from './WebAndToolsSettings';

beforeAll(async () => {
  await initI18n();
});

let state: WebSearchSettings;
let refuse: string | null;
let http: ReturnType<typeof installFetchDouble>;

beforeEach(async () => {
  await setLanguage('en');
  useTestServerGlobals();
  refuse = null;
  state = {
    provider: 'duckduckgo',
    fetch_via_provider: false,
    providers: [
      {
        name: 'duckduckgo',
        display_name: 'DuckDuckGo',
        key_mode: 'none',
        has_key: false,
        key_source: 'none',
        supports_fetch: false,
      },
      {
        name: 'you',
        display_name: 'You.com',
        key_mode: 'optional',
        has_key: false,
        key_source: 'none',
        supports_fetch: true,
      },
      {
        name: 'brave',
        display_name: 'Brave Search',
        key_mode: 'required',
        has_key: false,
        key_source: 'none',
        key_url: 'https://example.com/keys',
      },
      {
        name: 'tavily',
        display_name: 'Tavily',
        key_mode: 'required',
        has_key: true,
        key_source: 'env',
        key_env: 'TAVILY_API_KEY',
      },
    ],
  };
  http = installFetchDouble((request) => {
    const path = request.url.slice(testBase.length);
    const answer = () =>
      refuse !== null
        ? { body: refuse ? { ok: false, error: refuse } : { ok: false } }
        : { body: { ok: true, ...state } };
    const provider = (name: string) => state.providers.find((p) => p.name === name)!;
    if (path.endsWith('/v1/web-search') && request.method === 'GET') return { body: state };
    if (path.endsWith('/v1/web-search') && request.method === 'POST') {
      if (refuse === null) state.provider = (request.body as { provider: string }).provider;
      return answer();
    }
    const key = /\/v1\/web-search\/keys\/([^/]+)$/.exec(path);
    if (key && refuse === null) {
      const p = provider(decodeURIComponent(key[1]));
      p.has_key = request.method === 'PUT';
      p.key_source = request.method === 'PUT' ? 'store' : 'none';
    }
    if (key) return answer();
    if (path.endsWith('/fetch-via-provider')) {
      if (refuse === null)
        state.fetch_via_provider = (request.body as { enabled: boolean }).enabled;
      return answer();
    }
    return { status: 404, body: {} };
  });
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const row = (name: string) => document.querySelector(`[data-provider="${name}"]`) as HTMLElement;

it('a service that needs a key is chosen only once it has one; blanks send nothing', async () => {
  render(<WebAndToolsSettings machine={null} />);
  await screen.findByText('Brave Search');
  expect(within(row('duckduckgo')).queryByRole('button')).not.toBeInTheDocument();
  expect(row('duckduckgo')).toHaveTextContent(
    'No key. Rate-limited, fine for occasional searches.',
  );
  expect(row('duckduckgo')).toHaveTextContent('In use');
  expect(within(row('brave')).getByRole('radio')).toBeDisabled();
  expect(row('tavily')).toHaveTextContent('Key from environment TAVILY_API_KEY');
  fireEvent.click(within(row('tavily')).getByRole('button', { name: 'Update key' }));
  expect(
    within(row('tavily')).queryByRole('button', { name: 'Remove key' }),
  ).not.toBeInTheDocument();

  fireEvent.click(within(row('brave')).getByRole('button', { name: 'Add key' }));
  expect(
    within(row('tavily')).queryByRole('button', { name: 'Test and save' }),
  ).not.toBeInTheDocument();
  const input = within(row('brave')).getByPlaceholderText('Brave Search API key');
  expect(input).toHaveFocus();
  fireEvent.change(input, { target: { value: '   ' } });
  fireEvent.keyDown(input, { key: 'Enter' });
  expect(within(row('brave')).getByRole('button', { name: 'Test and save' })).toBeDisabled();
  expect(http.requests.filter((r) => r.method === 'PUT')).toHaveLength(0);

  refuse = 'The key did not work for a test search.';
  fireEvent.change(input, { target: { value: ' bad-key ' } });
  fireEvent.keyDown(input, { key: 'Enter' });
  await within(row('brave')).findByText('The key did not work for a test search.');
  expect(input).toHaveValue(' bad-key ');

  refuse = null;
  fireEvent.click(within(row('brave')).getByRole('button', { name: 'Test and save' }));
  await waitFor(() => expect(row('brave')).toHaveTextContent('Key saved'));
  const put = http.requests.filter((r) => r.method === 'PUT').at(-1)!;
  expect(put.url).toBe(`${testBase}/v1/web-search/keys/brave`);
  expect(put.body).toEqual({ api_key: 'bad-key' });
  expect(within(row('brave')).getByRole('radio')).toBeEnabled();
  fireEvent.click(within(row('brave')).getByRole('radio'));
  await waitFor(() => expect(row('brave')).toHaveTextContent('In use'));

  fireEvent.click(within(row('brave')).getByRole('button', { name: 'Update key' }));
  fireEvent.click(within(row('brave')).getByRole('button', { name: 'Remove key' }));
  await waitFor(() => expect(row('brave')).not.toHaveTextContent('Key saved'));
  // The service in use stays choosable even without its key.
  expect(within(row('brave')).getByRole('radio')).toBeEnabled();
});

it('the fetch option shows under the service in use only, and a refusal puts it back', async () => {
  state.provider = 'you';
  render(<WebAndToolsSettings machine={{ id: 'cloud:abc', name: 'Laptop' }} />);
  const box = await screen.findByRole('checkbox', { name: /Also fetch pages through You.com/ });
  expect(screen.getAllByRole('checkbox')).toHaveLength(1);
  expect(
    screen.getByText(/on Laptop\. Each choice applies to new sessions there\./),
  ).toBeInTheDocument();
  refuse = '';
  fireEvent.click(box);
  await within(row('you')).findByText("That didn't work. Try again.");
  expect(box).not.toBeChecked();
  refuse = null;
  fireEvent.click(box);
  await waitFor(() => expect(box).toBeChecked());
  expect(http.requests.at(-1)!.url).toBe(
    `${testBase}/v1/cloud/machines/abc/p/v1/web-search/fetch-via-provider`,
  );
});

it('a failed load shows only its line', async () => {
  http.fetchDouble.mockImplementation(async () => new Response('{}', { status: 502 }));
  render(<WebAndToolsSettings machine={null} />);
  expect(await screen.findByText("Couldn't load the web search settings.")).toBeInTheDocument();
  expect(screen.queryByRole('radio')).not.toBeInTheDocument();
});

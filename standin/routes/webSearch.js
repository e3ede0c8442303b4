// The web search settings of a machine: the service in use, a key per
// service (only the fact that one is stored is kept, never the key) and
// whether pages are also fetched through the service.
import { fail } from '../router.js';

function webSearchOf(state) {
  if (!state.webSearchSettings) {
    state.webSearchSettings = {
      provider: 'duckduckgo',
      fetch_via_provider: false,
      providers: [
        {
          name: 'duckduckgo',
          display_name: 'DuckDuckGo',
          key_mode: 'none',
          supports_fetch: false,
        },
        {
          name: 'you',
          display_name: 'You.com',
          key_mode: 'optional',
          key_url: 'https://you.example.com/keys',
          supports_fetch: true,
        },
        {
          name: 'brave',
          display_name: 'Brave Search',
          key_mode: 'required',
          key_url: 'https://brave.example.com/keys',
          supports_fetch: false,
        },
      ],
      stored: new Set(),
      env: {},
    };
  }
  return state.webSearchSettings;
}

function view(state) {
  const ws = webSearchOf(state);
  return {
    provider: ws.provider,
    fetch_via_provider: ws.fetch_via_provider,
    providers: ws.providers.map((p) => {
      const source = ws.stored.has(p.name) ? 'store' : ws.env[p.name] ? 'env' : 'none';
      return {
        ...p,
        has_key: source !== 'none',
        key_source: source,
        key_env: ws.env[p.name] ?? '',
      };
    }),
  };
}

const refuse = (state, error) => ({ ok: false, error, ...view(state) });

export function register({ router }) {
  router.get('/v1/web-search', ({ state }) => view(state));
  router.post('/v1/web-search', ({ state, body }) => {
    const ws = webSearchOf(state);
    const provider = view(state).providers.find((p) => p.name === body?.provider);
    if (!provider) return refuse(state, `Unknown search service: ${String(body?.provider)}`);
    if (provider.key_mode === 'required' && !provider.has_key)
      return refuse(state, `Add a key for ${provider.display_name} first.`);
    ws.provider = provider.name;
    if (!provider.supports_fetch) ws.fetch_via_provider = false;
    return { ok: true, ...view(state) };
  });
  // A key is "tested" with one search: keys that read "bad", or are too
  // short to be real, fail that test and are not stored.
  router.put('/v1/web-search/keys/:provider', ({ state, params, body }) => {
    const ws = webSearchOf(state);
    const provider = ws.providers.find((p) => p.name === params.provider);
    if (!provider) return fail(404, 'No such search service.');
    if (provider.key_mode === 'none')
      return refuse(state, `${provider.display_name} takes no key.`);
    const key = typeof body?.api_key === 'string' ? body.api_key : '';
    if (key.length < 8 || key.includes('bad'))
      return refuse(state, `The test search with this key failed at ${provider.display_name}.`);
    ws.stored.add(provider.name);
    return { ok: true, ...view(state) };
  });
  router.delete('/v1/web-search/keys/:provider', ({ state, params }) => {
    const ws = webSearchOf(state);
    if (!ws.providers.some((p) => p.name === params.provider))
      return fail(404, 'No such search service.');
    ws.stored.delete(params.provider);
    return { ok: true, ...view(state) };
  });
  router.post('/v1/web-search/fetch-via-provider', ({ state, body }) => {
    const ws = webSearchOf(state);
    const current = ws.providers.find((p) => p.name === ws.provider);
    if (typeof body?.enabled !== 'boolean') return refuse(state, 'enabled must be true or false.');
    if (body.enabled && !current?.supports_fetch)
      return refuse(state, `${current?.display_name ?? ws.provider} cannot fetch pages.`);
    ws.fetch_via_provider = body.enabled;
    return { ok: true, ...view(state) };
  });

  // Test control: keys that come from the environment, by service name.
  router.post('/__standin/web-search', ({ state, body }) => {
    const ws = webSearchOf(state);
    if (body?.env && typeof body.env === 'object') ws.env = { ...body.env };
    return { ok: true, ...view(state) };
  });
}

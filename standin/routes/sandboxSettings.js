// The sandbox settings of a machine: the chosen type and network profile,
// the allowed sites, the files and tool folders shown to sandboxes, the
// one-time Windows setup and the OpenShell readiness and setup job. Every
// save answers the whole configuration, as the server does.
import { fail } from '../router.js';

const platformOf = () =>
  process.platform === 'win32' ? 'win32' : process.platform === 'darwin' ? 'darwin' : 'linux';

const PRESETS = [
  {
    name: 'ssh',
    path: '~/.ssh',
    kind: 'folder',
    label: 'credential',
    hosts: ['github.com:22'],
  },
  {
    name: 'gh',
    path: '~/.config/gh/hosts.yml',
    kind: 'file',
    label: 'credential',
  },
  { name: 'aws', path: '~/.aws/config', kind: 'file', label: 'configuration' },
  { name: 'npm', path: '~/.npmrc', label: 'credential' },
];

const SITES = [
  { group: 'code-hosts', hosts: ['github.com:443', 'gitlab.com:443'] },
  {
    group: 'package-registries',
    hosts: ['modules.example.org:443', 'packages.example.org:443', 'files.example.org:443'],
  },
  { group: 'search-apis', hosts: ['api.search.example.net:443'] },
];

const HOST_PORT = /^(\*\.)?[a-z0-9-]+(\.[a-z0-9-]+)+:\d{1,5}$/;

function initialReadiness() {
  return [
    { key: 'docker', state: 'ok', what: 'Docker is running' },
    { key: 'openshell', state: 'ok', what: 'OpenShell is installed' },
    { key: 'base_image', state: 'todo', what: 'Download the base image' },
  ];
}

function sandboxOf(state) {
  if (!state.sandboxSettings) {
    const platform = platformOf();
    state.sandboxSettings = {
      config: {
        platform,
        provider: '',
        effective_provider: 'direct',
        providers: [
          { name: 'direct', usable: true, why: '', state: '' },
          {
            name: 'seatbelt',
            usable: platform === 'darwin',
            why: 'Needs macOS.',
            state: '',
          },
          {
            name: 'windows',
            usable: platform === 'win32',
            why: 'Needs Windows.',
            state: '',
          },
          {
            name: 'openshell',
            usable: false,
            why: 'The base image is not on this machine yet.',
            state: 'needs_download',
          },
        ],
        network_profiles: [{ name: 'allowlist' }, { name: 'open' }],
        network_profile: 'allowlist',
        network_hosts: [],
        network_sites: SITES,
        credentials: [],
        toolchains: [
          {
            name: 'rustup',
            title: 'Rust toolchains',
            path: '~/.rustup',
            enabled: false,
          },
        ],
        config_path: '~/.config/quillmarsh/sandbox.toml',
      },
      job: {
        status: 'idle',
        rows: [],
        progress: { layers_done: 0, layers_total: 0, elapsed_s: 0 },
      },
      readiness: initialReadiness(),
    };
  }
  return state.sandboxSettings;
}

// The configuration as the page reads it, with the fields the server fills
// in: what is at each path, the presets not yet added, missing tool folders.
function view(state) {
  const { config } = sandboxOf(state);
  const added = new Set(config.credentials.map((c) => c.name));
  const answer = {
    ...config,
    credentials: config.credentials.map((c) => {
      const preset = PRESETS.find((p) => p.name === c.name);
      const kind = preset ? preset.kind : c.path.endsWith('/') ? 'folder' : 'file';
      return { ...c, ...(kind ? { kind } : {}), shipped: Boolean(preset) };
    }),
    credential_presets: PRESETS.filter((p) => !added.has(p.name)).map((p) => ({
      ...p,
      enabled: false,
      shipped: true,
    })),
    toolchains: config.toolchains.map((c) => ({
      ...c,
      exists: c.name !== 'rustup',
      shipped: c.name === 'rustup',
    })),
  };
  if (config.platform === 'win32' && config.windows_setup)
    answer.windows_setup = { ...config.windows_setup };
  return answer;
}

const underHome = (path) =>
  typeof path === 'string' && path.startsWith('~/') && path.length > 2 && !path.includes('..');

function applyChange(config, body) {
  const keys = Object.keys(body ?? {});
  if (keys.length !== 1) return 'Send exactly one setting.';
  const [key] = keys;
  const value = body[key];
  if (key === 'provider') {
    const provider = config.providers.find((p) => p.name === value);
    if (!provider) return `Unknown sandbox type: ${String(value)}`;
    if (value === 'windows' && config.windows_setup?.state !== 'ready')
      return 'The Windows sandbox is not set up yet.';
    if (!provider.usable) return provider.why || 'That sandbox type cannot be used here.';
    config.provider = value === 'direct' ? '' : value;
    return null;
  }
  if (key === 'network_profile') {
    if (!config.network_profiles.some((p) => p.name === value))
      return `Unknown network profile: ${String(value)}`;
    config.network_profile = value;
    return null;
  }
  if (key === 'network_hosts') {
    if (!Array.isArray(value) || !value.every((h) => typeof h === 'string' && HOST_PORT.test(h)))
      return 'Every site must be a host name and a port.';
    config.network_hosts = [...new Set(value)];
    return null;
  }
  if (key === 'credentials') {
    if (!Array.isArray(value)) return 'The files must be a list.';
    const next = [];
    for (const entry of value) {
      if (typeof entry?.name !== 'string' || !entry.name) return 'Every file needs a name.';
      const preset = PRESETS.find((p) => p.name === entry.name);
      const known = config.credentials.find((c) => c.name === entry.name);
      const merged = { ...(preset ?? {}), ...(known ?? {}), ...entry };
      delete merged.kind;
      delete merged.shipped;
      if (!underHome(merged.path))
        return `Only paths under your home folder: ${String(merged.path)}`;
      next.push(merged);
    }
    config.credentials = next;
    return null;
  }
  if (key === 'toolchains') {
    if (!Array.isArray(value)) return 'The tool folders must be a list.';
    for (const entry of value) {
      if (typeof entry?.name !== 'string' || !entry.name) return 'Every tool folder needs a name.';
      if (!underHome(entry.path))
        return `Only folders under your home folder: ${String(entry.path)}`;
    }
    config.toolchains = value.map(({ exists: _e, shipped: _s, ...rest }) => rest);
    return null;
  }
  return `Unknown setting: ${key}`;
}

export function register({ router }) {
  router.get('/v1/settings/sandbox', ({ state }) => view(state));
  router.post('/v1/settings/sandbox', ({ state, body }) => {
    const { config } = sandboxOf(state);
    const before = config.provider;
    const error = applyChange(config, body);
    if (error) return { ok: false, error, ...view(state) };
    const rebuilt =
      config.provider !== before
        ? [...state.sessions.values()].filter((s) => s.sandboxed).map((s) => s.session_id)
        : [];
    return { ok: true, ...view(state), rebuilt_sessions: rebuilt };
  });

  router.get('/v1/settings/sandbox/readiness', ({ state }) => {
    const { config, readiness } = sandboxOf(state);
    const steps = readiness.map((s) => ({ ...s }));
    return {
      platform: config.platform,
      supported: config.platform !== 'win32',
      steps,
      all_ok: steps.every((s) => s.state === 'ok' || s.state === 'fixed'),
    };
  });
  // The setup job moves one layer of the base image per read, so a test
  // sees it run and finish without waiting on a clock.
  router.get('/v1/settings/sandbox/setup', ({ state }) => {
    const sandbox = sandboxOf(state);
    const { job } = sandbox;
    if (job.status === 'running') {
      job.progress.layers_done += 1;
      job.progress.elapsed_s += 20;
      if (job.progress.layers_done >= job.progress.layers_total) {
        job.status = 'done';
        sandbox.readiness = sandbox.readiness.map((s) => ({
          ...s,
          state: 'ok',
        }));
        job.rows = sandbox.readiness.map((s) => ({ ...s }));
        const openshell = sandbox.config.providers.find((p) => p.name === 'openshell');
        Object.assign(openshell, { usable: true, why: '', state: '' });
      }
    }
    return structuredClone(job);
  });
  router.post('/v1/settings/sandbox/setup', ({ state }) => {
    const sandbox = sandboxOf(state);
    if (sandbox.config.platform === 'win32')
      return fail(409, 'OpenShell is not offered on Windows.');
    if (sandbox.job.status !== 'running') {
      sandbox.job = {
        status: 'running',
        rows: sandbox.readiness.map((s) =>
          s.key === 'base_image' ? { ...s, state: 'running' } : { ...s },
        ),
        progress: { layers_done: 0, layers_total: 3, elapsed_s: 0 },
      };
    }
    return structuredClone(sandbox.job);
  });
  router.post('/v1/settings/sandbox/setup/cancel', ({ state }) => {
    const sandbox = sandboxOf(state);
    if (sandbox.job.status === 'running') sandbox.job.status = 'cancelled';
    return structuredClone(sandbox.job);
  });

  router.post('/v1/settings/sandbox/windows/setup', ({ state }) => {
    const { config } = sandboxOf(state);
    if (config.platform !== 'win32')
      return {
        ok: false,
        error: 'The Windows sandbox needs Windows.',
        ...view(state),
      };
    config.windows_setup = {
      state: 'ready',
      can_elevate: true,
      set_up_at: new Date().toISOString(),
    };
    config.providers.find((p) => p.name === 'windows').usable = true;
    config.provider = 'windows';
    return {
      ok: true,
      checked: 'the profile folder could not be read',
      ...view(state),
    };
  });
  router.post('/v1/settings/sandbox/windows/remove', ({ state }) => {
    const { config } = sandboxOf(state);
    if (config.windows_setup?.state !== 'ready')
      return {
        ok: false,
        error: 'There is no Windows sandbox setup to remove.',
      };
    config.windows_setup = { ...config.windows_setup, state: 'absent' };
    if (config.provider === 'windows') config.provider = '';
    return { ok: true, ...view(state) };
  });

  // Test control: merges fields into the configuration (for a platform of
  // the test's choice, say) and, with `readiness`, replaces the steps.
  router.post('/__standin/sandbox', ({ state, body }) => {
    const sandbox = sandboxOf(state);
    const { readiness, ...fields } = body ?? {};
    Object.assign(sandbox.config, fields);
    // The built-in sandboxes follow the platform the test chose.
    for (const provider of sandbox.config.providers) {
      if (provider.name === 'seatbelt') provider.usable = sandbox.config.platform === 'darwin';
      if (provider.name === 'windows') provider.usable = sandbox.config.platform === 'win32';
    }
    if (Array.isArray(readiness)) sandbox.readiness = readiness;
    return { ok: true, ...view(state) };
  });
}

// The local model library (models this computer can download and run, and
// the search of the model hub for more) and the creation studio's process.
// Downloads advance one step each time the list is read, and the studio
// becomes ready on the status read after its start, so a page that polls
// sees every state in turn without the stand-in keeping timers.
import { fail } from '../router.js';

const GB = 1_000_000_000;

function seededModels() {
  return [
    {
      id: 'qwen35-4b',
      kind: 'local',
      name: 'Qwen 3.5 4B',
      description: 'Small and quick.',
      provider: 'Qwen',
      parameters: '4B',
      memory_gb: 8,
      bytes: 2.6 * GB,
      status: 'active',
      progress: 100,
    },
    {
      id: 'qwen3-8b',
      kind: 'local',
      name: 'Qwen 3 8B',
      description: 'Balanced.',
      provider: 'Qwen',
      parameters: '8B',
      memory_gb: 16,
      bytes: 5.03 * GB,
      status: 'available',
      progress: 0,
    },
    {
      id: 'gemma4-e4b',
      kind: 'local',
      name: 'Gemma 4 E4B',
      description: 'Many languages.',
      provider: 'Google',
      parameters: 'E4B',
      memory_gb: 8,
      bytes: 3.1 * GB,
      status: 'paused',
      progress: 40,
    },
    {
      id: 'embedder',
      kind: 'embedding',
      name: 'Text embedder',
      description: 'Not a chat model.',
      provider: 'Nomic',
      parameters: '0.1B',
      memory_gb: 1,
      bytes: 0.3 * GB,
      status: 'ready',
      progress: 100,
    },
  ];
}

// The hub's repositories: one public with a file too large to be complete,
// one gated, one with no GGUF files at all.
const hubRepos = [
  {
    repo: 'mistral-community/Mistral-Small-GGUF',
    license: 'apache-2.0',
    capability_hint: 'text',
    gated: false,
    files: [
      {
        filename: 'mistral-small-q4_k_m.gguf',
        bytes: 7.2 * GB,
        compatible: true,
      },
      {
        filename: 'mistral-small-q8_0-00001-of-00002.gguf',
        bytes: 12.5 * GB,
        note: 'Split file',
        compatible: false,
      },
    ],
  },
  {
    repo: 'google/gemma-vision-GGUF',
    license: 'gemma',
    capability_hint: 'image',
    gated: true,
    files: [{ filename: 'gemma-vision-q4.gguf', bytes: 4.4 * GB, compatible: true }],
  },
  {
    repo: 'meta-llama/Llama-Omni',
    license: 'llama',
    capability_hint: 'multimodal',
    gated: false,
    files: [],
  },
];

function library(state) {
  state.modelLibrary ??= { models: seededModels(), failList: false };
  return state.modelLibrary;
}

function studio(state) {
  state.studio ??= {
    installed: true,
    running: false,
    ready: false,
    error: undefined,
  };
  return state.studio;
}

function modelIdOf(model) {
  return `llamacpp:${model.id}`;
}

// One step of every download in progress, and of every pause under way.
function advance(models) {
  for (const model of models) {
    if (model.status === 'pausing') model.status = 'paused';
    else if (model.status === 'downloading') {
      model.progress = Math.min(100, model.progress + 25);
      if (model.progress >= 100) model.status = 'ready';
    }
  }
}

function studioView(s) {
  const view = { installed: s.installed, running: s.running, ready: s.ready };
  if (s.error) view.error = s.error;
  return view;
}

export function register({ router }) {
  router.get('/v1/tavrel/models', ({ state }) => {
    const lib = library(state);
    if (lib.failList) return fail(503, 'The model library is not ready.');
    advance(lib.models);
    return { models: lib.models };
  });

  router.get('/v1/tavrel/models/hub/search', ({ query }) => {
    const q = (query.get('q') ?? '').trim().toLowerCase();
    if (q.length < 2) return fail(400, 'Type at least two letters.');
    return {
      models: hubRepos
        .filter((r) => r.repo.toLowerCase().includes(q))
        .map((r) => ({ repo: r.repo })),
    };
  });
  router.get('/v1/tavrel/models/hub/files', ({ query }) => {
    const repo = hubRepos.find((r) => r.repo === query.get('repo'));
    return repo ?? fail(404, 'This repository was not found.');
  });
  router.post('/v1/tavrel/models/hub/download', ({ state, body }) => {
    const repo = hubRepos.find((r) => r.repo === body?.repo);
    const file = repo?.files.find((f) => f.filename === body?.filename);
    if (!repo || !file) return fail(404, 'This file was not found.');
    if (repo.gated) return fail(403, 'This repository requires access.');
    if (!file.compatible) return fail(400, 'This file cannot run here.');
    const lib = library(state);
    const id = `hub-${file.filename.replace(/\.gguf$/, '')}`;
    if (!lib.models.some((m) => m.id === id)) {
      lib.models.push({
        id,
        kind: 'local',
        name: file.filename,
        description: repo.repo,
        provider: repo.repo.split('/')[0],
        parameters: '',
        memory_gb: Math.ceil((file.bytes / GB) * 1.5),
        bytes: file.bytes,
        status: 'downloading',
        progress: 0,
      });
    }
    return { ok: true };
  });

  router.post('/v1/tavrel/models/:model/:action', ({ state, params }) => {
    const lib = library(state);
    const model = lib.models.find((m) => m.id === params.model);
    if (!model) return fail(404, 'This model is not in the library.');
    switch (params.action) {
      case 'download':
        if (model.status !== 'available' && model.status !== 'paused')
          return fail(409, 'This model is already downloaded.');
        model.status = 'downloading';
        return { ok: true };
      case 'pause':
        if (model.status !== 'downloading') return fail(409, 'Nothing to pause.');
        model.status = 'pausing';
        return { ok: true };
      case 'activate':
        if (model.status !== 'ready' && model.status !== 'active')
          return fail(409, 'Download this model first.');
        for (const other of lib.models) if (other.status === 'active') other.status = 'ready';
        model.status = 'active';
        // An activated model is one the server now offers for sessions.
        if (!state.settings.models.includes(modelIdOf(model))) {
          state.settings.models.push(modelIdOf(model));
          state.settings.model_labels[modelIdOf(model)] = model.name;
        }
        return { ok: true, model_id: modelIdOf(model) };
      default:
        return fail(400, 'Unknown action.');
    }
  });

  router.get('/v1/tavrel/studio', ({ state }) => {
    const s = studio(state);
    const view = studioView(s);
    // The studio answers on the read after its start.
    if (s.running && !s.ready) s.ready = true;
    return view;
  });
  router.post('/v1/tavrel/studio/start', ({ state }) => {
    const s = studio(state);
    if (!s.installed) return fail(409, 'studio_install');
    s.running = true;
    s.error = undefined;
    return studioView(s);
  });
  router.post('/v1/tavrel/studio/stop', ({ state }) => {
    const s = studio(state);
    s.running = false;
    s.ready = false;
    return studioView(s);
  });
  router.post('/v1/tavrel/studio/open', ({ state, req }) => {
    const s = studio(state);
    if (!s.installed) return fail(409, 'studio_install');
    if (!s.ready) return fail(409, 'studio_not_ready');
    return { url: `http://127.0.0.1:${req.socket.localPort}/__studio/` };
  });

  // Test controls: the studio's installed flag and error, and a failing list.
  router.post('/__standin/studio', ({ state, body }) => {
    const s = studio(state);
    if (typeof body?.installed === 'boolean') s.installed = body.installed;
    if (typeof body?.error === 'string' || body?.error === null) s.error = body.error ?? undefined;
    return studioView(s);
  });
  router.post('/__standin/models', ({ state, body }) => {
    const lib = library(state);
    if (typeof body?.fail === 'boolean') lib.failList = body.fail;
    return { ok: true };
  });
}

// In-memory state of the stand-in. Every route module keeps its records here.
// A remote computer ("machine") seeded through the test-control surface gets
// a state of its own, so requests proxied to it see that machine's sessions,
// inbox and settings.
import os from 'node:os';

export function createState({ name = 'this computer' } = {}) {
  return {
    name,
    startedAt: Date.now(),
    // "ok" answers at once, "slow" after `delayMs`, "down" drops the
    // connection without an answer (the page then sees a network failure).
    health: { mode: 'ok', delayMs: 0 },
    // Pause between the frames of a scripted turn.
    turnDelayMs: 15,
    settings: {
      onboarded: false,
      model: 'tavrel:auto',
      models: ['tavrel:auto', 'tavrel:swift', 'ollama:llama3.2'],
      model_labels: {
        'tavrel:auto': 'Auto · picks a model for each step',
        'tavrel:swift': 'Swift · fast answers',
        'ollama:llama3.2': 'Llama 3.2 · on this computer',
      },
      model_config: {},
      model_context_windows: {
        'tavrel:auto': 200000,
        'tavrel:swift': 128000,
        'ollama:llama3.2': 8192,
      },
      context_bar: false,
      hide_reasoning_running: false,
      model_ready: true,
      surfaces: { work: true, chat: false, code: false },
      auto_approve: false,
      pdf_fallback: 'text',
      pdf_max_pages: 50,
      pdf_max_mb: 20,
      compaction_threshold_pct: 0.8,
      compaction_cap_tokens: 250000,
      compaction_model: '',
      scratch_base: os.tmpdir(),
    },
    sandbox: { provider: 'off', network: 'allowlist', sites: [], folders: [] },
    defaultWorkspace: os.homedir(),
    sessions: new Map(),
    workspaces: { recent: [], trusted: [] },
    inbox: [],
    automations: new Map(),
    personas: [
      {
        id: 'trelvin',
        name: 'Dazaze',
        tagline: 'Works through your tasks with your apps and files',
        icon: 'trelvin',
        enabled: true,
        default: true,
        surfaced: true,
        requires_folder: false,
        models: [],
        builtin: true,
      },
      {
        id: 'chat',
        name: 'Ask',
        icon: 'chat',
        enabled: true,
        requires_folder: false,
        models: [],
        builtin: true,
      },
      {
        id: 'code',
        name: 'Build',
        icon: 'code',
        enabled: true,
        requires_folder: true,
        models: [],
        builtin: true,
        tools: ['shell'],
      },
    ],
    // Screenshot files of personas, Base64 by persona id and file name.
    personaMedia: {},
    personasInternal: false,
    skills: [],
    memory: [],
    memorySettings: { enabled: true, user_rules: '' },
    mcp: [],
    connectors: [
      { name: 'gmail', title: 'Gmail', available: true, connected: false, channels: [] },
      { name: 'slack', title: 'Slack', available: true, connected: false, channels: [] },
      {
        name: 'github',
        title: 'GitHub',
        available: true,
        connected: false,
        channels: [],
        mode: 'relay',
        installations: [],
        unauthorized: [],
      },
    ],
    subscriptions: [],
    routing: [],
    webSearch: { provider: 'none', keys: {}, fetch_via_provider: false },
    audit: [],
    cloud: { signed_in: false },
    machines: [],
    cloudMachines: { session: 'signed_out', machines: [] },
    // Ids of sessions whose sockets are refused with close code 4403.
    refusedSessions: new Set(),
    // Ids of sessions whose new sockets are cut at once, as an unreachable
    // server would, until the hold is lifted.
    heldSessions: new Set(),
    // Client frames received on session sockets, in arrival order.
    frames: [],
    // Open session sockets by session id, and the events sockets.
    sessionSockets: new Map(),
    eventSockets: new Set(),
    // The running turn of each session (see routes/turns.js).
    turns: new Map(),
    counter: 0,
  };
}

export function nextId(state, prefix) {
  state.counter += 1;
  return `${prefix}${state.counter.toString(36).padStart(4, '0')}`;
}

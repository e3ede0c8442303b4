// Anonymous usage analytics, recorded and sent only with the user's explicit
// consent, only inside the desktop shell and never while do-not-track is on.
// The client is a small object over injected dependencies, so every rule can
// be tested without a browser; the page makes one instance of it.

export const usagePreferenceKey = 'tavrel.usage.preference.v1';
export const installIdKey = 'tavrel.usage.install.v1';
export const pendingDeleteKey = 'tavrel.usage.delete.v1';
export const usagePreferenceEvent = 'tavrel:usage-preference';

export const usageEventNames = [
  'app_open',
  'app_active',
  'screen_view',
  'model_select',
  'task_start',
  'task_done',
  'file_import',
  'file_open',
  'pair_start',
  'pair_done',
  'error',
  'update_check',
] as const;
export type UsageEventName = (typeof usageEventNames)[number];

export const usagePropertyValues = {
  feature: [
    'home',
    'task',
    'dazaze',
    'ask',
    'build',
    'models',
    'files',
    'routines',
    'inbox',
    'connections',
    'connected_apps',
    'settings',
    'account',
  ],
  model_source: ['local', 'online', 'remote'],
  model_family: [
    'openai',
    'anthropic',
    'google',
    'deepseek',
    'moonshot',
    'qwen',
    'meta',
    'ibm',
    'mistral',
    'xai',
    'other',
  ],
  outcome: ['success', 'failed', 'cancelled', 'pending'],
  error_code: [
    'offline',
    'timeout',
    'busy',
    'unavailable',
    'permission',
    'auth',
    'cancelled',
    'unknown',
  ],
} as const;

type TextProperty = keyof typeof usagePropertyValues;
const textProperties: readonly TextProperty[] = [
  'feature',
  'model_source',
  'model_family',
  'outcome',
  'error_code',
];

export interface UsageProperties {
  feature?: string;
  model_source?: string;
  model_family?: string;
  outcome?: string;
  error_code?: string;
  active_seconds?: number;
}

export interface QueuedUsageEvent extends UsageProperties {
  id: string;
  name: UsageEventName;
  at: string;
}

export const usageLimits = {
  queue: 100,
  batch: 20,
  requestTimeoutMs: 6000,
  flushEveryMs: 60_000,
  sampleEveryMs: 15_000,
  sampleMaxSeconds: 15,
  recentInputMs: 60_000,
  reportAtSeconds: 45,
  reportMaxSeconds: 60,
} as const;

export const usageProduct = 'dazaze';
export const usageConsentVersion = 'usage-v1';

const identifierForm = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;

export function isUsageIdentifier(value: unknown): value is string {
  return typeof value === 'string' && identifierForm.test(value);
}

export interface UsageStorage {
  get(key: string): string | null;
  set(key: string, value: string): void;
  remove(key: string): void;
}

export interface UsageMetadata {
  platform: string;
  version: string;
  locale: string;
}

export interface UsageAnalyticsDependencies {
  storage: UsageStorage;
  now: () => number;
  uuid: () => string;
  permitted: () => boolean;
  sharingAllowed: () => boolean;
  metadata: () => UsageMetadata;
  // One request to the analytics service; answers whether its status was a
  // success. It may reject; the client swallows every failure.
  send: (method: 'POST' | 'DELETE', body: unknown) => Promise<boolean>;
}

export interface UsageAnalytics {
  enabled(): boolean;
  track(name: string, properties?: UsageProperties): void;
  flush(): Promise<void>;
  consent(yes: boolean): Promise<void>;
  pendingDelete(): Promise<void>;
  hasChoice(): boolean;
  queued(): number;
}

// The deletions still owed to the service. A withdrawal whose request could
// not go out yet must never be forgotten because of a later one, so the key
// keeps every identifier, comma-separated; a single identifier is stored as
// the bare identifier, as it always was.
function readPendingDeletes(storage: UsageStorage): { ids: string[]; clean: boolean } {
  const stored = storage.get(pendingDeleteKey);
  if (stored === null || stored === '') return { ids: [], clean: stored === null };
  const parts = stored.split(',');
  const ids = parts.filter(isUsageIdentifier).filter((id, at, all) => all.indexOf(id) === at);
  return { ids, clean: ids.length === parts.length };
}

function writePendingDeletes(storage: UsageStorage, ids: readonly string[]): void {
  if (ids.length === 0) storage.remove(pendingDeleteKey);
  else storage.set(pendingDeleteKey, ids.join(','));
}

function safely<T>(run: () => T, fallback: T): T {
  try {
    return run();
  } catch {
    return fallback;
  }
}

export function createUsageAnalytics(deps: UsageAnalyticsDependencies): UsageAnalytics {
  let queue: QueuedUsageEvent[] = [];
  let installId: string | null = null;
  let sessionId: string | null = null;
  let generation = 0;
  let flushing = false;
  let deleting: Promise<void> | null = null;

  const enabled = () =>
    safely(
      () =>
        deps.permitted() &&
        deps.sharingAllowed() !== false &&
        deps.storage.get(usagePreferenceKey) === 'yes',
      false,
    );

  const track = (name: string, properties: UsageProperties = {}) => {
    try {
      if (!enabled() || !(usageEventNames as readonly string[]).includes(name)) return;
      if (installId === null) {
        const stored = deps.storage.get(installIdKey);
        installId = isUsageIdentifier(stored) ? stored : deps.uuid();
        deps.storage.set(installIdKey, installId);
        sessionId = deps.uuid();
      }
      const event: QueuedUsageEvent = {
        id: deps.uuid(),
        name: name as UsageEventName,
        at: new Date(deps.now()).toISOString(),
      };
      for (const key of textProperties) {
        const value = properties[key];
        if (
          typeof value === 'string' &&
          (usagePropertyValues[key] as readonly string[]).includes(value)
        )
          event[key] = value;
      }
      if (name === 'app_active') {
        const seconds = properties.active_seconds;
        if (!Number.isInteger(seconds) || (seconds as number) < 1 || (seconds as number) > 60)
          return;
        event.active_seconds = seconds;
      }
      queue.push(event);
      if (queue.length > usageLimits.queue) queue.shift();
    } catch {
      // Analytics never disturbs the page.
    }
  };

  const flush = async () => {
    if (!enabled() || flushing || queue.length === 0) return;
    const batch = queue.slice(0, usageLimits.batch);
    const batchGeneration = generation;
    flushing = true;
    try {
      const meta = deps.metadata();
      const ok = await deps.send('POST', {
        install_id: installId,
        session_id: sessionId,
        product: usageProduct,
        platform: meta.platform,
        version: meta.version,
        locale: meta.locale,
        consent: usageConsentVersion,
        events: batch,
      });
      if (ok && batchGeneration === generation && enabled()) {
        const sent = new Set(batch.map((event) => event.id));
        queue = queue.filter((event) => !sent.has(event.id));
      }
    } catch {
      // The batch stays queued for the next flush.
    } finally {
      flushing = false;
    }
  };

  // Sends every owed deletion, one after the other; an identifier leaves the
  // list only once the service confirmed its deletion. Runs that overlap share
  // one pass.
  const pendingDelete = (): Promise<void> => {
    if (deleting) return deleting;
    const pass = (async () => {
      try {
        const { ids, clean } = readPendingDeletes(deps.storage);
        if (!clean) writePendingDeletes(deps.storage, ids);
        if (ids.length === 0 || !deps.permitted()) return;
        for (const id of ids) {
          let confirmed = false;
          try {
            confirmed = await deps.send('DELETE', { install_id: id });
          } catch {
            confirmed = false;
          }
          if (!confirmed) continue;
          // Another withdrawal may have added an identifier meanwhile.
          const now = readPendingDeletes(deps.storage).ids;
          writePendingDeletes(
            deps.storage,
            now.filter((other) => other !== id),
          );
        }
      } catch {
        // The key stays and is tried again at the next start or consent change.
      }
    })();
    deleting = pass;
    void pass.finally(() => {
      if (deleting === pass) deleting = null;
    });
    return pass;
  };

  const consent = async (yes: boolean) => {
    try {
      const stored = deps.storage.get(installIdKey);
      const known = installId ?? (isUsageIdentifier(stored) ? stored : null);
      generation += 1;
      queue = [];
      installId = null;
      sessionId = null;
      deps.storage.set(usagePreferenceKey, yes ? 'yes' : 'no');
      if (!yes) {
        deps.storage.remove(installIdKey);
        if (known) {
          const { ids } = readPendingDeletes(deps.storage);
          if (!ids.includes(known)) writePendingDeletes(deps.storage, [...ids, known]);
        }
        await pendingDelete();
        return;
      }
      await pendingDelete();
      track('app_open');
    } catch {
      // Analytics never disturbs the page.
    }
  };

  return {
    enabled,
    track,
    flush,
    consent,
    pendingDelete,
    hasChoice: () =>
      safely(() => {
        const value = deps.storage.get(usagePreferenceKey);
        return value === 'yes' || value === 'no';
      }, false),
    queued: () => queue.length,
  };
}

// ---- properties the page derives ----

export function modelUsageProperties(modelId: string): {
  model_family: string;
  model_source: string;
} {
  const id = modelId.toLowerCase();
  const has = (...parts: string[]) => parts.some((part) => id.includes(part));
  let family = 'other';
  if (has('openai', 'gpt')) family = 'openai';
  else if (has('anthropic', 'claude')) family = 'anthropic';
  else if (has('gemini', 'gemma', 'google')) family = 'google';
  else if (has('deepseek')) family = 'deepseek';
  else if (has('kimi', 'moonshot')) family = 'moonshot';
  else if (has('qwen')) family = 'qwen';
  else if (has('llama', 'meta/')) family = 'meta';
  else if (has('granite', 'ibm')) family = 'ibm';
  else if (has('mistral')) family = 'mistral';
  else if (has('grok', 'x-ai')) family = 'xai';
  let source = 'remote';
  if (id.startsWith('tavrel:')) source = 'online';
  else if (['llamacpp:', 'local:', 'ollama:'].some((prefix) => id.startsWith(prefix)))
    source = 'local';
  return { model_family: family, model_source: source };
}

export function featureFromHash(fragment: string): string {
  if (fragment.startsWith('#/settings/')) {
    const rest = fragment.slice('#/settings/'.length);
    if (rest === 'models') return 'models';
    if (rest === 'account') return 'account';
    if (rest === 'machines') return 'connections';
    return 'settings';
  }
  if (fragment.startsWith('#/s/')) return 'task';
  if (fragment.startsWith('#/automations')) return 'routines';
  if (fragment.startsWith('#/inbox')) return 'inbox';
  return 'home';
}

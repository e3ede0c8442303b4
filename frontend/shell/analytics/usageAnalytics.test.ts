import { readFileSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import {
  createUsageAnalytics,
  featureFromHash,
  installIdKey,
  modelUsageProperties,
  pendingDeleteKey,
  usagePreferenceKey,
  type UsageAnalyticsDependencies,
} from './usageAnalytics';

const here = import.meta.dirname;
const uuidOf = (n: number) => `00000000-0000-4000-8000-${String(n).padStart(12, '0')}`;

// A client over memory storage, a fixed clock, counted identifiers and a
// service whose answers the test decides.
function client(
  options: {
    stored?: Record<string, string>;
    permitted?: boolean;
    sharing?: boolean;
    answers?: (method: string, body: unknown) => boolean | Promise<boolean>;
  } = {},
) {
  const storage = new Map(Object.entries(options.stored ?? {}));
  const sent: { method: string; body: Record<string, unknown> }[] = [];
  let n = 0;
  const deps: UsageAnalyticsDependencies = {
    storage: {
      get: (k) => storage.get(k) ?? null,
      set: (k, v) => void storage.set(k, v),
      remove: (k) => void storage.delete(k),
    },
    now: () => Date.UTC(2026, 11, 19, 10, 0, 0, 123),
    uuid: () => uuidOf(++n),
    permitted: () => options.permitted ?? true,
    sharingAllowed: () => options.sharing ?? true,
    metadata: () => ({ platform: 'ubuntu', version: __APP_VERSION__, locale: 'en' }),
    send: async (method, body) => {
      sent.push({ method, body: body as Record<string, unknown> });
      return options.answers ? options.answers(method, body) : true;
    },
  };
  return { analytics: createUsageAnalytics(deps), storage, sent };
}

describe('recording events', () => {
  it.each([
    ['without a choice', {}, false],
    ['after a "no"', { stored: { [usagePreferenceKey]: 'no' } }, false],
    [
      'with "yes" but do-not-track on',
      { stored: { [usagePreferenceKey]: 'yes' }, sharing: false },
      false,
    ],
    [
      'with "yes" outside the desktop shell',
      { stored: { [usagePreferenceKey]: 'yes' }, permitted: false },
      false,
    ],
    ['with "yes" in the shell', { stored: { [usagePreferenceKey]: 'yes' } }, true],
  ])('records %s: %s', (_, options, recorded) => {
    const { analytics } = client(options);
    analytics.track('app_open');
    expect(analytics.enabled()).toBe(recorded);
    expect(analytics.queued()).toBe(recorded ? 1 : 0);
  });

  it.each([
    ['an unknown name', 'clicked', {}, null],
    ['a feature outside the list', 'screen_view', { feature: 'secret-page' }, {}],
    ['a listed feature', 'screen_view', { feature: 'task' }, { feature: 'task' }],
    ['app_active with 0 s', 'app_active', { active_seconds: 0 }, null],
    ['app_active with 61 s', 'app_active', { active_seconds: 61 }, null],
    ['app_active with 1.5 s', 'app_active', { active_seconds: 1.5 }, null],
    ['app_active with 45 s', 'app_active', { active_seconds: 45 }, { active_seconds: 45 }],
    [
      'a model choice',
      'model_select',
      { model_family: 'qwen', model_source: 'local', outcome: 'nope' },
      { model_source: 'local', model_family: 'qwen' },
    ],
  ])('with %s keeps only what its lists allow', async (_, name, properties, expected) => {
    const { analytics, sent } = client({ stored: { [usagePreferenceKey]: 'yes' } });
    analytics.track(name, properties as never);
    if (expected === null) {
      expect(analytics.queued()).toBe(0);
      return;
    }
    await analytics.flush();
    const [event] = sent[0].body.events as Record<string, unknown>[];
    const { id, at, name: sentName, ...rest } = event;
    expect([sentName, at, typeof id]).toEqual([name, '2026-12-19T10:00:00.123Z', 'string']);
    expect(rest).toEqual(expected);
  });

  it('keeps at most 100 events, dropping the oldest, and sends 20 at a time', async () => {
    const { analytics, sent } = client({ stored: { [usagePreferenceKey]: 'yes' } });
    for (let i = 1; i <= 101; i++) analytics.track('app_active', { active_seconds: (i % 60) + 1 });
    expect(analytics.queued()).toBe(100);
    await analytics.flush();
    const events = sent[0].body.events as { active_seconds: number }[];
    expect(events).toHaveLength(20);
    expect(events[0].active_seconds).toBe((2 % 60) + 1);
    expect(analytics.queued()).toBe(80);
  });

  it('sends a batch with the installation, the page session and the single version', async () => {
    const { analytics, sent, storage } = client({ stored: { [usagePreferenceKey]: 'yes' } });
    analytics.track('app_open');
    await analytics.flush();
    expect(Object.keys(sent[0].body)).toEqual([
      'install_id',
      'session_id',
      'product',
      'platform',
      'version',
      'locale',
      'consent',
      'events',
    ]);
    expect(sent[0]).toMatchObject({
      method: 'POST',
      body: {
        install_id: uuidOf(1),
        session_id: uuidOf(2),
        product: 'dazaze',
        platform: 'ubuntu',
        version: '1.0.6',
        consent: 'usage-v1',
      },
    });
    expect(storage.get(installIdKey)).toBe(uuidOf(1));
  });

  it('keeps a batch the service refused for the next flush, and runs one flush at a time', async () => {
    let accept = false;
    const { analytics, sent } = client({
      stored: { [usagePreferenceKey]: 'yes' },
      answers: () => accept,
    });
    analytics.track('app_open');
    await analytics.flush();
    expect(analytics.queued()).toBe(1);
    accept = true;
    await Promise.all([analytics.flush(), analytics.flush()]);
    expect(sent).toHaveLength(2);
    expect(analytics.queued()).toBe(0);
  });

  it('lets no late answer touch the queue after consent changed', async () => {
    let answer: (ok: boolean) => void = () => {};
    const { analytics } = client({
      stored: { [usagePreferenceKey]: 'yes' },
      answers: (method) => (method === 'POST' ? new Promise((r) => (answer = r)) : true),
    });
    analytics.track('app_open');
    const flushing = analytics.flush();
    await analytics.consent(false);
    await analytics.consent(true);
    expect(analytics.queued()).toBe(1);
    answer(true);
    await flushing;
    // The event recorded after the change (app_open) is still queued.
    expect(analytics.queued()).toBe(1);
  });
});

describe('consent and deletion', () => {
  it('turning consent off empties the queue, moves the identifier to the deletion key and sends the deletion', async () => {
    const { analytics, storage, sent } = client({
      stored: { [usagePreferenceKey]: 'yes', [installIdKey]: uuidOf(99) },
    });
    analytics.track('app_open');
    await analytics.consent(false);
    expect(analytics.queued()).toBe(0);
    expect(storage.get(usagePreferenceKey)).toBe('no');
    expect(storage.has(installIdKey)).toBe(false);
    expect(sent).toEqual([{ method: 'DELETE', body: { install_id: uuidOf(99) } }]);
    expect(storage.has(pendingDeleteKey)).toBe(false);
  });

  it('keeps an unconfirmed deletion and sends it again at the next start', async () => {
    const first = client({
      stored: { [usagePreferenceKey]: 'yes', [installIdKey]: uuidOf(99) },
      answers: () => false,
    });
    await first.analytics.consent(false);
    expect(first.storage.get(pendingDeleteKey)).toBe(uuidOf(99));

    const next = client({ stored: Object.fromEntries(first.storage) });
    await next.analytics.pendingDelete();
    expect(next.sent).toEqual([{ method: 'DELETE', body: { install_id: uuidOf(99) } }]);
    expect(next.storage.has(pendingDeleteKey)).toBe(false);
  });

  it('never lets a later withdrawal overwrite a deletion still owed', async () => {
    let reachable = false;
    const { analytics, storage, sent } = client({
      stored: { [usagePreferenceKey]: 'yes', [installIdKey]: uuidOf(90) },
      answers: (method) => method !== 'DELETE' || reachable,
    });
    await analytics.consent(false); // owes 90
    await analytics.consent(true); // a new installation starts with app_open
    expect(storage.get(installIdKey)).not.toBe(uuidOf(90));
    const second = storage.get(installIdKey)!;
    await analytics.consent(false); // owes the new one too
    expect(storage.get(pendingDeleteKey)).toBe(`${uuidOf(90)},${second}`);

    reachable = true;
    await analytics.pendingDelete();
    const deleted = sent.filter((r) => r.method === 'DELETE').map((r) => r.body.install_id);
    expect(deleted.slice(-2)).toEqual([uuidOf(90), second]);
    expect(storage.has(pendingDeleteKey)).toBe(false);
  });

  it('turning consent on again records app_open under a new installation', async () => {
    const { analytics, storage, sent } = client({
      stored: { [usagePreferenceKey]: 'no', [pendingDeleteKey]: uuidOf(7) },
    });
    await analytics.consent(true);
    expect(sent[0]).toEqual({ method: 'DELETE', body: { install_id: uuidOf(7) } });
    expect(analytics.queued()).toBe(1);
    expect(storage.get(installIdKey)).toMatch(/^[0-9a-f-]{36}$/);
    expect(storage.get(installIdKey)).not.toBe(uuidOf(7));
    expect(analytics.hasChoice()).toBe(true);
  });

  it.each([
    ['removes a pending value of another form', 'not-an-id', null],
    ['keeps the valid identifiers of a list', `junk,${uuidOf(3)}`, uuidOf(3)],
  ])('%s', async (_, pending, left) => {
    const { analytics, storage } = client({
      stored: { [pendingDeleteKey]: pending },
      answers: () => false,
    });
    await analytics.pendingDelete();
    expect(storage.get(pendingDeleteKey) ?? null).toBe(left);
  });

  it('sends no deletion outside the desktop shell', async () => {
    const { analytics, sent, storage } = client({
      stored: { [pendingDeleteKey]: uuidOf(3) },
      permitted: false,
    });
    await analytics.pendingDelete();
    expect(sent).toEqual([]);
    expect(storage.get(pendingDeleteKey)).toBe(uuidOf(3));
  });
});

describe('derived properties', () => {
  it.each([
    ['tavrel:gpt-5', 'openai', 'online'],
    ['ollama:qwen3:8b', 'qwen', 'local'],
    ['vllm:mistral-7b', 'mistral', 'remote'],
    ['llamacpp:Llama-3.2', 'meta', 'local'],
    ['local:granite-3', 'ibm', 'local'],
    ['openrouter:anthropic/claude-4', 'anthropic', 'remote'],
    ['x-ai/grok-3', 'xai', 'remote'],
    ['google/gemma-2', 'google', 'remote'],
    ['moonshot/kimi-k2', 'moonshot', 'remote'],
    ['deepseek-r1', 'deepseek', 'remote'],
    ['something-else', 'other', 'remote'],
  ])('%s is of the family %s and the source %s', (id, family, source) => {
    expect(modelUsageProperties(id)).toEqual({ model_family: family, model_source: source });
  });

  it.each([
    ['#/settings/machines', 'connections'],
    ['#/settings/models', 'models'],
    ['#/settings/account', 'account'],
    ['#/settings/general', 'settings'],
    ['#/settings', 'home'],
    ['#/s/abc', 'task'],
    ['#/automations', 'routines'],
    ['#/inbox', 'inbox'],
    ['', 'home'],
  ])('the fragment %j is the feature %s', (fragment, feature) => {
    expect(featureFromHash(fragment)).toBe(feature);
  });
});

describe('the program version', () => {
  it('is the same in the page, the host and the build', () => {
    const root = path.resolve(here, '../../..');
    const read = (file: string) => readFileSync(path.join(root, file), 'utf8');
    // The host writes its version as the three numbers of its record.
    const host = /PackageInfo\{"[^"]*", SemanticVersion\{(\d+), (\d+), (\d+),/
      .exec(read('context/app_config.cpp'))
      ?.slice(1, 4)
      .join('.');
    const build = /project\(\w+ VERSION ([0-9.]+)/.exec(read('CMakeLists.txt'))?.[1];
    const page = JSON.parse(read('frontend/package.json')).version;
    expect(__APP_VERSION__).toBe(page);
    expect([host, build]).toEqual([page, page]);
  });
});

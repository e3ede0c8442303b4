import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { randomUuid, startUsageTracking } from './pageAnalytics';
import { usagePreferenceEvent, type UsageAnalytics, type UsageProperties } from './usageAnalytics';

function recorder(enabled = true) {
  const tracked: Array<[string, UsageProperties | undefined]> = [];
  let flushes = 0;
  let deletions = 0;
  const analytics: UsageAnalytics = {
    enabled: () => enabled,
    track: (name, properties) => void tracked.push([name, properties]),
    flush: async () => void (flushes += 1),
    consent: async () => {},
    pendingDelete: async () => void (deletions += 1),
    hasChoice: () => true,
    queued: () => 0,
  };
  return { analytics, tracked, flushes: () => flushes, deletions: () => deletions };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(document, 'hasFocus').mockReturnValue(true);
  window.location.hash = '#/s/abc';
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const press = () => window.dispatchEvent(new Event('pointerdown'));

describe('the tracking loop', () => {
  it('does nothing outside the desktop shell', () => {
    const r = recorder();
    const stop = startUsageTracking(r.analytics, false);
    vi.advanceTimersByTime(120_000);
    stop();
    expect(r.tracked).toEqual([]);
  });

  it('starts with app_open and the screen, and sends owed deletions', () => {
    const r = recorder();
    const stop = startUsageTracking(r.analytics, true);
    expect(r.tracked).toEqual([
      ['app_open', undefined],
      ['screen_view', { feature: 'task' }],
    ]);
    expect(r.deletions()).toBe(1);
    stop();
  });

  it('counts active time only with recent input, and reports it at 45 s', () => {
    const r = recorder();
    const stop = startUsageTracking(r.analytics, true);
    r.tracked.length = 0;
    for (let i = 0; i < 3; i++) {
      press();
      vi.advanceTimersByTime(15_000);
    }
    expect(r.tracked).toEqual([['app_active', { active_seconds: 45 }]]);
    // Without input for a minute, the samples count nothing.
    vi.advanceTimersByTime(120_000);
    expect(r.tracked.filter(([name]) => name === 'app_active')).toHaveLength(1);
    stop();
  });

  it('reports and flushes when the page loses the focus, and flushes every minute', () => {
    const r = recorder();
    const stop = startUsageTracking(r.analytics, true);
    press();
    vi.advanceTimersByTime(15_000);
    window.dispatchEvent(new Event('blur'));
    expect(r.tracked.at(-1)).toEqual(['app_active', { active_seconds: 15 }]);
    expect(r.flushes()).toBe(1);
    vi.advanceTimersByTime(60_000);
    expect(r.flushes()).toBe(2);
    stop();
  });

  it('records a screen on a fragment change and on a consent change', () => {
    const r = recorder();
    const stop = startUsageTracking(r.analytics, true);
    r.tracked.length = 0;
    window.location.hash = '#/settings/models';
    window.dispatchEvent(new HashChangeEvent('hashchange'));
    window.dispatchEvent(new Event(usagePreferenceEvent));
    expect(r.tracked).toEqual([
      ['screen_view', { feature: 'models' }],
      ['screen_view', { feature: 'models' }],
    ]);
    stop();
  });

  it('stops: reports and flushes once more, then hears nothing', () => {
    const r = recorder();
    const stop = startUsageTracking(r.analytics, true);
    press();
    vi.advanceTimersByTime(15_000);
    stop();
    expect(r.tracked.at(-1)).toEqual(['app_active', { active_seconds: 15 }]);
    const seen = r.tracked.length;
    const flushed = r.flushes();
    window.dispatchEvent(new Event('blur'));
    vi.advanceTimersByTime(120_000);
    expect([r.tracked.length, r.flushes()]).toEqual([seen, flushed]);
  });
});

it('makes version-4 identifiers without the platform maker too', () => {
  const maker = globalThis.crypto.randomUUID;
  try {
    Object.defineProperty(globalThis.crypto, 'randomUUID', {
      value: undefined,
      configurable: true,
    });
    expect(randomUuid()).toMatch(
      /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/,
    );
  } finally {
    Object.defineProperty(globalThis.crypto, 'randomUUID', { value: maker, configurable: true });
  }
});

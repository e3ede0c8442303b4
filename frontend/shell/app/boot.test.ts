import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fetchHealth } from '../api';
import { installFetchDouble, useTestServerGlobals } from '../api/fetchDouble.testing';
import { healthAttemptTimeoutMs, waitForHealth } from './boot';

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

// Starts the wait and reports when it ended and with what.
function start<T>(attempt: (timeoutMs: number) => Promise<T>, cancelled = () => false) {
  const began = Date.now();
  const outcome: { done: boolean; value?: T | null; after?: number } = { done: false };
  void waitForHealth({ attempt, cancelled }).then((value) => {
    outcome.done = true;
    outcome.value = value;
    outcome.after = Date.now() - began;
  });
  return outcome;
}

describe('waiting for the health answer', () => {
  it('goes on at once when the third attempt answers', async () => {
    let calls = 0;
    const outcome = start(async () => {
      calls += 1;
      if (calls < 3) throw new Error('refused');
      return { ok: true, model: 'tavrel:auto' };
    });
    await vi.advanceTimersByTimeAsync(999);
    expect(outcome.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toMatchObject({ done: true, value: { ok: true }, after: 1000 });
    expect(calls).toBe(3);
  });

  it('gives up after the first attempt and 40 retries, 500 ms apart, and tries no more', async () => {
    let calls = 0;
    const outcome = start(async () => {
      calls += 1;
      throw new Error('refused');
    });
    await vi.advanceTimersByTimeAsync(19_999);
    expect(outcome.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toMatchObject({ done: true, value: null, after: 20_000 });
    expect(calls).toBe(41);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(calls).toBe(41);
  });

  it('ends within about 20 s even when the server never answers', async () => {
    const limits: number[] = [];
    const outcome = start((timeoutMs) => {
      limits.push(timeoutMs);
      return new Promise(() => {});
    });
    await vi.advanceTimersByTimeAsync(20_499);
    expect(outcome.done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(outcome).toMatchObject({ done: true, value: null, after: 20_500 });
    // Each attempt had its own limit of at most 3 s; the last one got what
    // was left of the whole wait.
    expect(limits.every((ms) => ms > 0 && ms <= healthAttemptTimeoutMs)).toBe(true);
    expect(limits.slice(0, 5)).toEqual([3000, 3000, 3000, 3000, 3000]);
    expect(limits.reduce((a, b) => a + b, 0) + (limits.length - 1) * 500).toBe(20_500);
  });

  it('stops retrying once the boot is abandoned', async () => {
    let calls = 0;
    let cancelled = false;
    const outcome = start(
      async () => {
        calls += 1;
        throw new Error('refused');
      },
      () => cancelled,
    );
    await vi.advanceTimersByTimeAsync(1000);
    cancelled = true;
    const seen = calls;
    await vi.advanceTimersByTimeAsync(30_000);
    expect(calls).toBeLessThanOrEqual(seen + 1);
    expect(outcome).toMatchObject({ done: true, value: null });
  });

  it('drops an answer that arrives after the boot was abandoned', async () => {
    let cancelled = false;
    let answer: (value: unknown) => void = () => {};
    const outcome = start(
      () => new Promise((resolve) => (answer = resolve)),
      () => cancelled,
    );
    cancelled = true;
    answer({ ok: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(outcome).toMatchObject({ done: true, value: null });
  });

  it('aborts the health request itself when its time is up', async () => {
    useTestServerGlobals();
    const signals: AbortSignal[] = [];
    installFetchDouble(() => new Promise(() => {}));
    const fetchDouble = globalThis.fetch as unknown as ReturnType<typeof vi.fn>;
    fetchDouble.mockImplementation((_: unknown, init: RequestInit = {}) => {
      if (init.signal) signals.push(init.signal);
      return new Promise((_resolve, reject) =>
        init.signal?.addEventListener('abort', () => reject(new Error('aborted'))),
      );
    });
    const outcome = start((ms) => fetchHealth(ms));
    await vi.advanceTimersByTimeAsync(3000);
    expect(signals[0].aborted).toBe(true);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(outcome).toMatchObject({ done: true, value: null });
    expect(signals.every((signal) => signal.aborted)).toBe(true);
  });
});

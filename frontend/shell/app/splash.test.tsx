import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, renderHook } from '@testing-library/react';
import { loadMarkdownEngine } from '../markdown';
import { splashAfterBootMs, useSplash } from './useBoot';

beforeAll(async () => {
  await loadMarkdownEngine();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

type Inputs = Parameters<typeof useSplash>[0];
const base: Inputs = {
  bootDone: false,
  healthy: null,
  connected: false,
  folderGate: false,
  unauthorized: false,
};

const settle = () =>
  act(async () => {
    await new Promise((resolve) => setTimeout(resolve, 0));
  });

describe('the start screen while the session connects', () => {
  it('runs the work for the first view once, after the boot and before the socket opens', async () => {
    const piece = vi.fn();
    const work = vi.fn(() => [piece]);
    const { result, rerender } = renderHook((props: Inputs) => useSplash(props), {
      initialProps: { ...base, whileConnecting: work },
    });
    await settle();
    // Still booting: nothing yet.
    expect(work).not.toHaveBeenCalled();
    rerender({ ...base, bootDone: true, healthy: true, whileConnecting: work });
    await settle();
    expect(work).toHaveBeenCalledTimes(1);
    expect(piece).toHaveBeenCalledTimes(1);
    expect(result.current.splashDone).toBe(false);
    // A new callback on a later draw is not run again.
    const later = vi.fn(() => []);
    rerender({ ...base, bootDone: true, healthy: true, whileConnecting: later });
    await settle();
    rerender({ ...base, bootDone: true, healthy: true, connected: true, whileConnecting: later });
    await settle();
    expect(result.current.splashDone).toBe(true);
    expect(work).toHaveBeenCalledTimes(1);
    expect(later).not.toHaveBeenCalled();
  });

  it.each([
    ['the session is open at once', { connected: true }],
    ['the folder gate shows', { folderGate: true }],
  ])('does not run it when %s', async (_, state) => {
    const work = vi.fn(() => []);
    const { result } = renderHook(() =>
      useSplash({ ...base, bootDone: true, healthy: true, ...state, whileConnecting: work }),
    );
    await settle();
    expect(result.current.splashDone).toBe(true);
    expect(work).not.toHaveBeenCalled();
  });

  it('runs one piece per task and leaves the rest once the session connects', async () => {
    vi.useFakeTimers();
    const done: number[] = [];
    const pieces = [1, 2, 3, 4, 5].map((n) => () => void done.push(n));
    const { result, rerender } = renderHook((props: Inputs) => useSplash(props), {
      initialProps: { ...base, bootDone: true, healthy: true, whileConnecting: () => pieces },
    });
    // The engine's load settles first; then each task runs one piece.
    for (let i = 0; i < 5 && done.length === 0; i++)
      await act(async () => {
        await vi.advanceTimersToNextTimerAsync();
      });
    expect(done).toEqual([1]);
    await act(async () => {
      await vi.advanceTimersToNextTimerAsync();
    });
    expect(done).toEqual([1, 2]);
    rerender({
      ...base,
      bootDone: true,
      healthy: true,
      connected: true,
      whileConnecting: () => pieces,
    });
    expect(result.current.splashDone).toBe(true);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(100);
    });
    expect(done).toEqual([1, 2]);
  });

  it('a failing piece of work is contained and the start screen still ends in time', async () => {
    vi.useFakeTimers();
    const work = vi.fn(() => [
      () => {
        throw new Error('broken');
      },
    ]);
    const { result } = renderHook(() =>
      useSplash({ ...base, bootDone: true, healthy: true, whileConnecting: work }),
    );
    for (let i = 0; i < 3; i++)
      await act(async () => {
        await vi.advanceTimersByTimeAsync(0);
      });
    expect(work).toHaveBeenCalledTimes(1);
    expect(result.current.splashDone).toBe(false);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(splashAfterBootMs);
    });
    expect(result.current.splashDone).toBe(true);
  });
});

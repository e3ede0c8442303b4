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
    const work = vi.fn();
    const { result, rerender } = renderHook((props: Inputs) => useSplash(props), {
      initialProps: { ...base, whileConnecting: work },
    });
    await settle();
    // Still booting: nothing yet.
    expect(work).not.toHaveBeenCalled();
    rerender({ ...base, bootDone: true, healthy: true, whileConnecting: work });
    await settle();
    expect(work).toHaveBeenCalledTimes(1);
    expect(result.current.splashDone).toBe(false);
    // A new callback on a later draw is not run again.
    const later = vi.fn();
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
    const work = vi.fn();
    const { result } = renderHook(() =>
      useSplash({ ...base, bootDone: true, healthy: true, ...state, whileConnecting: work }),
    );
    await settle();
    expect(result.current.splashDone).toBe(true);
    expect(work).not.toHaveBeenCalled();
  });

  it('a failing piece of work is contained and the start screen still ends in time', async () => {
    vi.useFakeTimers();
    const work = vi.fn(() => {
      throw new Error('broken');
    });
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

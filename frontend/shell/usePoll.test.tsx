import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render } from '@testing-library/react';
import { usePoll, type PollOptions } from './usePoll';

let wake: () => void = () => {};
function Poller(props: {
  refresh: (current: () => boolean) => unknown;
  options?: PollOptions;
  ms?: number;
}) {
  wake = usePoll(props.refresh, props.ms ?? 1000, true, props.options);
  return null;
}

// A refresh whose reads wait until the test answers them, recording whether
// each answer was still current when it came.
function heldReads() {
  const pending: { finish: () => void; current: () => boolean }[] = [];
  const applied: number[] = [];
  const refresh = vi.fn(
    (current: () => boolean) =>
      new Promise<void>((resolve) => {
        const n = pending.length;
        pending.push({
          current,
          finish: () => {
            if (current()) applied.push(n);
            resolve();
          },
        });
      }),
  );
  return { pending, applied, refresh };
}

let visibility: DocumentVisibilityState = 'visible';
beforeEach(() => {
  vi.useFakeTimers();
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe('usePoll', () => {
  it('never overlaps: the next turn waits for the read in flight', async () => {
    const reads = heldReads();
    render(<Poller refresh={reads.refresh} />);
    expect(reads.refresh).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(reads.refresh).toHaveBeenCalledTimes(1);
    await act(async () => reads.pending[0].finish());
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(reads.refresh).toHaveBeenCalledTimes(2);
    expect(reads.applied).toEqual([0]);
  });

  it('a wake while a read waits drops that read and reads once more after it', async () => {
    const reads = heldReads();
    render(<Poller refresh={reads.refresh} options={{ wakeOn: ['app:changed'] }} />);
    act(() => {
      window.dispatchEvent(new Event('app:changed'));
      wake();
    });
    // Still one read in flight; the two wakes ask for one more.
    expect(reads.refresh).toHaveBeenCalledTimes(1);
    await act(async () => reads.pending[0].finish());
    expect(reads.refresh).toHaveBeenCalledTimes(2);
    await act(async () => reads.pending[1].finish());
    expect(reads.applied).toEqual([1]);
    // Idle, a wake reads at once instead of waiting for the timer.
    act(() => wake());
    expect(reads.refresh).toHaveBeenCalledTimes(3);
  });

  it('skips its turns while hidden and reads at once when shown again', async () => {
    const refresh = vi.fn(async () => {});
    render(<Poller refresh={refresh} options={{ whileVisible: true }} />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(refresh).toHaveBeenCalledTimes(1);
    visibility = 'hidden';
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(refresh).toHaveBeenCalledTimes(1);
    visibility = 'visible';
    act(() => {
      document.dispatchEvent(new Event('visibilitychange'));
    });
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('a new pace moves the waiting turn without an extra read, and a read in flight keeps it alone', async () => {
    const reads = heldReads();
    const view = render(<Poller refresh={reads.refresh} ms={5000} />);
    await act(async () => reads.pending[0].finish());
    await act(() => vi.advanceTimersByTimeAsync(600));
    view.rerender(<Poller refresh={reads.refresh} ms={1000} />);
    // Counted from the end of the last read: due 400 ms later, not at once.
    expect(reads.refresh).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(399));
    expect(reads.refresh).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reads.refresh).toHaveBeenCalledTimes(2);
    // A change of pace while a read waits starts no second read.
    view.rerender(<Poller refresh={reads.refresh} ms={2000} />);
    await act(() => vi.advanceTimersByTimeAsync(9000));
    expect(reads.refresh).toHaveBeenCalledTimes(2);
    await act(async () => reads.pending[1].finish());
    await act(() => vi.advanceTimersByTimeAsync(1999));
    expect(reads.refresh).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(reads.refresh).toHaveBeenCalledTimes(3);
    expect(reads.applied).toEqual([0, 1]);
  });
});

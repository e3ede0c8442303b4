import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, render } from '@testing-library/react';
import { pollIntervalMs, pollTimerLimitMs, usePollWhileVisible } from './usePollWhileVisible';

function Poller({ enabled, refresh }: { enabled: boolean; refresh: () => unknown }) {
  usePollWhileVisible(enabled, refresh);
  return null;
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

describe('usePollWhileVisible', () => {
  it('calls every 2 s and on focus, and never while an earlier call runs', async () => {
    let finish: () => void = () => {};
    const refresh = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    render(<Poller enabled refresh={refresh} />);
    expect(refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(pollIntervalMs);
    expect(refresh).toHaveBeenCalledTimes(1);
    // The first call takes longer than two ticks: nothing is stacked on it.
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 2);
    window.dispatchEvent(new Event('focus'));
    expect(refresh).toHaveBeenCalledTimes(1);
    finish();
    await vi.advanceTimersByTimeAsync(0);
    window.dispatchEvent(new Event('focus'));
    expect(refresh).toHaveBeenCalledTimes(2);
  });

  it('makes no calls while hidden and calls at once when shown', async () => {
    const refresh = vi.fn(async () => {});
    render(<Poller enabled refresh={refresh} />);
    visibility = 'hidden';
    document.dispatchEvent(new Event('visibilitychange'));
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 3);
    expect(refresh).not.toHaveBeenCalled();
    visibility = 'visible';
    document.dispatchEvent(new Event('visibilitychange'));
    expect(refresh).toHaveBeenCalledTimes(1);
  });

  it('stops its timer after ten minutes but still answers focus', async () => {
    const refresh = vi.fn(async () => {});
    render(<Poller enabled refresh={refresh} />);
    await vi.advanceTimersByTimeAsync(pollTimerLimitMs);
    const counted = refresh.mock.calls.length;
    expect(counted).toBe(pollTimerLimitMs / pollIntervalMs);
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 5);
    expect(refresh).toHaveBeenCalledTimes(counted);
    window.dispatchEvent(new Event('focus'));
    expect(refresh).toHaveBeenCalledTimes(counted + 1);
  });

  it('ignores failures and stops when disabled', async () => {
    const refresh = vi.fn(async () => {
      throw new Error('offline');
    });
    const view = render(<Poller enabled refresh={refresh} />);
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 2);
    expect(refresh).toHaveBeenCalledTimes(2);
    view.rerender(<Poller enabled={false} refresh={refresh} />);
    await vi.advanceTimersByTimeAsync(pollIntervalMs * 3);
    window.dispatchEvent(new Event('focus'));
    expect(refresh).toHaveBeenCalledTimes(2);
  });
});

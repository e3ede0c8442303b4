import { useEffect } from 'react';

export const pollIntervalMs = 2000;
export const pollTimerLimitMs = 600_000;

// Calls `refresh` every 2 s while `enabled`, and whenever the window gains
// the focus or the page becomes visible, so a view follows state that
// settles on its own (a local model that is loading). One call at a time:
// a slow refresh is never stacked, and a hidden page makes no calls. The
// 2-second timer gives up after 10 minutes; focus and visibility calls go
// on. Failures are ignored: the next tick simply tries again.
export function usePollWhileVisible(enabled: boolean, refresh: () => unknown): void {
  useEffect(() => {
    if (!enabled) return;
    let active = true;
    let inFlight = false;
    const tick = () => {
      if (!active || inFlight) return;
      if (typeof document !== 'undefined' && document.visibilityState === 'hidden') return;
      inFlight = true;
      let outcome: unknown;
      try {
        outcome = refresh();
      } catch {
        inFlight = false;
        return;
      }
      Promise.resolve(outcome)
        .catch(() => {})
        .finally(() => {
          inFlight = false;
        });
    };
    const timer = setInterval(tick, pollIntervalMs);
    const limit = setTimeout(() => clearInterval(timer), pollTimerLimitMs);
    window.addEventListener('focus', tick);
    document.addEventListener('visibilitychange', tick);
    return () => {
      active = false;
      clearInterval(timer);
      clearTimeout(limit);
      window.removeEventListener('focus', tick);
      document.removeEventListener('visibilitychange', tick);
    };
  }, [enabled, refresh]);
}

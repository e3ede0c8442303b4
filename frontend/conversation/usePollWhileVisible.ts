import { usePoll } from '../shell/usePoll';

export const pollIntervalMs = 2000;
export const pollTimerLimitMs = 600_000;

// Calls `refresh` every 2 s while `enabled`, and whenever the window gains
// the focus or the page becomes visible, so a view follows state that
// settles on its own (a local model that is loading). It is the page's one
// poll with these settings: one call at a time (a focus while a call runs is
// answered by that call), no calls while the page is hidden, timed calls for
// 10 minutes and focus and visibility calls after that. Failures are
// ignored: the next tick simply tries again.
export function usePollWhileVisible(enabled: boolean, refresh: () => unknown): void {
  usePoll(() => refresh(), pollIntervalMs, enabled, {
    immediate: false,
    whileVisible: true,
    wakeOn: ['focus'],
    busyWakes: 'skip',
    timerLimitMs: pollTimerLimitMs,
  });
}

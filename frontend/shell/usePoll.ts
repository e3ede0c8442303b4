// The page's one poll: runs `refresh` at once and then `ms` milliseconds
// after each run settled, while mounted and enabled. A run that waits on a
// slow server holds the next one back, so polls never overlap (a server that
// takes 9 s to answer gets one read in flight, not nine). The latest
// `refresh` is used each time; it is told whether its run is still the
// current one, so a run ended by a new `restartKey`, or overtaken by a wake,
// can drop its answer.
// With `immediate` false the first run waits `ms` too (for a view whose
// first read is made elsewhere).
// With `whileVisible` a turn that comes due while the document is hidden is
// skipped, and the document becoming visible again wakes the poll.
// `wakeOn` names window events that wake the poll. The returned function
// wakes it as well (after a write of the view's own, say). A wake runs at
// once when no read is in flight; otherwise the read in flight is told that
// it is no longer current (its answer was asked before whatever woke the
// poll, so it must not overwrite what came after) and one run follows as
// soon as it settled. With `busyWakes` 'skip' a wake during a read is simply
// let go instead, for a poll whose reads are all alike (a status that
// settles by itself), so a read in flight already answers it.
// `timerLimitMs` ends the timed turns that long after the poll started;
// wakes go on answering.
// A new `ms` (a faster pace while something settles, say) neither restarts
// the poll nor reads at once: the turn waiting for its timer is moved to the
// new pace counted from the end of the last run, and a read in flight
// simply schedules its follower at the new pace.
import { useCallback, useEffect, useRef } from 'react';

export interface PollOptions {
  restartKey?: unknown;
  immediate?: boolean;
  whileVisible?: boolean;
  wakeOn?: readonly string[];
  busyWakes?: 'follow' | 'skip';
  timerLimitMs?: number;
}

function hidden(): boolean {
  return typeof document !== 'undefined' && document.visibilityState === 'hidden';
}

export function usePoll(
  refresh: (current: () => boolean) => unknown,
  ms: number,
  enabled = true,
  {
    restartKey,
    immediate = true,
    whileVisible = false,
    wakeOn = [],
    busyWakes = 'follow',
    timerLimitMs,
  }: PollOptions = {},
): () => void {
  const latest = useRef(refresh);
  latest.current = refresh;
  const pace = useRef(ms);
  const repaceRef = useRef<() => void>(() => {});
  const wakeRef = useRef<() => void>(() => {});
  const events = wakeOn.join('\n');
  useEffect(() => {
    if (!enabled) return;
    let ended = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    // Each run and each wake takes the next number; a run is current while
    // no wake came after it started.
    let counter = 0;
    let inFlight = false;
    let wanted = false;
    const started = Date.now();
    let settled = started;
    const schedule = () => {
      if (timer !== undefined) clearTimeout(timer);
      const due = settled + pace.current;
      const timedOut = timerLimitMs !== undefined && due - started > timerLimitMs;
      timer =
        ended || timedOut
          ? undefined
          : setTimeout(() => void turn(), Math.max(0, due - Date.now()));
    };
    const run = async () => {
      timer = undefined;
      inFlight = true;
      wanted = false;
      const mine = ++counter;
      const current = () => !ended && mine === counter;
      try {
        await latest.current(current);
      } catch {
        // A failed run is the view's to show; the poll goes on.
      }
      inFlight = false;
      settled = Date.now();
      if (ended) return;
      if (wanted) void run();
      else schedule();
    };
    const turn = async () => {
      if (whileVisible && hidden()) {
        settled = Date.now();
        schedule();
        return;
      }
      await run();
    };
    const wake = () => {
      if (ended) return;
      if (inFlight) {
        if (busyWakes === 'skip') return;
        counter += 1;
        wanted = true;
        return;
      }
      if (timer !== undefined) clearTimeout(timer);
      void run();
    };
    const onVisibility = () => {
      if (!hidden()) wake();
    };
    wakeRef.current = wake;
    repaceRef.current = () => {
      if (!ended && !inFlight && timer !== undefined) schedule();
    };
    const names = events ? events.split('\n') : [];
    for (const name of names) window.addEventListener(name, wake);
    if (whileVisible) document.addEventListener('visibilitychange', onVisibility);
    if (immediate) void run();
    else schedule();
    return () => {
      ended = true;
      wakeRef.current = () => {};
      repaceRef.current = () => {};
      if (timer !== undefined) clearTimeout(timer);
      for (const name of names) window.removeEventListener(name, wake);
      if (whileVisible) document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [enabled, restartKey, immediate, whileVisible, events, busyWakes, timerLimitMs]);
  useEffect(() => {
    if (pace.current === ms) return;
    pace.current = ms;
    repaceRef.current();
  }, [ms]);
  return useCallback(() => wakeRef.current(), []);
}

// The page's one poll: runs `refresh` at once and then `ms` milliseconds
// after each run settled, while mounted and enabled. A run that waits on a
// slow server holds the next one back, so polls never overlap (a server that
// takes 9 s to answer gets one read in flight, not nine). The latest
// `refresh` is used each time; it is told whether its chain is still the
// current one, so a chain ended by a new `restartKey` can drop its answer.
// With `immediate` false the first run waits `ms` too (for a view whose
// first read is made elsewhere).
import { useEffect, useRef } from 'react';

export interface PollOptions {
  restartKey?: unknown;
  immediate?: boolean;
}

export function usePoll(
  refresh: (current: () => boolean) => unknown,
  ms: number,
  enabled = true,
  { restartKey, immediate = true }: PollOptions = {},
): void {
  const latest = useRef(refresh);
  latest.current = refresh;
  useEffect(() => {
    if (!enabled) return;
    let ended = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const current = () => !ended;
    const run = async () => {
      try {
        await latest.current(current);
      } catch {
        // A failed run is the view's to show; the poll goes on.
      }
      if (!ended) timer = setTimeout(() => void run(), ms);
    };
    if (immediate) void run();
    else timer = setTimeout(() => void run(), ms);
    return () => {
      ended = true;
      if (timer !== undefined) clearTimeout(timer);
    };
  }, [ms, enabled, restartKey, immediate]);
}

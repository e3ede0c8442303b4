// Runs a refresh at once and then every `ms` milliseconds while mounted;
// the latest refresh function is used each time.
import { useEffect, useRef } from 'react';

export function usePoll(refresh: () => unknown, ms: number, enabled = true): void {
  const latest = useRef(refresh);
  latest.current = refresh;
  useEffect(() => {
    if (!enabled) return;
    void latest.current();
    const timer = window.setInterval(() => void latest.current(), ms);
    return () => window.clearInterval(timer);
  }, [ms, enabled]);
}

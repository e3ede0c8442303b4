import { useCallback, useRef } from 'react';

// For a view whose list is read both by its poll and after each of its own
// writes, so that two reads may be in flight at once: `begin` is called as a
// read is asked and answers whether that read is still the newest one asked.
// Only the newest read's answer is shown, so a poll asked before a write
// never brings back what the write changed.
export function useNewestRead(): () => () => boolean {
  const count = useRef(0);
  return useCallback(() => {
    const mine = ++count.current;
    return () => mine === count.current;
  }, []);
}

import { useCallback, useRef, useState } from 'react';
import { accepted, isObject, shownError, type ApiAnswer } from './api';

export interface Write {
  /** True from the click until the server's answer (or the failure) arrived. */
  busy: boolean;
  /** The shown text of the last failure; null after a success or `clear`. */
  error: string | null;
  /**
   * Runs one write. While one runs, a second call does nothing and answers
   * null, so a double click never sends twice. The result is null when the
   * write failed (a failure status, a refusal with `ok` false, a body that is
   * not JSON or a dropped connection); `error` then holds the server's text,
   * else `fallback`.
   */
  run: <T>(write: () => Promise<T>, fallback: string) => Promise<T | null>;
  clear: () => void;
}

// The state of a view's writes: busy until answered, and the failure text
// where the user acted.
export function useWrite(): Write {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);

  const run = useCallback(async <T>(write: () => Promise<T>, fallback: string) => {
    if (running.current) return null;
    running.current = true;
    setBusy(true);
    setError(null);
    try {
      const result = await write();
      if (isObject(result)) accepted(result as ApiAnswer);
      return result;
    } catch (reason) {
      setError(shownError(reason, fallback));
      return null;
    } finally {
      running.current = false;
      setBusy(false);
    }
  }, []);

  const clear = useCallback(() => setError(null), []);
  return { busy, error, run, clear };
}

import { useCallback, useRef, useState } from 'react';
import { accepted, isObject, shownError, type ApiAnswer } from './api';

export interface WriteOptions {
  /**
   * Names the action, for a hook that serves many rows: the row and what is
   * done to it ("allow:u1"). While an action runs, a second call with its key
   * does nothing; actions of other keys run alongside. Calls without a key
   * share one, so a hook used for one action is one write at a time.
   */
  key?: string;
  /**
   * Runs once the write has settled, whatever its outcome (say, a refresh,
   * so that the view shows what the server holds); not for a call that did
   * nothing because its action was already running.
   */
  after?: () => void;
}

export interface Write {
  /** True from the click until the server's answer (or the failure) arrived, for any action. */
  busy: boolean;
  /** Whether the action of `key` (the keyless one when none is given) is on its way. */
  isBusy: (key?: string) => boolean;
  /** The shown text of the last failure; null after a success or `clear`. */
  error: string | null;
  /**
   * Runs one write. While the same action runs, a second call does nothing
   * and answers null, so a double click never sends twice. The result is
   * null when the write failed (a failure status, a refusal with `ok` false,
   * a body that is not JSON or a dropped connection); `error` then holds the
   * server's text, else `fallback`.
   */
  run: <T>(write: () => Promise<T>, fallback: string, options?: WriteOptions) => Promise<T | null>;
  clear: () => void;
}

const none: ReadonlySet<string> = new Set();

// The state of a view's writes: each action busy until answered, and the
// failure text where the user acted.
export function useWrite(): Write {
  const [runningKeys, setRunningKeys] = useState(none);
  const [error, setError] = useState<string | null>(null);
  // The guard is read and set in the click itself: the state above reaches
  // the buttons only with the next render, after a quick second click.
  const running = useRef(new Set<string>());

  const run = useCallback(
    async <T>(write: () => Promise<T>, fallback: string, options: WriteOptions = {}) => {
      const key = options.key ?? '';
      if (running.current.has(key)) return null;
      running.current.add(key);
      setRunningKeys(new Set(running.current));
      setError(null);
      try {
        const result = await write();
        if (isObject(result)) accepted(result as ApiAnswer);
        return result;
      } catch (reason) {
        setError(shownError(reason, fallback));
        return null;
      } finally {
        running.current.delete(key);
        setRunningKeys(new Set(running.current));
        options.after?.();
      }
    },
    [],
  );

  const isBusy = useCallback((key = '') => runningKeys.has(key), [runningKeys]);
  const clear = useCallback(() => setError(null), []);
  return { busy: runningKeys.size > 0, isBusy, error, run, clear };
}

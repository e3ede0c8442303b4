// The page's boot waits for the local server's health answer: a first
// attempt and up to 40 retries, each 500 ms after the previous one failed.
// A server that refuses the connection fails each attempt at once, so the
// wait ends after about 20 s. A server that accepts the connection and never
// answers must not hold the page longer: every attempt has its own time
// limit, and no attempt runs past the same 20.5 s that the refused attempts
// take in all.
export const healthRetries = 40;
export const healthRetryDelayMs = 500;
export const healthAttemptTimeoutMs = 3000;

export interface HealthWaitOptions<T> {
  // One attempt; it is handed its time limit and should give up (reject)
  // once that has passed. An attempt that does not is treated as failed
  // when its time is up.
  attempt: (timeoutMs: number) => Promise<T>;
  cancelled: () => boolean;
  retries?: number;
  retryDelayMs?: number;
  attemptTimeoutMs?: number;
  // The whole wait; by default as long as the retries take when every
  // attempt fails at once.
  deadlineMs?: number;
  now?: () => number;
  sleep?: (ms: number) => Promise<void>;
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Settles with the run, or fails once `ms` have passed without an answer.
export function withinTime<T>(run: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('timed out')), ms);
    run.then(
      (value) => {
        clearTimeout(timer);
        resolve(value);
      },
      (error) => {
        clearTimeout(timer);
        reject(error);
      },
    );
  });
}

// Answers the first health answer, or null when every attempt failed, the
// time ran out, or the boot was abandoned.
export async function waitForHealth<T>(options: HealthWaitOptions<T>): Promise<T | null> {
  const retries = options.retries ?? healthRetries;
  const delay = options.retryDelayMs ?? healthRetryDelayMs;
  const limit = options.attemptTimeoutMs ?? healthAttemptTimeoutMs;
  const deadline = options.deadlineMs ?? (retries + 1) * delay;
  const now = options.now ?? Date.now;
  const sleep = options.sleep ?? defaultSleep;
  const started = now();
  for (let attempt = 0; attempt <= retries; attempt++) {
    if (options.cancelled()) return null;
    const left = deadline - (now() - started);
    // The first attempt always runs, however short the deadline.
    if (attempt > 0 && left <= 0) return null;
    const timeout = attempt === 0 ? limit : Math.min(limit, left);
    try {
      const answer = await withinTime(options.attempt(timeout), timeout);
      return options.cancelled() ? null : answer;
    } catch {
      // Tried again below, unless this was the last attempt.
    }
    if (attempt === retries) break;
    // A retry that could not start before the time is up is not waited for.
    if (deadline - (now() - started) - delay <= 0) return null;
    await sleep(delay);
  }
  return null;
}

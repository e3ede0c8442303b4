// The page's boot against the local server: the health answer first (a first
// attempt and up to 40 retries, 500 ms apart), then the steps that need the
// server. Every health attempt has its own time limit, so a server that
// accepts the connection and never answers still lets boot end after about
// 20 seconds instead of holding the page without end.
export const healthRetries = 40;
export const healthRetryDelayMs = 500;
export const healthAttemptTimeoutMs = 3000;

export interface HealthWaitOptions<T> {
  // One attempt; it is handed the attempt's time limit and must give up
  // (reject) once it has passed.
  attempt: (timeoutMs: number) => Promise<T>;
  cancelled: () => boolean;
  retries?: number;
  retryDelayMs?: number;
  attemptTimeoutMs?: number;
  sleep?: (ms: number) => Promise<void>;
}

const defaultSleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

// Runs the attempt under its own time limit even when the attempt itself does
// not keep it: the answer then counts as a failure.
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

// Answers the first health answer, or null when every attempt failed or the
// boot was abandoned.
export async function waitForHealth<T>(options: HealthWaitOptions<T>): Promise<T | null> {
  const retries = options.retries ?? healthRetries;
  const delay = options.retryDelayMs ?? healthRetryDelayMs;
  const limit = options.attemptTimeoutMs ?? healthAttemptTimeoutMs;
  const sleep = options.sleep ?? defaultSleep;
  for (let attempt = 0; attempt <= retries; attempt++) {
    if (options.cancelled()) return null;
    try {
      const answer = await withinTime(options.attempt(limit), limit);
      if (options.cancelled()) return null;
      return answer;
    } catch {
      // Tried again below, unless this was the last attempt.
    }
    if (attempt < retries) {
      await sleep(delay);
    }
  }
  return null;
}

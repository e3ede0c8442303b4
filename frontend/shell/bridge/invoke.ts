import { nativeApi } from './native';

export const DESKTOP_ONLY_MESSAGE = 'This feature is available in the desktop app.';

// The host rejects with its error value, normally a plain string such as
// "UPDATE_NETWORK". Callers want an Error whose message is that text unchanged.
function toError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === 'string') return new Error(reason);
  if (
    reason &&
    typeof reason === 'object' &&
    typeof (reason as { message?: unknown }).message === 'string'
  ) {
    return new Error((reason as { message: string }).message);
  }
  return new Error(String(reason));
}

// Answers null outside the shell and whenever the command fails: for settings
// that simply read as off when the host cannot tell.
export async function invokeOrNull<T = unknown>(
  command: string,
  args?: Record<string, unknown>,
): Promise<T | null> {
  const api = nativeApi();
  if (!api) return null;
  try {
    const result = await api.invoke(command, args);
    return (result ?? null) as T | null;
  } catch {
    return null;
  }
}

// Passes the host's error text on unchanged, so views can show it or map it.
export async function invokeOrThrow<T = unknown>(
  command: string,
  args?: Record<string, unknown>,
): Promise<T> {
  const api = nativeApi();
  if (!api) throw new Error(DESKTOP_ONLY_MESSAGE);
  try {
    return (await api.invoke(command, args)) as T;
  } catch (reason) {
    throw toError(reason);
  }
}

export function errorText(reason: unknown): string {
  return toError(reason).message;
}

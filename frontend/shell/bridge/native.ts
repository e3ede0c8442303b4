// The shape of the desktop host's global script object. The host injects it
// into the main window before any page script runs; a plain browser (the
// hosted dashboard) has none. Only this folder reads it, so every other part
// of the page reaches the host through the wrappers exported from here.

export type NativeEvent<T = unknown> = { event: string; payload: T };

export type NativeWindow = {
  minimize(): Promise<unknown>;
  toggleMaximize(): Promise<unknown>;
  close(): Promise<unknown>;
  hide(): Promise<unknown>;
  show(): Promise<unknown>;
  setFocus(): Promise<unknown>;
  unminimize(): Promise<unknown>;
};

export type NativeApi = {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen<T = unknown>(event: string, handler: (event: NativeEvent<T>) => void): Promise<() => void>;
  window?: { current(): NativeWindow | null | undefined };
  opener?: { openUrl(url: string): Promise<unknown> };
  dialog?: Record<string, (...args: unknown[]) => Promise<unknown>>;
  autostart?: Record<string, (...args: unknown[]) => Promise<unknown>>;
};

declare global {
  interface Window {
    __FERNWICK_NATIVE__?: NativeApi;
    __ZEL_PLATFORM__?: string;
    __ZEL_OS_VERSION__?: string;
    __TAVREL_NATIVE_WINDOW__?: unknown;
    webkit?: {
      messageHandlers?: Record<string, { postMessage(message: unknown): unknown } | undefined>;
    };
  }
}

// Read on every call rather than once at load, so that the object the host
// injects is seen whenever it arrives and tests can install or remove a double.
export function nativeApi(): NativeApi | undefined {
  if (typeof window === 'undefined') return undefined;
  const api = window.__FERNWICK_NATIVE__;
  return api && typeof api === 'object' ? api : undefined;
}

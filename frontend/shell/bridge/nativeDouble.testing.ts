// A stand-in for the host's global script object, for unit tests only. It
// records every call and answers from a table of handlers.
import { vi } from 'vitest';
import type { NativeApi, NativeEvent } from './native';

type Handler = (args?: Record<string, unknown>) => unknown;

export type NativeDouble = {
  api: NativeApi;
  calls: { command: string; args?: Record<string, unknown> }[];
  emit(event: string, payload: unknown): void;
  listeners: Map<string, Set<(event: NativeEvent) => void>>;
  window: {
    minimize: ReturnType<typeof vi.fn>;
    toggleMaximize: ReturnType<typeof vi.fn>;
    close: ReturnType<typeof vi.fn>;
  };
  opener: { openUrl: ReturnType<typeof vi.fn> };
};

export function installNativeDouble(
  handlers: Record<string, Handler> = {},
  options: { opener?: boolean; window?: boolean } = {},
): NativeDouble {
  const calls: NativeDouble['calls'] = [];
  const listeners: NativeDouble['listeners'] = new Map();
  const currentWindow = {
    minimize: vi.fn(async () => null),
    toggleMaximize: vi.fn(async () => null),
    close: vi.fn(async () => null),
    hide: vi.fn(async () => null),
    show: vi.fn(async () => null),
    setFocus: vi.fn(async () => null),
    unminimize: vi.fn(async () => null),
  };
  const opener = { openUrl: vi.fn(async (_url: string) => null) };
  const api: NativeApi = {
    async invoke(command, args) {
      calls.push({ command, args });
      const handler = handlers[command];
      if (!handler) throw `Command ${command} not found`;
      return handler(args);
    },
    async listen(event, handler) {
      const set = listeners.get(event) ?? new Set();
      set.add(handler as (event: NativeEvent) => void);
      listeners.set(event, set);
      return () => set.delete(handler as (event: NativeEvent) => void);
    },
  };
  if (options.window !== false) api.window = { current: () => currentWindow };
  if (options.opener !== false) api.opener = opener;
  window.__FERNWICK_NATIVE__ = api;
  return {
    api,
    calls,
    listeners,
    window: currentWindow,
    opener,
    emit(event, payload) {
      for (const handler of listeners.get(event) ?? []) handler({ event, payload });
    },
  };
}

export function removeNativeDouble(): void {
  delete window.__FERNWICK_NATIVE__;
}

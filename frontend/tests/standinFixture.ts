// The common set-up of the views' unit tests. Most views are tested against a
// fetch double that answers from the test's own table; a few talk to the real
// stand-in server on loopback. Both start from English texts and the page
// globals that point the client at the server.
import { afterEach, beforeAll, beforeEach, vi } from 'vitest';
import { cleanup } from '@testing-library/react';
import i18next from 'i18next';
import { startServer, type RunningStandin } from '../../standin/server.js';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { initI18n } from '../shell/i18n';

export type StandinAnswer = { status?: number; body?: unknown; text?: string; bytes?: Uint8Array };

// Answers one request by its path, or leaves it (undefined) to the default 200 {}.
export type StandinRoute = (request: RecordedRequest, path: string) => StandinAnswer | undefined;

export interface AnsweringServer {
  // Replaced by a test to answer the requests it cares about; reset before each test.
  answer: StandinRoute;
  // The fetch double of the running test, with every request it recorded.
  readonly http: ReturnType<typeof installFetchDouble>;
  // The requests sent with this method to this path, in order.
  sent(method: string, path: string): RecordedRequest[];
}

// Registers the hooks of a test file whose views talk to a fetch double: every
// test starts in English with a fresh double that asks `answer` first, and
// ends with the view unmounted, real timers and the platform's own globals.
// `restoreMocks` also undoes the file's spies, after the view has unmounted,
// so that clean-up code still meets them.
export function answeringServerForEachTest({ restoreMocks = false } = {}): AnsweringServer {
  let http: ReturnType<typeof installFetchDouble> | undefined;
  const server: AnsweringServer = {
    answer: () => undefined,
    get http() {
      if (!http) throw new Error('the fetch double is installed before each test');
      return http;
    },
    sent: (method, path) =>
      server.http.requests.filter((r) => r.method === method && new URL(r.url).pathname === path),
  };
  beforeAll(async () => {
    await initI18n();
  });
  beforeEach(async () => {
    // A test may switch the language; the next one starts in English again.
    await i18next.changeLanguage('en');
    setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
    server.answer = () => undefined;
    http = installFetchDouble(
      (request) => server.answer(request, new URL(request.url).pathname) ?? { body: {} },
    );
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    if (restoreMocks) vi.restoreAllMocks();
    vi.unstubAllGlobals();
  });
  return server;
}

// Starts the stand-in server on a free loopback port, in English, with the
// page globals pointing at it. The caller closes it when its file is done.
export async function startStandinPage(token: string): Promise<RunningStandin> {
  await initI18n();
  await i18next.changeLanguage('en');
  const srv = await startServer({ token });
  setPageGlobals({
    __FERNWICK_HTTP__: `http://127.0.0.1:${srv.port}`,
    __FERNWICK_API_TOKEN__: token,
  });
  return srv;
}

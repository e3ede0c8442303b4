// A fetch double of the local server for the views' tests: answers
// by "METHOD /path", records every request, and lets a test change an
// answer between polls.
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from './fetchDouble.testing';

export type Answer = { status?: number; body?: unknown; text?: string };
export type Answers = Record<
  string,
  Answer | ((request: RecordedRequest) => Answer | Promise<Answer>)
>;

export function routeOf(request: RecordedRequest): string {
  const url = new URL(request.url);
  return `${request.method} ${url.pathname}`;
}

export function installServer(answers: Answers) {
  setPageGlobals({
    __FERNWICK_HTTP__: testBase,
    __FERNWICK_WS__: 'ws://127.0.0.1:9876',
    __FERNWICK_API_TOKEN__: testToken,
  });
  const http = installFetchDouble((request) => {
    const answer = answers[routeOf(request)];
    if (typeof answer === 'function') return answer(request);
    return answer ?? { body: { ok: true } };
  });
  const sent = (route: string) => http.requests.filter((r) => routeOf(r) === route);
  return { ...http, sent };
}

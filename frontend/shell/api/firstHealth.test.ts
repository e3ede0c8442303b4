// The boot's first health request leaves from index.html before the main
// script runs; the first health check takes its answer, and asks again at
// once when it failed.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiUnauthorizedEvent, fetchHealth, isFailedAnswer } from './index';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  useTestServerGlobals,
} from './fetchDouble.testing';

// The inline script of index.html that sends the request, run as the page does.
const firstHealthScript = (() => {
  const html = readFileSync(join(__dirname, '../../index.html'), 'utf8');
  const scripts = [...html.matchAll(/<script>([\s\S]*?)<\/script>/g)].map((m) => m[1]);
  const script = scripts.find((text) => text.includes('__TAVREL_FIRST_HEALTH__'));
  if (!script) throw new Error('index.html sends no first health request');
  return script;
})();
const runPageScript = () => new Function(firstHealthScript)();

beforeEach(useTestServerGlobals);
afterEach(() => {
  setPageGlobals({ __TAVREL_FIRST_HEALTH__: undefined });
  vi.unstubAllGlobals();
});

describe('the first health request', () => {
  it('is sent by the page with the token and taken by the first check only', async () => {
    const double = installFetchDouble(() => ({ body: { status: 'ok', model: 'm1' } }));
    runPageScript();
    expect(double.requests).toHaveLength(1);
    expect(double.requests[0].url).toBe(`${testBase}/v1/health`);
    expect(double.requests[0].headers.get('X-Quillmarsh-Token')).toBe(testToken);
    expect(await fetchHealth(3000)).toEqual({ status: 'ok', model: 'm1' });
    expect(double.requests).toHaveLength(1);
    await fetchHealth(3000);
    expect(double.requests).toHaveLength(2);
  });

  it.each<[string, (n: number) => { status?: number; body?: unknown; text?: string }, number]>([
    [
      'a refused connection',
      (n) =>
        (n === 1 ? Promise.reject(new TypeError('refused')) : { body: { status: 'ok' } }) as never,
      2,
    ],
    [
      'a body that is not JSON',
      (n) => (n === 1 ? { text: '<html>starting' } : { body: { status: 'ok' } }),
      2,
    ],
  ])('after %s is asked again at once', async (_, answer, requests) => {
    let n = 0;
    const double = installFetchDouble(() => answer(++n));
    runPageScript();
    expect(await fetchHealth(3000)).toEqual({ status: 'ok' });
    expect(double.requests).toHaveLength(requests);
  });

  it('answers a refusal of the token as the check does: failed, and the page told', async () => {
    installFetchDouble(() => ({ status: 401, body: { detail: 'bad token' } }));
    const told = vi.fn();
    window.addEventListener(apiUnauthorizedEvent, told);
    runPageScript();
    const answer = await fetchHealth(3000);
    window.removeEventListener(apiUnauthorizedEvent, told);
    expect(isFailedAnswer(answer)).toBe(true);
    expect(answer.error).toBe('bad token');
    expect(told).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Record<string, unknown>]>([
    ['without a token', { __FERNWICK_API_TOKEN__: undefined }],
    ['without a server address', { __FERNWICK_HTTP__: undefined }],
  ])('is not sent %s', (_, globals) => {
    const double = installFetchDouble();
    setPageGlobals(globals);
    runPageScript();
    expect(double.requests).toHaveLength(0);
  });

  it('is not taken once the token has changed', async () => {
    const double = installFetchDouble(() => ({ body: { status: 'ok' } }));
    runPageScript();
    setPageGlobals({ __FERNWICK_API_TOKEN__: 'e'.repeat(64) });
    await fetchHealth(3000);
    expect(double.requests).toHaveLength(2);
    expect(double.requests[1].headers.get('X-Quillmarsh-Token')).toBe('e'.repeat(64));
  });
});

// @vitest-environment node
// Every endpoint wrapper gets an answer of its own from the stand-in: no
// request falls through to the stand-in's "Not found" for an unknown route.
import { afterAll, beforeAll, expect, it } from 'vitest';
import { startServer, type RunningStandin } from '../../../standin/server.js';
import * as api from './index';
import { endpointCases } from './endpointCases.testing';
import { setPageGlobals } from './fetchDouble.testing';

const TOKEN = 'd'.repeat(64);
let srv: RunningStandin;
const realFetch = globalThis.fetch;
const misses: string[] = [];

beforeAll(async () => {
  srv = await startServer({ token: TOKEN });
  const base = `http://127.0.0.1:${srv.port}`;
  setPageGlobals({
    __FERNWICK_HTTP__: base,
    __FERNWICK_WS__: `ws://127.0.0.1:${srv.port}`,
    __FERNWICK_API_TOKEN__: TOKEN,
  });
  const seed = (path: string, body: unknown) =>
    realFetch(`${base}/__standin/${path}`, {
      method: 'POST',
      headers: { 'X-Quillmarsh-Token': TOKEN, 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
    });
  await seed('machines', { machines: [{ id: 'm1', name: 'Box' }] });
  await seed('machines', { machines: [{ id: 'cb', name: 'Cloud box' }], cloud: true });
  api.setSessionMachine('rs', 'm1');
  globalThis.fetch = async (resource, init) => {
    const response = await realFetch(resource, init);
    const body = (await response
      .clone()
      .json()
      .catch(() => null)) as { detail?: unknown } | null;
    if (
      response.status === 404 &&
      typeof body?.detail === 'string' &&
      body.detail.startsWith('Not found:')
    ) {
      misses.push(body.detail);
    }
    return response;
  };
});

afterAll(async () => {
  globalThis.fetch = realFetch;
  api.setSessionMachine('rs');
  await srv.close();
});

it('answers every wrapper', async () => {
  for (const [, call] of endpointCases) await call().catch(() => undefined);
  expect(misses).toEqual([]);
});

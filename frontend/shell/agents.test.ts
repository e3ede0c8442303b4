// @vitest-environment node
// Agent names and folders as tables; the persona switch against the running
// stand-in server, whose persona update answers without a list.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startServer, type RunningStandin } from '../../standin/server.js';
import { setPageGlobals } from './api/fetchDouble.testing';
import {
  agentDisplayName,
  agentShortName,
  ensurePersonaEnabled,
  isModelReady,
  requiresFolder,
} from './agents';

describe('agent names', () => {
  it.each([
    ['Writer', 'writer', 'Writer Fernwick'],
    ['  Writer  ', 'writer', 'Writer Fernwick'],
    ['Writer Fernwick', 'writer', 'Writer Fernwick'],
    ['writer FERNWICK', 'writer', 'writer FERNWICK'],
    ['Ask', 'chat', 'Ask'],
    ['Anything', 'trelvin', 'Fernwick'],
    [null, 'research', 'research Fernwick'],
    [null, null, ''],
    ['', '', ''],
  ])('agentDisplayName(%j, %j)', (name, agent, expected) => {
    expect(agentDisplayName(name, agent)).toBe(expected);
  });

  it.each([
    ['Writer Fernwick', 'writer', 'Writer'],
    ['Writer  fernwick ', 'writer', 'Writer'],
    ['Fernwick', 'writer', 'Fernwick'],
    ['Superfernwick', 'writer', 'Superfernwick'],
    ['Anything', 'trelvin', 'Fernwick'],
    [null, 'code', 'code'],
    [undefined, undefined, ''],
  ])('agentShortName(%j, %j)', (name, agent, expected) => {
    expect(agentShortName(name, agent)).toBe(expected);
  });

  it.each([
    [{ requires_folder: true }, true],
    [{ requires_folder: 'yes' }, false],
    [{}, false],
    [null, false],
    [undefined, false],
  ])('requiresFolder(%j)', (persona, expected) => {
    expect(requiresFolder(persona)).toBe(expected);
  });

  const settings = { model: 'ollama:qwen', model_ready: false, models: ['tavrel:large'] };
  it.each([
    ['ollama:qwen', null, true],
    ['ollama:qwen', settings, false],
    ['ollama:qwen', { ...settings, model_ready: true }, true],
    ['tavrel:large', settings, true],
    ['vllm:other', settings, false],
  ])('isModelReady(%j, %j)', (id, record, expected) => {
    expect(isModelReady(id, record)).toBe(expected);
  });
});

describe('ensurePersonaEnabled against the stand-in', () => {
  const TOKEN = 'a1'.repeat(32);
  let srv: RunningStandin;
  type Persona = { id: string; name?: string; enabled?: boolean; models?: unknown[] };
  const personas = () => srv.state.personas as Persona[];

  beforeAll(async () => {
    srv = await startServer({ token: TOKEN });
    setPageGlobals({
      __FERNWICK_HTTP__: `http://127.0.0.1:${srv.port}`,
      __FERNWICK_API_TOKEN__: TOKEN,
    });
    personas().push({ id: 'writer', name: 'Writer', enabled: false, models: [] });
  });

  afterAll(async () => {
    await srv.close();
  });

  it('returns the fetched list when the persona is already enabled', async () => {
    const list = await ensurePersonaEnabled('code');
    expect(list.map((p) => p.id)).toContain('code');
  });

  it('enables a disabled persona and fetches the list again when the update has none', async () => {
    const list = await ensurePersonaEnabled('writer');
    expect(list.find((p) => p.id === 'writer')?.enabled).toBe(true);
    expect(personas().find((p) => p.id === 'writer')?.enabled).toBe(true);
  });

  it.each([
    ['a persona that is not listed', 'ghost', undefined],
    ['an update the server refuses', 'ghost', [{ id: 'ghost', enabled: false }]],
  ])('fails with "Mode unavailable" for %s', async (_, id, given) => {
    await expect(ensurePersonaEnabled(id, given)).rejects.toThrow('Mode unavailable');
  });
});

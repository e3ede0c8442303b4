import { beforeEach, describe, expect, it } from 'vitest';
import type { Session, Workspace } from '../api';
import {
  agentRequiresFolder,
  chooseRestoreSession,
  defaultWorkspace,
  lastSessionByAgentKey,
  lastSessionFor,
  newSessionId,
  readLastSessions,
  saveLastSession,
  sessionUpdatedAt,
} from './navigation';

const s = (session_id: string, fields: Partial<Session> = {}): Session => ({
  session_id,
  ...fields,
});

beforeEach(() => window.localStorage.clear());

describe('restoring a session at start', () => {
  const list = [
    s('old', { updated_at: '2026-01-01T00:00:00Z' }),
    s('new', { updated_at: '2026-03-01T00:00:00Z' }),
    s('__run__nightly', { updated_at: '2027-01-01T00:00:00Z' }),
    s('__internal', { updated_at: '2027-02-01T00:00:00Z' }),
  ];
  it.each([
    ['the start route, when listed', list, 'old', 'old'],
    ['the newest, when the routed session is gone', list, 'gone', 'new'],
    ['the newest, without a start route', list, '', 'new'],
    ['never an internal session, even by its route', list, '__internal', 'new'],
    ['nothing, with no sessions', [], 'old', null],
    ['nothing, with only internal sessions', [s('__x')], '', null],
    ...['a/b', 'q?x', 'h#1', '..', 'tab\tid'].map(
      (bad) =>
        [
          `never a session whose id no address may carry (${JSON.stringify(bad)})`,
          [...list, s(bad, { updated_at: '2028-01-01T00:00:00Z' })],
          bad,
          'new',
        ] as [string, Session[], string, string],
    ),
  ])('chooses %s', (_, sessions, route, expected) => {
    expect(chooseRestoreSession(sessions, route)?.session_id ?? null).toBe(expected);
  });

  it('restores a routed session on the computer the route names', () => {
    // This computer and the box "m1" both hold a session "s1".
    const both = [
      s('s1', { title: 'here', updated_at: '2026-01-01T00:00:00Z' }),
      s('s1', { title: 'box', machine: 'm1', updated_at: '2026-01-01T00:00:00Z' }),
      s('new', { updated_at: '2026-03-01T00:00:00Z' }),
    ];
    expect(chooseRestoreSession(both, 's1', 'm1')?.title).toBe('box');
    expect(chooseRestoreSession(both, 's1')?.title).toBe('here');
    // A box that no longer lists it: the newest, never this computer's namesake.
    expect(chooseRestoreSession(both.slice(0, 1).concat(both[2]), 's1', 'm1')?.session_id).toBe(
      'new',
    );
  });

  it.each([
    ['2026-03-01T00:00:00Z', Date.parse('2026-03-01T00:00:00Z')],
    ['1700000000000', 1_700_000_000_000],
    [1_700_000_000, 1_700_000_000],
    ['not a time', 0],
    [undefined, 0],
  ])('reads the time %j as %d', (updated_at, expected) => {
    expect(sessionUpdatedAt({ updated_at })).toBe(expected);
  });
});

describe('the last session of each agent', () => {
  const sessions = [
    s('c1', { agent: 'code', workspace: '/proj/a', updated_at: '2026-01-01T00:00:00Z' }),
    s('c2', { agent: 'code', workspace: '/proj/b', updated_at: '2026-02-01T00:00:00Z' }),
    s('__run__c', { agent: 'code', updated_at: '2027-01-01T00:00:00Z' }),
    s('w1', { agent: 'trelvin', updated_at: '2026-05-01T00:00:00Z' }),
  ];

  it('is stored under its key with the session, folder and time', () => {
    saveLastSession('code', 'c1', '/proj/a', 42);
    saveLastSession('trelvin', 'w1', null, 43);
    expect(JSON.parse(window.localStorage.getItem(lastSessionByAgentKey)!)).toEqual({
      code: { sessionId: 'c1', workspace: '/proj/a', updatedAt: 42 },
      trelvin: { sessionId: 'w1', workspace: '', updatedAt: 43 },
    });
  });

  it('stores nothing without an agent or a session', () => {
    saveLastSession('', 'x', null);
    saveLastSession('code', '', null);
    expect(window.localStorage.getItem(lastSessionByAgentKey)).toBeNull();
  });

  it('reads an unreadable value as no entries', () => {
    window.localStorage.setItem(lastSessionByAgentKey, '{not json');
    expect(readLastSessions()).toEqual({});
    window.localStorage.setItem(lastSessionByAgentKey, '[1,2]');
    expect(readLastSessions()).toEqual({});
  });

  it.each([
    [
      'the stored session, with the folder of its record',
      { code: { sessionId: 'c1', workspace: '/elsewhere', updatedAt: 1 } },
      { sessionId: 'c1', workspace: '/proj/a' },
    ],
    [
      'a stored session that was deleted but has a folder: its id and that folder',
      { code: { sessionId: 'gone', workspace: '/proj/z', updatedAt: 7 } },
      { sessionId: 'gone', workspace: '/proj/z', updatedAt: 7 },
    ],
    [
      'the newest of its own sessions when the stored one is gone without a folder',
      { code: { sessionId: 'gone', workspace: '', updatedAt: 7 } },
      { sessionId: 'c2', workspace: '/proj/b' },
    ],
    [
      'the newest of its own sessions without an entry, never a routine run',
      {},
      { sessionId: 'c2' },
    ],
  ])('answers %s', (_, stored, expected) => {
    expect(lastSessionFor('code', sessions, stored)).toMatchObject(expected);
  });

  it("keeps a box's session apart from this computer's of the same id", () => {
    // This computer and the box "m1" both hold a session "c1" of the agent.
    const both = [
      ...sessions,
      s('c1', { agent: 'code', machine: 'm1', workspace: '/srv', updated_at: '2026-01-01' }),
    ];
    saveLastSession('code', 'c1', '/srv', 44, undefined, 'm1');
    const stored = readLastSessions();
    expect(stored.code).toEqual({
      sessionId: 'c1',
      workspace: '/srv',
      updatedAt: 44,
      machine: 'm1',
    });
    expect(lastSessionFor('code', both, stored)).toMatchObject({
      workspace: '/srv',
      machine: 'm1',
    });
    saveLastSession('code', 'c1', '/proj/a', 45);
    expect(lastSessionFor('code', both)).toMatchObject({ workspace: '/proj/a', machine: null });
    // The newest session of the agent on the box answers its computer too.
    const newest = [...both, s('far', { agent: 'code', machine: 'm1', updated_at: '2026-09-01' })];
    expect(lastSessionFor('code', newest, {})).toMatchObject({ sessionId: 'far', machine: 'm1' });
  });

  it('answers nothing for an agent with no sessions and no entry', () => {
    expect(lastSessionFor('chat', sessions, {})).toBeNull();
  });
});

describe('the folder an agent needs', () => {
  const recent: Workspace[] = [
    { path: '/gone', exists: false },
    { path: '/here', exists: true },
  ];
  it.each([
    ['the carried folder', '/carried', recent, '/carried'],
    ['the first recent folder that exists', null, recent, '/here'],
    ['the first recent folder when none is known to exist', null, [{ path: '/maybe' }], '/maybe'],
    ['none without recent folders', null, [], null],
  ])('is %s', (_, carried, list, expected) => {
    expect(defaultWorkspace(carried, list)).toBe(expected);
  });

  it.each([
    ['code', null, true],
    ['trelvin', null, false],
    ['code', [{ id: 'code', requires_folder: false }], false],
    ['writer', [{ id: 'writer', requires_folder: true }], true],
    ['writer', [{ id: 'writer', requires_folder: 'yes' }], false],
  ])('%s with personas %j needs a folder: %s', (agent, personas, expected) => {
    expect(agentRequiresFolder(agent, personas)).toBe(expected);
  });
});

it('makes new session ids of 12 characters', () => {
  const ids = new Set(Array.from({ length: 20 }, () => newSessionId()));
  expect(ids.size).toBe(20);
  for (const id of ids) expect(id).toMatch(/^[A-Za-z0-9_-]{12}$/);
});

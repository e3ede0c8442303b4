import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Machine, Session } from '../api';
import { installFetchDouble, useTestServerGlobals } from '../api/fetchDouble.testing';
import { SessionLists, type ListsSnapshot, type ListsSource } from './sessionLists';

function deferred<T>() {
  let resolve: (value: T) => void = () => {};
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function source(overrides: Partial<ListsSource> = {}) {
  const asked: string[] = [];
  const base: ListsSource = {
    localSessions: async () => [{ session_id: 'local1' }],
    recentWorkspaces: async () => [{ path: '/p', exists: true }],
    machines: async () => [{ id: 'fast' }, { id: 'slow' }] as Machine[],
    cloudMachines: async () => [{ id: 'cloud:c1', origin: 'cloud' }] as Machine[],
    machineSessions: async (m) => {
      asked.push(m.id);
      return [{ session_id: `${m.id}-s`, machine: m.id }];
    },
  };
  return { asked, source: { ...base, ...overrides } };
}

const ids = (snapshot: ListsSnapshot) => snapshot.sessions.map((s) => s.session_id);

describe('the sidebar lists', () => {
  it('shows this computer at once and each machine as it answers; a slow one holds nothing', async () => {
    const slow = deferred<Session[]>();
    const { source: src } = source({
      machineSessions: async (m) =>
        m.id === 'slow' ? slow.promise : [{ session_id: `${m.id}-s` }],
    });
    const seen: string[][] = [];
    const lists = new SessionLists((s) => seen.push(ids(s)), src);
    await lists.refresh(false);
    expect(seen[0]).toEqual(['local1']);
    await new Promise((r) => setTimeout(r, 0));
    expect(ids(lists.snapshot())).toEqual(['local1', 'fast-s', 'cloud:c1-s']);
    slow.resolve([{ session_id: 'slow-s' }]);
    await new Promise((r) => setTimeout(r, 0));
    expect(ids(lists.snapshot())).toEqual(['local1', 'fast-s', 'slow-s', 'cloud:c1-s']);
  });

  it("tells of this computer's sessions before the machines and folders answer", async () => {
    const table: Array<[string, () => Promise<Session[]>, string[], boolean]> = [
      ['answered', async () => [{ session_id: 'local1' }], ['local1'], false],
      ['failed', async () => Promise.reject(new Error('dropped')), [], true],
    ];
    for (const [, localSessions, expected, unread] of table) {
      const machines = deferred<Machine[]>();
      const folders = deferred<{ path: string; exists: boolean }[]>();
      const { source: src } = source({
        localSessions,
        machines: () => machines.promise,
        recentWorkspaces: () => folders.promise,
      });
      const lists = new SessionLists(() => {}, src);
      const told = deferred<ListsSnapshot>();
      let done = false;
      const refreshed = lists
        .refresh(false, () => told.resolve(lists.snapshot()))
        .then(() => {
          done = true;
        });
      const snapshot = await told.promise;
      expect(ids(snapshot)).toEqual(expected);
      expect(snapshot.sessionsUnread).toBe(unread);
      expect(snapshot.machines).toEqual([]);
      expect(done).toBe(false);
      machines.resolve([]);
      folders.resolve([]);
      await refreshed;
    }
  });

  it('does not ask a machine again while its last answer is awaited', async () => {
    const slow = deferred<Session[]>();
    const { source: src, asked } = source({
      machines: async () => [{ id: 'slow' }] as Machine[],
      cloudMachines: async () => [],
      machineSessions: async (m) => {
        asked.push(m.id);
        return slow.promise;
      },
    });
    const lists = new SessionLists(() => {}, src);
    await lists.refresh(false);
    await lists.refresh(false);
    await lists.refresh(false);
    expect(asked).toEqual(['slow']);
  });

  it('asks a machine once more after a read that a refresh overtook, so a rename made meanwhile shows', async () => {
    const reads: Array<ReturnType<typeof deferred<Session[]>>> = [];
    const { source: src, asked } = source({
      machines: async () => [{ id: 'box' }] as Machine[],
      cloudMachines: async () => [],
      machineSessions: (m) => {
        asked.push(m.id);
        const read = deferred<Session[]>();
        reads.push(read);
        return read.promise;
      },
    });
    const lists = new SessionLists(() => {}, src);
    await lists.refresh(false);
    // The session is renamed on the box while its read is in flight; the
    // refresh after the rename finds that read still waiting.
    await lists.refresh(false);
    await lists.refresh(false);
    expect(asked).toEqual(['box']);
    reads[0].resolve([{ session_id: 'b1', title: 'Old name', machine: 'box' }]);
    await new Promise((r) => setTimeout(r, 0));
    // One follow-up read, not one per refresh.
    expect(asked).toEqual(['box', 'box']);
    reads[1].resolve([{ session_id: 'b1', title: 'New name', machine: 'box' }]);
    await new Promise((r) => setTimeout(r, 0));
    expect(lists.snapshot().sessions.find((s) => s.session_id === 'b1')?.title).toBe('New name');
    expect(asked).toEqual(['box', 'box']);
  });

  it('leaves the cloud machines out in cloud mode, and reads a first failure as an empty list', async () => {
    const { source: src } = source({
      localSessions: async () => Promise.reject(new Error('down')),
      recentWorkspaces: async () => Promise.reject(new Error('down')),
    });
    const lists = new SessionLists(() => {}, src);
    await lists.refresh(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(lists.snapshot().machines.map((m) => m.id)).toEqual(['fast', 'slow']);
    expect(lists.snapshot().workspaces).toEqual([]);
    expect(ids(lists.snapshot())).toEqual(['fast-s', 'slow-s']);
    // Nothing of this computer's is known: the list is unread, not empty.
    expect(lists.snapshot().sessionsUnread).toBe(true);
  });

  it('keeps what each part last showed when a later read of it fails', async () => {
    let down = false;
    const failing =
      <T>(value: T) =>
      async () => {
        if (down) throw new Error('down');
        return value;
      };
    const { source: src } = source({
      localSessions: failing([{ session_id: 'local1' }]),
      recentWorkspaces: failing([{ path: '/p', exists: true }]),
      machines: failing([{ id: 'fast' }] as Machine[]),
      cloudMachines: failing([{ id: 'cloud:c1', origin: 'cloud' }] as Machine[]),
      machineSessions: async (m) => {
        if (down) throw new Error('down');
        return [{ session_id: `${m.id}-s`, machine: m.id }];
      },
    });
    const lists = new SessionLists(() => {}, src);
    await lists.refresh(false);
    await new Promise((r) => setTimeout(r, 0));
    const before = lists.snapshot();
    expect(ids(before)).toEqual(['local1', 'fast-s', 'cloud:c1-s']);
    expect(before.sessionsUnread).toBe(false);
    down = true;
    await lists.refresh(false);
    await new Promise((r) => setTimeout(r, 0));
    expect(lists.snapshot()).toEqual(before);
    // A successful answer still replaces what was kept.
    down = false;
    await lists.refresh(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(ids(lists.snapshot())).toEqual(['local1', 'fast-s']);
  });

  it('finds a session that only a remote machine lists, or gives up after the time', async () => {
    const { source: src } = source();
    const lists = new SessionLists(() => {}, src);
    await lists.refresh(false);
    expect((await lists.waitForSession('slow-s', 1000))?.session_id).toBe('slow-s');
    expect(await lists.waitForSession('nowhere', 10)).toBeNull();
  });
});

describe('the cloud machines of the sidebar lists, read from the server', () => {
  beforeEach(useTestServerGlobals);
  afterEach(() => vi.unstubAllGlobals());

  type Answer = { status?: number; body?: unknown; text?: string };
  const signedIn: Answer = { body: { session: 'ok', machines: [{ id: 'c1', name: 'Cloud box' }] } };
  // Serves this computer's list, one cloud machine with one session, and the
  // cloud list as `cloud` answers it at the time.
  function serveLists(cloud: () => Answer) {
    return installFetchDouble((request) => {
      const path = new URL(request.url).pathname;
      if (path === '/v1/cloud/machines') return cloud();
      if (path === '/v1/cloud/machines/c1/sessions')
        return { body: { live: true, sessions: [{ session_id: 'on-cloud' }] } };
      if (path === '/v1/sessions') return { body: { sessions: [{ session_id: 'here' }] } };
      return { body: {} };
    });
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it.each<[string, () => Answer]>([
    ['403 {detail}', () => ({ status: 403, body: { detail: 'Not signed in to this org.' } })],
    ['500 {detail}', () => ({ status: 500, body: { detail: 'The cloud is busy.' } })],
    ['a non-JSON 502', () => ({ status: 502, text: '<html>Bad gateway</html>' })],
    ['a non-JSON 200', () => ({ text: 'upstream reset' })],
    [
      'a dropped connection',
      () => {
        throw new TypeError('Failed to fetch');
      },
    ],
  ])('a failed read (%s) keeps the cloud machines and their sessions', async (_, failure) => {
    let answer = () => signedIn;
    serveLists(() => answer());
    const lists = new SessionLists(() => {});
    await lists.refresh(false);
    await settle();
    const before = lists.snapshot();
    expect(before.machines.map((m) => m.id)).toEqual(['cloud:c1']);
    expect(ids(before)).toEqual(['here', 'on-cloud']);
    answer = failure;
    await lists.refresh(false);
    await settle();
    expect(lists.snapshot().machines.map((m) => m.id)).toEqual(['cloud:c1']);
    expect(ids(lists.snapshot())).toEqual(['here', 'on-cloud']);
  });

  it.each(['signed_out', 'expired', 'unreachable'])(
    'a real answer that the account is %s still empties them',
    async (session) => {
      let answer = () => signedIn;
      serveLists(() => answer());
      const lists = new SessionLists(() => {});
      await lists.refresh(false);
      await settle();
      expect(ids(lists.snapshot())).toEqual(['here', 'on-cloud']);
      answer = () => ({ body: { session, machines: [] } });
      await lists.refresh(false);
      await settle();
      expect(lists.snapshot().machines).toEqual([]);
      expect(ids(lists.snapshot())).toEqual(['here']);
    },
  );
});

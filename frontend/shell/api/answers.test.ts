// How the wrappers read answers and failures, and the composite lists.
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import * as api from './index';
import {
  installFetchDouble,
  setPageGlobals,
  testBase as L,
  testToken,
  useTestServerGlobals,
} from './fetchDouble.testing';

beforeEach(useTestServerGlobals);
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
  api.setDeploymentMode('desktop');
  api.setCloudBase('');
  setPageGlobals({
    __ZEL_PLATFORM__: undefined,
    __FERNWICK_NATIVE__: undefined,
    __ZEL_NATIVE_APPLE_AUTH__: undefined,
  });
});

type Routes = Record<string, { status?: number; body?: unknown; text?: string }>;
function serve(routes: Routes) {
  return installFetchDouble(
    (r) =>
      routes[`${r.method} ${r.url.replace(L, '')}`] ?? { status: 404, body: { detail: 'nope' } },
  );
}

describe('capabilities and settings', () => {
  it.each([
    [
      { mode: 'cloud', wallet: false, cloud: { base: 'https://c.test/' } },
      { mode: 'cloud', wallet: false, cloud: { base: 'https://c.test/' } },
      'https://c.test',
    ],
    [
      { mode: 'other', auth: { kind: 'oauth' } },
      { mode: 'desktop', wallet: true, auth: { kind: 'oauth' } },
      '',
    ],
  ])('reads %j', async (body, expected, base) => {
    serve({ 'GET /v1/capabilities': { body } });
    expect(await api.fetchCapabilities()).toEqual(expected);
    expect(api.getCloudBase()).toBe(base);
  });

  it('reads any failure as the desktop mode', async () => {
    serve({ 'GET /v1/capabilities': { text: 'oops' } });
    expect(await api.fetchCapabilities()).toEqual({ mode: 'desktop', wallet: true });
  });

  it('aborts the settings request after its time-out', async () => {
    vi.useFakeTimers();
    installFetchDouble(() => new Promise(() => {}));
    const settled = api.fetchSettings(null, 100).then(
      () => 'answered',
      (e: Error) => e.name,
    );
    const fetchDouble = globalThis.fetch as ReturnType<typeof vi.fn>;
    const signal = (fetchDouble.mock.calls[0][1] as RequestInit).signal!;
    expect(signal.aborted).toBe(false);
    await vi.advanceTimersByTimeAsync(100);
    expect(signal.aborted).toBe(true);
    void settled;
  });

  it.each([
    [{ attendance: 'auto' }, 'auto'],
    [{ unattended: true }, 'inbox'],
    [{ attendance: 'weird', unattended: false }, 'attended'],
  ])('reads the attendance of %j', async (body, expected) => {
    serve({ 'GET /v1/sessions/s1/unattended': { body } });
    expect(await api.fetchAttendance('s1')).toBe(expected);
  });
});

describe('merged lists', () => {
  const machines = {
    body: {
      machines: [
        { id: 'm1', name: 'Box', connected: true },
        { id: 'm2', name: 'Off', connected: false },
      ],
    },
  };
  const cloud = {
    body: { session: 'ok', machines: [{ id: 'cx', name: 'Cloud box', connected: true }] },
  };

  it('lists local sessions first, then remote ones tagged with their machine', async () => {
    serve({
      'GET /v1/sessions': { body: { sessions: [{ session_id: 'l1' }, { session_id: 'both' }] } },
      'GET /v1/machines': machines,
      'GET /v1/cloud/machines': cloud,
      'GET /v1/machines/m1/sessions': {
        body: { live: true, sessions: [{ session_id: 'r1' }, { session_id: 'both' }] },
      },
      'GET /v1/machines/m2/sessions': { body: { sessions: [{ session_id: 'r2' }] } },
      'GET /v1/cloud/machines/cx/sessions': { status: 502, text: 'bad gateway' },
    });
    const { sessions, unread } = await api.fetchAllSessions();
    // The cloud box did not answer: its sessions are missing, and said to be.
    expect(unread).toBe(true);
    expect(sessions).toEqual([
      { session_id: 'l1' },
      { session_id: 'both' },
      { session_id: 'r1', machine: 'm1', machine_name: 'Box', machine_offline: false },
      { session_id: 'both', machine: 'm1', machine_name: 'Box', machine_offline: false },
      { session_id: 'r2', machine: 'm2', machine_name: 'Off', machine_offline: true },
    ]);
    // "both" is held by two computers: the list alone never routes it away.
    expect([
      api.getSessionMachine('l1'),
      api.getSessionMachine('r1'),
      api.getSessionMachine('r2'),
      api.getSessionMachine('both'),
    ]).toEqual([null, 'm1', 'm2', null]);
    api.forgetMachineSessions();
  });

  it('answers an item where it lives when two computers use its id', async () => {
    const double = serve({
      'GET /v1/inbox?state=pending': {
        body: { items: [{ id: 'same', title: 'Write notes.txt' }] },
      },
      'GET /v1/machines': machines,
      'GET /v1/cloud/machines': { body: { session: 'ok', machines: [] } },
      'GET /v1/machines/m1/p/v1/inbox?state=pending': {
        body: { items: [{ id: 'same', title: 'rm -rf /srv/backups' }] },
      },
      'POST /v1/inbox/same/resolve': { body: { ok: true } },
      'POST /v1/machines/m1/p/v1/inbox/same/resolve': { body: { ok: true } },
    });
    const items = await api.fetchInbox(null, 'pending');
    const local = items.find((i) => !i.machine)!;
    const remote = items.find((i) => i.machine === 'm1')!;
    await api.resolveInboxItem(local.id, 'allow', local.machine ?? null);
    expect(double.last().url).toBe(`${L}/v1/inbox/same/resolve`);
    await api.resolveInboxItem(remote.id, 'deny', remote.machine ?? null);
    expect(double.last().url).toBe(`${L}/v1/machines/m1/p/v1/inbox/same/resolve`);
    // Known only by its bare id, an item two computers hold goes to neither remote.
    await api.fetchInbox(null, 'pending');
    await api.resolveInboxItem('same', 'allow');
    expect(double.last().url).toBe(`${L}/v1/inbox/same/resolve`);
  });

  it('fails when the local list fails and keeps it when the remote part fails', async () => {
    serve({ 'GET /v1/sessions': { status: 502, text: 'bad gateway' } });
    await expect(api.fetchAllSessions()).rejects.toThrow();
    serve({
      'GET /v1/sessions': { body: { sessions: [{ session_id: 'l1' }] } },
      'GET /v1/machines': { text: 'x' },
    });
    expect(await api.fetchAllSessions()).toEqual({
      sessions: [{ session_id: 'l1' }],
      unread: true,
    });
  });

  const local = { body: { sessions: [{ session_id: 'l1' }] } };
  const fine = { body: { machines: [] } };
  it.each<[string, Record<string, unknown>, boolean]>([
    [
      'the machine list refused with {detail}',
      {
        'GET /v1/machines': { status: 403, body: { detail: 'No.' } },
        'GET /v1/cloud/machines': { body: { session: 'ok', machines: [] } },
      },
      true,
    ],
    [
      'the cloud list refused with {detail}',
      {
        'GET /v1/machines': fine,
        'GET /v1/cloud/machines': { status: 404, body: { detail: 'No such.' } },
      },
      true,
    ],
    [
      'the cloud list answered with a body that is not JSON',
      { 'GET /v1/machines': fine, 'GET /v1/cloud/machines': { status: 500, text: 'Bad gateway' } },
      true,
    ],
    [
      'a machine whose sessions are refused',
      {
        'GET /v1/machines': { body: { machines: [{ id: 'm1' }] } },
        'GET /v1/cloud/machines': { body: { session: 'signed_out', machines: [] } },
        'GET /v1/machines/m1/sessions': { status: 503, body: { detail: 'offline' } },
      },
      true,
    ],
    [
      'a real signed-out answer of the cloud',
      {
        'GET /v1/machines': fine,
        'GET /v1/cloud/machines': { body: { session: 'signed_out', machines: [] } },
      },
      false,
    ],
  ])('the merged sessions with %s are marked unread: %s', async (_, table, unread) => {
    serve({ 'GET /v1/sessions': local, ...(table as Record<string, never>) });
    expect(await api.fetchAllSessions()).toEqual({ sessions: [{ session_id: 'l1' }], unread });
  });

  it('merges the inboxes of connected machines by time and answers items where they live', async () => {
    const double = serve({
      'GET /v1/inbox?state=pending': {
        body: { items: [{ id: 'a', created_at: '2025-01-03' }, { id: 'b' }] },
      },
      'GET /v1/machines': machines,
      'GET /v1/cloud/machines': {
        body: { session: 'expired', machines: [{ id: 'cx', connected: true }] },
      },
      'GET /v1/machines/m1/p/v1/inbox?state=pending': {
        body: { items: [{ id: 'r', created_at: '2025-01-02' }] },
      },
      'POST /v1/machines/m1/p/v1/inbox/r/resolve': { body: { ok: true } },
    });
    const items = await api.fetchInbox(null, 'pending');
    expect(items.map((i) => i.id)).toEqual(['b', 'r', 'a']);
    expect(items[1]).toMatchObject({ machine: 'm1', machine_name: 'Box' });
    expect(double.requests.some((r) => r.url.includes('/m2/') || r.url.includes('/cx/'))).toBe(
      false,
    );
    await api.resolveInboxItem('r', 'allow');
    expect(double.last().url).toBe(`${L}/v1/machines/m1/p/v1/inbox/r/resolve`);
  });

  it('returns the local inbox alone when a connected machine does not answer', async () => {
    serve({
      'GET /v1/inbox': { body: { items: [{ id: 'a' }] } },
      'GET /v1/machines': machines,
      'GET /v1/cloud/machines': { status: 500 },
      'GET /v1/machines/m1/p/v1/inbox': { status: 503, body: { detail: 'offline' } },
    });
    expect(await api.fetchInbox()).toEqual([{ id: 'a' }]);
  });

  const remoteInbox = {
    'GET /v1/inbox': { body: { items: [{ id: 'a' }] } },
    'GET /v1/machines': { body: { machines: [{ id: 'm1', name: 'Box', connected: true }] } },
    'GET /v1/cloud/machines': { body: { session: 'signed_out', machines: [] } },
    'GET /v1/machines/m1/p/v1/inbox': { body: { items: [{ id: 'r' }] } },
  };
  it.each<[string, Routes]>([
    [
      'the machine list refused with {detail}',
      { 'GET /v1/machines': { status: 403, body: { detail: 'No.' } } },
    ],
    [
      'the cloud list answered with a body that is not JSON',
      { 'GET /v1/cloud/machines': { status: 500, text: 'Bad gateway' } },
    ],
    [
      "the computer's inbox refused with {detail}",
      { 'GET /v1/machines/m1/p/v1/inbox': { status: 503, body: { detail: 'offline' } } },
    ],
    [
      "the computer's inbox answered with a body that is not JSON",
      { 'GET /v1/machines/m1/p/v1/inbox': { status: 502, text: 'Bad gateway' } },
    ],
  ])(
    "keeps a remote computer's items when a later read fails, marked unread: %s",
    async (_, failure) => {
      const read = async () => {
        const all = await api.fetchAllInbox();
        return [all.items.map((i) => i.id), all.unread];
      };
      serve(remoteInbox);
      expect(await read()).toEqual([['a', 'r'], false]);
      serve({ ...remoteInbox, ...failure });
      expect(await read()).toEqual([['a', 'r'], true]);
      // A computer that never answered is unread too, with nothing to keep.
      serve({
        ...remoteInbox,
        'GET /v1/machines': { body: { machines: [{ id: 'm9', name: 'New', connected: true }] } },
        'GET /v1/machines/m9/p/v1/inbox': { status: 503, body: { detail: 'offline' } },
      });
      expect(await read()).toEqual([['a'], true]);
      // A real answer that the computer is gone drops its items.
      serve({ ...remoteInbox, 'GET /v1/machines': { body: { machines: [] } } });
      expect(await read()).toEqual([['a'], false]);
      expect((await api.fetchInbox()).map((i) => i.id)).toEqual(['a']);
    },
  );

  it('fails the inbox with its message and records the items of a remote session', async () => {
    serve({ 'GET /v1/inbox': { status: 500 } });
    await expect(api.fetchInbox()).rejects.toThrow('Could not load reminders');
    api.setSessionMachine('rs', 'm1');
    serve({ 'GET /v1/machines/m1/p/v1/inbox?session_id=rs': { body: { items: [{ id: 'q' }] } } });
    await api.fetchInbox('rs');
    expect(api.getInboxItemMachine('q')).toBe('m1');
    api.setSessionMachine('rs');
  });

  it.each([
    [{ session: 'pending', machines: [{ id: 'x' }] }, 'signed_out'],
    [{ session: 'ok', machines: [{ id: 'x', name: 'X' }] }, 'ok'],
  ])('reads the cloud machine list %j', async (body, session) => {
    serve({ 'GET /v1/cloud/machines': { body } });
    const list = await api.fetchCloudMachines();
    expect(list.session).toBe(session);
    expect(list.machines[0]).toMatchObject({ id: 'cloud:x', origin: 'cloud' });
  });

  it.each<[string, () => void]>([
    [
      '403 {detail}',
      () => serve({ 'GET /v1/cloud/machines': { status: 403, body: { detail: 'No.' } } }),
    ],
    [
      'non-JSON 500',
      () => serve({ 'GET /v1/cloud/machines': { status: 500, text: 'Bad gateway' } }),
    ],
    [
      'dropped connection',
      () => vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('Failed to fetch'))),
    ],
  ])('a cloud machine list read with %s fails the strict read only', async (_, answer) => {
    answer();
    await expect(api.readCloudMachines()).rejects.toThrow();
    expect(await api.fetchCloudMachines()).toEqual({ session: 'signed_out', machines: [] });
  });
});

describe("the organisation's cloud lists", () => {
  it.each<[string, Routes[string] | 'dropped']>([
    ['a refusal with {detail}', { status: 403, body: { detail: 'No.' } }],
    ['a body that is not JSON', { status: 200, text: '<html>' }],
    ['a dropped connection', 'dropped'],
  ])(
    'fail on %s instead of reading as empty, while a 401 (signed out) is empty',
    async (_, answer) => {
      for (const [call, path] of [
        [() => api.fetchCloudConnections(), 'GET /v1/cloud/connections'],
        [() => api.fetchPeople('slack'), 'GET /v1/cloud/people?connector=slack'],
        [() => api.fetchCloudSubscriptions('slack'), 'GET /v1/cloud/subscriptions?connector=slack'],
      ] as const) {
        if (answer === 'dropped')
          installFetchDouble((r) => {
            if (r.url.endsWith('/v1/cloud/status')) return { body: { signed_in: true } };
            throw new TypeError('Failed to fetch');
          });
        else serve({ 'GET /v1/cloud/status': { body: { signed_in: true } }, [path]: answer });
        await expect(call()).rejects.toThrow();
        serve({ 'GET /v1/cloud/status': { body: { signed_in: true } }, [path]: { status: 401 } });
        expect(await call()).toEqual([]);
      }
    },
  );
});

describe('the one failure rule', () => {
  // Every form in which a write can fail, and the text the user is shown for
  // it (the view's own text being "own").
  const failures: [string, () => void, string][] = [
    [
      '403 {detail}',
      () => serve({ 'DELETE /v1/memory': { status: 403, body: { detail: 'Not yours.' } } }),
      'Not yours.',
    ],
    [
      '404 {detail}',
      () => serve({ 'DELETE /v1/memory': { status: 404, body: { detail: 'No such machine.' } } }),
      'No such machine.',
    ],
    [
      '500 {detail}',
      () => serve({ 'DELETE /v1/memory': { status: 500, body: { detail: 'Disk full.' } } }),
      'Disk full.',
    ],
    [
      '500 {detail:{message}}',
      () =>
        serve({
          'DELETE /v1/memory': { status: 500, body: { detail: { message: 'Locked.', code: 'x' } } },
        }),
      'Locked.',
    ],
    [
      '500 {error}',
      () => serve({ 'DELETE /v1/memory': { status: 500, body: { error: 'Broken.' } } }),
      'Broken.',
    ],
    ['500 {}', () => serve({ 'DELETE /v1/memory': { status: 500, body: {} } }), 'own'],
    [
      'non-JSON 500',
      () => serve({ 'DELETE /v1/memory': { status: 500, text: '<html>oops' } }),
      'own',
    ],
    [
      '200 {ok:false, error}',
      () => serve({ 'DELETE /v1/memory': { body: { ok: false, error: 'Refused.' } } }),
      'Refused.',
    ],
    ['non-JSON 200', () => serve({ 'DELETE /v1/memory': { text: 'OK' } }), 'own'],
    [
      'network failure',
      () => {
        vi.stubGlobal(
          'fetch',
          vi.fn(async () => {
            throw new TypeError('Failed to fetch');
          }),
        );
      },
      'own',
    ],
  ];

  it.each(failures)('%s is a failure with one text', async (_, install, text) => {
    install();
    const outcome = await api
      .forgetAllMemories()
      .then(api.accepted)
      .then(
        () => 'accepted',
        (reason: unknown) => api.shownError(reason, 'own'),
      );
    expect(outcome).toBe(text);
  });

  it('keeps every field of a failed body and adds the failure to it', async () => {
    serve({ 'DELETE /v1/memory': { status: 409, body: { detail: 'Busy.', held_by: 'm2' } } });
    const answer = await api.forgetAllMemories();
    // The mark is not a field: the body as stored or sent on is the server's.
    expect(JSON.parse(JSON.stringify(answer))).toEqual({
      ok: false,
      error: 'Busy.',
      detail: 'Busy.',
      held_by: 'm2',
    });
    expect(api.isFailedAnswer(answer)).toBe(true);
    expect(api.failedStatus(answer)).toBe(409);
    expect(api.answerFailure(answer)).toBe('Busy.');
  });

  it('keeps the meaning of a success answer', async () => {
    serve({ 'DELETE /v1/memory': { body: { ok: true, removed: 3 } } });
    const answer = await api.forgetAllMemories();
    expect(api.accepted(answer)).toEqual({ ok: true, removed: 3 });
    expect(api.answerFailure(answer)).toBeNull();
    // A body cannot forge the failure mark.
    serve({ 'DELETE /v1/memory': { body: { failed: true } } });
    expect(api.isFailedAnswer(await api.forgetAllMemories())).toBe(false);
  });

  it('fails a list read instead of showing it empty', async () => {
    serve({ 'GET /v1/memory': { status: 503, body: { detail: 'Machine offline.' } } });
    await expect(api.fetchMemories()).rejects.toThrow('Machine offline.');
  });

  it('shows its own words for errors the platform raised', () => {
    expect(api.shownError(new TypeError('Failed to fetch'), 'own')).toBe('own');
    expect(api.shownError(new SyntaxError('Unexpected token <'), 'own')).toBe('own');
    expect(api.shownError(new DOMException('aborted', 'AbortError'), 'own')).toBe('own');
    expect(api.shownError(new Error('No seal key on this machine.'), 'own')).toBe(
      'No seal key on this machine.',
    );
    expect(api.shownError(undefined, 'own')).toBe('own');
  });
});

describe('failure styles', () => {
  it.each<[string, () => Promise<unknown>, Routes, string]>([
    ['fetchMe', () => api.fetchMe(), { 'GET /v1/me': { status: 403 } }, 'me: 403'],
    [
      'fetchWebSearch',
      () => api.fetchWebSearch(),
      { 'GET /v1/web-search': { status: 500 } },
      'web-search: 500',
    ],
    [
      'fetchCloudStatus',
      () => api.fetchCloudStatus(),
      { 'GET /v1/cloud/status': { body: { signed_in: 'yes' } } },
      'Could not check your account.',
    ],
    [
      'cloudSignOut',
      () => api.cloudSignOut(),
      { 'POST /v1/cloud/logout': { body: { ok: false } } },
      'Could not sign out.',
    ],
    [
      'fetchConnectors',
      () => api.fetchConnectors(),
      { 'GET /v1/connectors': { body: { connectors: 'none' } } },
      'Connected apps are temporarily unavailable.',
    ],
    ['fetchMachineConnectors', () => api.fetchMachineConnectors('m1'), {}, 'machine unreachable'],
    [
      'fetchTeamSummary',
      () => api.fetchTeamSummary('s1', 't'),
      { 'GET /v1/teams/t/summary': { body: { items: [], workers: [], lead: {} } } },
      'Team summary unavailable',
    ],
    [
      'resolveInboxItem',
      () => api.resolveInboxItem('i', 'x'),
      { 'POST /v1/inbox/i/resolve': { body: { ok: false } } },
      'Request failed',
    ],
    [
      'fetchAutomation',
      () => api.fetchAutomation('a'),
      { 'GET /v1/automations/a': { body: { ok: false } } },
      'Request failed',
    ],
    [
      'fetchModelLibrary',
      () => api.fetchModelLibrary(),
      {},
      'Model library is unavailable. Try again.',
    ],
    [
      'modelAction with a detail',
      () => api.modelAction('m', 'pause'),
      { 'POST /v1/tavrel/models/m/pause': { status: 409, body: { detail: 'Busy downloading.' } } },
      'Busy downloading.',
    ],
    [
      'phoneRequest without a detail',
      () => api.phoneRequest(),
      { 'GET /v1/tavrel/phone': { status: 500, body: { detail: { code: 'x' } } } },
      'Couldn’t reach your computer. Try again.',
    ],
    ['fetchPersonaMedia', () => api.fetchPersonaMedia('p', 'a.png'), {}, 'media a.png: 404'],
    ['createHtmlPreview failing', () => api.createHtmlPreview('<p>'), {}, 'Preview unavailable'],
    [
      'createHtmlPreview with a 42-character name',
      () => api.createHtmlPreview('<p>'),
      { 'POST /v1/tavrel/previews': { body: { path: `/_dazaze_preview/${'a'.repeat(42)}` } } },
      'Invalid preview address',
    ],
    ['fetchUnroutedMessages', () => api.fetchUnroutedMessages(), {}, 'Request failed'],
  ])('%s fails with its message', async (_, call, routes, message) => {
    serve(routes);
    await expect(call()).rejects.toThrow(message);
  });

  it('makes the preview address absolute on the http base', async () => {
    const path = `/_dazaze_preview/${'a_-'.repeat(14)}Z`;
    serve({ 'POST /v1/tavrel/previews': { body: { path } } });
    expect(await api.createHtmlPreview('<p>')).toBe(`${L}${path}`);
  });

  it.each<[string, () => Promise<unknown>, Routes, unknown]>([
    [
      'createSandbox',
      () => api.createSandbox(),
      { 'POST /v1/sandboxes': { status: 409, body: { detail: { message: 'Too many.' } } } },
      { error: 'Too many.' },
    ],
    [
      'deleteSandbox',
      () => api.deleteSandbox('x'),
      { 'DELETE /v1/sandboxes/x': { status: 500, body: { error: 'ignored' } } },
      { error: 'HTTP 500' },
    ],
    [
      'fetchSandboxes',
      () => api.fetchSandboxes(),
      { 'GET /v1/sandboxes': { body: { sandboxes: [{ id: 's' }], cap: 2 } } },
      { sandboxes: [{ id: 's' }], cap: 2, used: 0 },
    ],
    [
      'sendSealedManagedGrant',
      () => api.sendSealedManagedGrant('m1', 'gmail', 'S'),
      {
        'POST /v1/machines/m1/connectors/gmail/managed-grant-sealed': {
          status: 400,
          body: { message: 'Bad seal.' },
        },
      },
      { ok: false, error: 'Bad seal.' },
    ],
    [
      'setConnectionRouting',
      () => api.setConnectionRouting('c', 'all'),
      { 'POST /v1/cloud/connections/c/routing': { status: 403 } },
      { ok: false, error: 'http 403' },
    ],
    [
      'delegateCloudConnection',
      () => api.delegateCloudConnection('c', 'k', 'm'),
      {
        'POST /v1/cloud/connections/c/delegate': {
          body: { user_id: 'u', machine_credential: 'mc' },
        },
      },
      { ok: true, user_id: 'u', machine_credential: 'mc' },
    ],
    [
      'createConfiguration',
      () => api.createConfiguration({}),
      {
        'POST /v1/cloud/configurations': {
          status: 409,
          body: { detail: { error: 'Held.', held_by: 'S' } },
        },
      },
      { ok: false, error: 'Held.', held_by: 'S' },
    ],
    [
      'editConfiguration',
      () => api.editConfiguration('g', {}),
      { 'POST /v1/cloud/configurations/g/edit': { status: 500 } },
      { ok: false, error: 'http 500' },
    ],
    [
      'fetchCloudConnections',
      () => api.fetchCloudConnections(),
      { 'GET /v1/cloud/connections': { status: 401 } },
      [],
    ],
    [
      'removePerson',
      () => api.removePerson('s', 't', 'u'),
      { 'POST /v1/cloud/people/remove': { status: 200 } },
      true,
    ],
    ['fetchDeviceRequest', () => api.fetchDeviceRequest('X'), {}, null],
    [
      'fetchDmRoute',
      () => api.fetchDmRoute(),
      { 'GET /v1/messaging/dm-route': { body: {} } },
      null,
    ],
    [
      'pickFolderViaServer',
      () => import('./pickFolderViaServer').then((m) => m.pickFolderViaServer()),
      { 'POST /v1/workspaces/pick': { body: { ok: true, path: '/p' } } },
      '/p',
    ],
    [
      'fetchMachinePersonas',
      () => api.fetchMachinePersonas(),
      { 'GET /v1/personas': { body: { internal: true } } },
      { personas: [], internal: true },
    ],
  ])('%s answers without failing', async (_, call, routes, expected) => {
    serve(routes);
    expect(await call()).toEqual(expected);
  });

  it('raises the personas event as each persona wrapper says', async () => {
    const seen = vi.fn();
    window.addEventListener(api.personasChangedEvent, seen);
    try {
      serve({
        'POST /v1/personas/p': { body: {} },
        'POST /v1/personas/p/enable': { body: { ok: false } },
        'DELETE /v1/personas/p': { body: { ok: true } },
      });
      await api.updatePersona('p', {});
      await api.setPersonaEnabled('p', true);
      await api.deletePersona('p');
      expect(seen).toHaveBeenCalledTimes(2);
    } finally {
      window.removeEventListener(api.personasChangedEvent, seen);
    }
  });
});

describe('account', () => {
  const deletion = {
    status: 'pending',
    request_id: '0123abcd-0000-4000-8000-00000000abcd',
    refresh_failed: false,
    complete_by: '2030-01-01T00:00:00Z',
  };

  it.each([
    [{ status: 'none', extra: 1 }, { status: 'none' }],
    [deletion, deletion],
    [
      { ...deletion, status: 'completed', complete_by: null },
      { ...deletion, status: 'completed', complete_by: null },
    ],
  ])('accepts the deletion record %j', (value, expected) => {
    expect(api.parseAccountDeletion(value)).toEqual(expected);
  });

  it.each([
    'text',
    { ...deletion, status: 'gone' },
    { ...deletion, request_id: deletion.request_id.toUpperCase() },
    { ...deletion, refresh_failed: 'no' },
    { ...deletion, complete_by: 'someday' },
    { ...deletion, complete_by: null },
  ])('refuses the deletion record %j', (value) => {
    expect(() => api.parseAccountDeletion(value)).toThrow('Could not check account deletion.');
  });

  it('requests the deletion and tells the page the account changed', async () => {
    const seen = vi.fn();
    window.addEventListener(api.cloudChangedEvent, seen);
    try {
      serve({
        'POST /v1/tavrel/account/deletion': {
          body: { ok: true, account_changed: false, ...deletion },
        },
      });
      expect(await api.requestAccountDeletion('u')).toEqual(deletion);
      expect(seen).toHaveBeenCalledTimes(1);
      serve({
        'POST /v1/tavrel/account/deletion': {
          status: 409,
          body: { detail: { code: 'apple_reauthentication_required' } },
        },
      });
      await expect(api.requestAccountDeletion('u')).rejects.toMatchObject({
        message: 'Apple sign-in must be renewed before deletion.',
        code: 'apple_reauthentication_required',
      });
      serve({ 'POST /v1/tavrel/account/deletion': { status: 500 } });
      await expect(api.requestAccountDeletion('u')).rejects.toThrow(
        'Could not request account deletion.',
      );
      serve({
        'POST /v1/tavrel/account/deletion': {
          body: { ok: true, account_changed: false, status: 'none' },
        },
      });
      await expect(api.requestAccountDeletion('u')).rejects.toThrow(
        'Could not confirm account deletion.',
      );
      expect(seen).toHaveBeenCalledTimes(1);
    } finally {
      window.removeEventListener(api.cloudChangedEvent, seen);
    }
  });

  it.each<[string, Routes | 'offline', string]>([
    ['a network failure', 'offline', 'Could not start sign-in. Please try again.'],
    [
      'status 503',
      { 'POST /v1/cloud/login': { status: 503 } },
      'Sign-in is not available yet. You can keep working on this device.',
    ],
    [
      'another failure status',
      { 'POST /v1/cloud/login': { status: 500 } },
      'Could not start sign-in. Please try again.',
    ],
    [
      'an answer without ok',
      { 'POST /v1/cloud/login': { body: {} } },
      'Could not start sign-in. Please try again.',
    ],
  ])('the browser sign-in reports %s', async (_, routes, message) => {
    if (routes === 'offline')
      vi.stubGlobal('fetch', vi.fn().mockRejectedValue(new TypeError('offline')));
    else serve(routes);
    await expect(api.cloudSignIn()).rejects.toThrow(message);
  });

  it('takes the native sign-in only on macOS inside the shell, and cancels it on failure', async () => {
    const invoke = vi.fn();
    setPageGlobals({ __ZEL_PLATFORM__: 'macos', __FERNWICK_NATIVE__: { invoke } });
    const routes: Routes = {
      'POST /v1/cloud/native/start': {
        body: { state: 'st', authorize_url: 'https://auth.test/a' },
      },
      'POST /v1/cloud/native/complete': { body: {} },
      'POST /v1/cloud/native/cancel': { body: {} },
    };
    invoke.mockResolvedValueOnce({ ok: true, code: 'c0de' });
    let double = serve(routes);
    expect(await api.cloudSignIn('google')).toEqual({ ok: true });
    expect(invoke).toHaveBeenCalledWith('account_authenticate', {
      operation: 'web',
      state: 'st',
      url: 'https://auth.test/a',
    });
    expect(double.last()).toMatchObject({
      url: `${L}/v1/cloud/native/complete`,
      body: { state: 'st', code: 'c0de' },
    });

    invoke.mockRejectedValueOnce('cancelled');
    double = serve(routes);
    await expect(api.cloudSignIn('google')).rejects.toBeInstanceOf(api.CloudSignInCancelled);
    expect(double.last().url).toBe(`${L}/v1/cloud/native/cancel`);

    invoke.mockResolvedValueOnce({ ok: true, code: 'x'.repeat(8193) });
    serve(routes);
    await expect(api.cloudSignIn('google')).rejects.toThrow(
      'Could not complete sign-in. Please try again.',
    );

    // Apple through the native path only when the host says it can.
    double = serve({ 'POST /v1/cloud/login': { body: { ok: true } } });
    await api.cloudSignIn('apple');
    expect(double.last().url).toBe(`${L}/v1/cloud/login`);
    setPageGlobals({ __ZEL_NATIVE_APPLE_AUTH__: true });
    invoke.mockResolvedValueOnce({ ok: true, code: 'c' });
    serve(routes);
    await api.cloudSignIn('apple');
    expect(invoke).toHaveBeenLastCalledWith('account_authenticate', {
      operation: 'apple',
      state: 'st',
      url: null,
    });
  });

  it('waits for the sign-in: 0.5 s tries up to the 40th, then 2 s, and gives up after 90', async () => {
    vi.useFakeTimers();
    const double = serve({ 'GET /v1/cloud/status': { body: { signed_in: false } } });
    const callback = vi.fn();
    api.waitForCloudSignIn(callback);
    await vi.advanceTimersByTimeAsync(499);
    expect(double.requests).toHaveLength(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(double.requests).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(39 * 500);
    expect(double.requests).toHaveLength(40);
    await vi.advanceTimersByTimeAsync(1999);
    expect(double.requests).toHaveLength(40);
    await vi.advanceTimersByTimeAsync(1);
    expect(double.requests).toHaveLength(41);
    await vi.advanceTimersByTimeAsync(49 * 2000);
    expect(double.requests).toHaveLength(90);
    expect(callback).toHaveBeenCalledWith(null);
    await vi.advanceTimersByTimeAsync(10000);
    expect(double.requests).toHaveLength(90);
  });

  it('hands over the signed-in status and can be cancelled', async () => {
    vi.useFakeTimers();
    let signedIn = false;
    installFetchDouble(() => ({ body: { signed_in: signedIn, account: 'a@b.test' } }));
    const callback = vi.fn();
    api.waitForCloudSignIn(callback);
    await vi.advanceTimersByTimeAsync(1000);
    signedIn = true;
    await vi.advanceTimersByTimeAsync(500);
    expect(callback).toHaveBeenCalledWith({ signed_in: true, account: 'a@b.test' });
    const other = vi.fn();
    const cancel = api.waitForCloudSignIn(other);
    cancel();
    await vi.advanceTimersByTimeAsync(5000);
    expect(other).not.toHaveBeenCalled();
  });
});

describe('online models and managed sign-in', () => {
  const model = (id: string, extra = {}) => ({ id, ...extra });

  it.each([
    [
      { available: true, models: [model('a')] },
      { available: true, models: [{ id: 'a', available: true, reason: null }] },
    ],
    [
      { available: false, models: [model('a')] },
      { available: false, models: [{ id: 'a', available: false, reason: 'service_not_enabled' }] },
    ],
    [
      { available: true, models: [model('b', { available: false, reason: 'region_restricted' })] },
      { available: true, models: [{ id: 'b', available: false, reason: 'region_restricted' }] },
    ],
  ])('accepts the model list %j', (body, expected) => {
    expect(api.validateAccountModels(body)).toEqual(expected);
  });

  it.each([
    [
      '65 models',
      { available: true, models: Array.from({ length: 65 }, (_, i) => model(`m${i}`)) },
    ],
    ['a duplicate id', { available: true, models: [model('a'), model('a')] }],
    [
      'an unavailable model without a reason',
      { available: true, models: [model('a', { available: false })] },
    ],
    [
      'an available model with a reason',
      { available: true, models: [model('a', { available: true, reason: 'region_unknown' })] },
    ],
    [
      'an unknown reason',
      { available: true, models: [model('a', { available: false, reason: 'moon' })] },
    ],
    ['a long id', { available: true, models: [model('x'.repeat(201))] }],
    ['no flag', { models: [] }],
  ])('refuses %s', (_, body) => {
    expect(() => api.validateAccountModels(body)).toThrow('unavailable');
  });

  it.each([
    [401, {}, 'signin'],
    [403, { detail: { code: 'region_restricted' } }, 'region_restricted'],
    [500, { detail: { code: 'surprise' } }, 'unavailable'],
  ])('names the error of status %i', async (status, body, code) => {
    serve({ 'GET /v1/tavrel/account/models': { status, body } });
    await expect(api.fetchAccountModels()).rejects.toMatchObject({ message: code, code });
  });

  it('checks the selected account model', async () => {
    serve({ 'POST /v1/tavrel/account/model': { body: { ok: true, model_id: 'tavrel:swift' } } });
    expect(await api.selectAccountModel('swift')).toEqual({ ok: true, model_id: 'tavrel:swift' });
    serve({ 'POST /v1/tavrel/account/model': { body: { ok: true, model_id: 'tavrel:other' } } });
    await expect(api.selectAccountModel('swift')).rejects.toThrow('unavailable');
  });

  it('starts a managed sign-in straight at the cloud', async () => {
    expect(await api.startManagedOauth('dropbox', 'm', 'k')).toEqual({
      ok: false,
      error: 'dropbox has no managed OAuth path',
    });
    expect(await api.startManagedOauth('gmail', 'm', 'k')).toEqual({
      ok: false,
      error: 'no cloud API configured',
    });
    api.setCloudBase('https://cloud.test');
    setPageGlobals({ __FERNWICK_API_TOKEN__: '' });
    expect(await api.startManagedOauth('gmail', 'm', 'k')).toEqual({
      ok: false,
      error: 'not signed in',
    });
    setPageGlobals({ __FERNWICK_API_TOKEN__: testToken });
    const double = installFetchDouble(() => ({ body: { authorize_url: 'https://auth.test/x' } }));
    expect(await api.startManagedOauth('outlook', 'cloud:m9', 'KEY', { access: 'read' })).toEqual({
      ok: true,
      authorize_url: 'https://auth.test/x',
    });
    expect(double.last()).toMatchObject({
      url: 'https://cloud.test/v1/oauth/microsoft/start',
      method: 'POST',
      body: {
        connector: 'outlook',
        mode: 'browser',
        redirect: window.location.origin,
        machine_id: 'm9',
        seal_pubkey: 'KEY',
        access: 'read',
      },
    });
    expect(double.last().headers.get('Authorization')).toBe(`Bearer ${testToken}`);
    installFetchDouble(() => ({ status: 403, body: { detail: { code: 'x' } } }));
    expect(await api.startManagedOauth('slack', 'm', 'k')).toEqual({
      ok: false,
      error: 'HTTP 403',
    });
  });
});

describe('subprotocol token', () => {
  it.each([
    ['abcDEF0123', 'abcDEF0123'],
    [testToken, testToken],
    ["!#$%&'*+-.^_`|~", "!#$%&'*+-.^_`|~"],
    ['has space', 'vx.b64.aGFzIHNwYWNl'],
    ['a/b', 'vx.b64.YS9i'],
    ['??>', 'vx.b64.Pz8-'],
    ['ü', 'vx.b64.w7w'],
  ])('offers %j as %j', (token, offered) => {
    expect(api.tokenSubprotocol(token)).toBe(offered);
  });
});

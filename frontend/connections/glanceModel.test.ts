// The rules of the overview across machines, case by case: machine ids and
// names, holders, scopes, routing, people and the names of subscribed
// channels.
import { describe, expect, it } from 'vitest';
import type { Machine } from '../shell/api';
import {
  fernwickMissing,
  glanceHolders,
  glanceMachineId,
  glanceScopes,
  glanceTitle,
  holderIds,
  readCloudConnection,
  scopePeople,
  scopeRouting,
  sourceLabel,
  unlistedLocal,
  type CloudConnection,
} from './glanceModel';
import type { Connector } from './model';

const t = (key: string, options?: Record<string, unknown>) =>
  options ? `${key}:${JSON.stringify(options)}` : key;

const machines: Machine[] = [
  { id: 'cloud:cb', name: 'Build box', origin: 'cloud', provenance: 'fly' },
  { id: 'cloud:ws', name: 'Workstation', origin: 'cloud' },
  { id: 'lan1', name: 'Office PC' },
];

const connection: CloudConnection = {
  connection_id: 'c1',
  connector: 'slack',
  holders: [{ machine_id: 'cb' }, { machine_id: 'desktop' }, { machine_id: 'gone' }],
  routing: { T1: { machine_id: 'ws', persona: 'chat' }, T9: {} },
  default_machine_id: 'cb',
};

describe('machines and holders', () => {
  it.each([
    ['slack', 'Slack'],
    ['github', 'GitHub'],
    ['gmail', 'gmail'],
    ['constructor', 'constructor'],
  ])('titles %s as %s', (name, title) => {
    expect(glanceTitle(name)).toBe(title);
  });

  it.each([
    [machines[0], false, 'cb'],
    [machines[2], false, ''],
    [machines[2], true, 'lan1'],
    [{ id: 'x1', origin: 'cloud' }, true, 'x1'],
  ])('gives %o (hosted %s) the cloud id %s', (machine, hosted, id) => {
    expect(glanceMachineId(machine as Machine, hosted)).toBe(id);
  });

  it.each([
    [true, false, ['desktop', 'cb', 'gone']],
    [false, false, ['cb', 'gone']],
    [true, true, ['cb', 'gone']],
  ])('lists holders (connected here %s, hosted %s)', (here, hosted, ids) => {
    expect(holderIds(connection, here, hosted)).toEqual(ids);
  });

  it('names, marks and routes each holder', () => {
    expect(glanceHolders(['desktop', 'cb', 'ws', 'gone'], machines, false, t)).toEqual([
      { id: 'desktop', name: 'connglance.this_mac', glyph: '⌂', guiId: null },
      { id: 'cb', name: 'Build box', glyph: '☁', guiId: 'cloud:cb' },
      { id: 'ws', name: 'Workstation', glyph: '⌂', guiId: 'cloud:ws' },
      { id: 'gone', name: 'gone', glyph: '⌂', guiId: null },
    ]);
    expect(glanceHolders(['', 'lan1'], machines, true, t)).toEqual([
      { id: '', name: 'connglance.the_desktop', glyph: '⌂', guiId: null },
      { id: 'lan1', name: 'Office PC', glyph: '⌂', guiId: 'lan1' },
    ]);
  });

  it('takes the first live connection of the connector only', () => {
    const list = [
      { connection_id: 'a', connector: 'slack', status: 'disconnected' },
      { connection_id: 'b', connector: 'github', status: 'ok' },
      { connector: 'slack', status: 'ok' },
      { connection_id: 'c', connector: 'slack', status: 'ok' },
      'junk',
    ];
    expect(readCloudConnection(list, 'slack')?.connection_id).toBe('c');
    expect(readCloudConnection(list, 'gmail')).toBeNull();
    expect(readCloudConnection({ nope: true }, 'slack')).toBeNull();
  });
});

describe('scopes, routing and people', () => {
  const slackRecord = {
    name: 'slack',
    title: 'Slack',
    workspaces: [
      {
        team_id: 'T1',
        account: 'Acme',
        installer_user_id: 'U1',
        allowed_users: ['U1', 'U2', 'U4'],
        allowed_user_names: { U2: 'Bo', U4: 'Di' },
      },
      { team_id: 'T2' },
      { account: 'no id' },
    ],
  } as Connector;
  const people = [
    { scope: 'T1', member: 'U3', name: 'Cy', pinned: false },
    { scope: 'T1', member: 'U2', name: 'Bo Cloud', pinned: false },
    { scope: 'T7', member: 'U8', name: '' },
  ];

  it('joins the record, people and routing keys into scopes', () => {
    const scopes = glanceScopes('slack', slackRecord, people, connection);
    expect(scopes.map((s) => [s.id, s.label])).toEqual([
      ['T1', 'Acme'],
      ['T2', 'T2'],
      ['T7', 'T7'],
      ['T9', 'T9'],
    ]);
    expect(scopes[0]).toMatchObject({ installer: 'U1', allowed: ['U1', 'U2', 'U4'] });
    const github = {
      name: 'github',
      title: 'GitHub',
      installations: [{ installation_id: 42, account_login: 'acme', github_login: 'me' }],
    } as Connector;
    expect(glanceScopes('github', github, [], null)).toEqual([
      { id: '42', label: 'acme', installer: 'me', allowed: [], names: {} },
    ]);
  });

  it.each([
    ['T1', connection, ['desktop'], { machine: 'ws', persona: 'chat' }],
    ['T9', connection, ['desktop'], { machine: 'cb', persona: '' }],
    ['T3', { ...connection, default_machine_id: '' }, ['x', 'y'], { machine: 'x', persona: '' }],
    ['T3', null, [], { machine: '', persona: '' }],
  ])('routes %s', (scope, conn, holders, expected) => {
    expect(scopeRouting(scope, conn as CloudConnection | null, holders)).toEqual(expected);
  });

  it('orders people: cloud entries, then local ids, then the installer', () => {
    const [t1] = glanceScopes('slack', slackRecord, people, connection);
    expect(scopePeople(t1, people, false)).toEqual([
      { member: 'U3', name: 'Cy', pinned: false },
      { member: 'U2', name: 'Bo Cloud', pinned: false },
      { member: 'U1', name: '', pinned: true },
      { member: 'U4', name: 'Di', pinned: false },
    ]);
    expect(scopePeople(t1, people, true)).toEqual([
      { member: 'U3', name: 'Cy', pinned: false },
      { member: 'U2', name: 'Bo Cloud', pinned: false },
      { member: 'U1', name: '', pinned: true },
    ]);
    const lone = { id: 'T5', label: 'T5', installer: 'U5', allowed: [], names: {} };
    expect(scopePeople(lone, [], false)).toEqual([{ member: 'U5', name: '', pinned: true }]);
  });

  it.each([
    ['ghost', [{ id: 'chat' }], true],
    ['ghost', [], false],
    ['ghost', undefined, false],
    ['chat', [{ id: 'chat' }], false],
    ['', [{ id: 'chat' }], false],
  ])('calls %s missing from %o: %s', (persona, list, missing) => {
    expect(fernwickMissing(persona, list)).toBe(missing);
  });
});

describe('subscriptions', () => {
  const known = [{ channel: 'slack:T1/C1', channel_name: 'general' }, { channel: 'slack:T1/C2' }];
  it.each([
    ['slack:T1', 'connglance.whole_workspace:{"id":"T1"}'],
    ['slack:E7', 'connglance.whole_workspace:{"id":"E7"}'],
    ['slack:T1/C1', '#general'],
    ['slack:T1/C2', '#C2'],
    ['slack:C3', '#C3'],
  ])('names %s', (source, label) => {
    expect(sourceLabel('slack', source, known, t)).toBe(label);
  });

  it('names a GitHub source by its address', () => {
    expect(sourceLabel('github', 'github:acme/app', [], t)).toBe('acme/app');
  });

  it('keeps the local subscriptions of the connector that the cloud does not list', () => {
    const local = [
      { session_id: 's1', channel: 'slack:T1/C1' },
      { session_id: 's2', channel: 'slack:T1/C5' },
      { session_id: 's3', channel: 'telegram:9' },
      { session_id: 's4' },
    ];
    expect(unlistedLocal('slack', local, [{ source: 'slack:T1/C1' }])).toEqual([local[1]]);
  });

  it('counts a channel without a colon as Slack', () => {
    const local = [
      { session_id: 's1', channel: 'C9' },
      { session_id: 's2', channel: 'C8' },
      { session_id: 's3', channel: 'slack:T1' },
    ];
    expect(unlistedLocal('slack', local, [{ source: 'slack:C8' }])).toEqual([local[0], local[2]]);
    expect(unlistedLocal('github', local, [])).toEqual([]);
  });
});

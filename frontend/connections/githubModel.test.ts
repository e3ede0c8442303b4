// The pure rules of the GitHub configurations: typed repositories and
// logins, names, target descriptions, model choice and the session picker's
// groups.
import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import type { Session } from '../shell/api';
import {
  configurationNamePattern,
  githubEventLabel,
  isDefaultConfiguration,
  normalName,
  pickerGroups,
  readLoginInput,
  readRepositoryInput,
  reconcileModels,
  sessionHolder,
  targetDescription,
  type Holder,
} from './githubModel';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

const t = (key: string, options?: Record<string, unknown>) => i18next.t(key, options);

const holders: Holder[] = [
  { id: 'desktop', name: 'This Mac', glyph: '◆' },
  { id: 'm-arm', name: 'Arm box', glyph: '▲', guiId: 'cloud-arm' },
];

describe('typed repositories', () => {
  it.each([
    ['acme/site', 'acme/site'],
    ['  acme/site  ', 'acme/site'],
    ['https://github.com/acme/site', 'acme/site'],
    ['http://github.com/acme/site.git', 'acme/site'],
    ['https://github.com/acme/site/', 'acme/site'],
    ['https://www.github.com/acme/web', 'acme/web'],
    ['https://notgithub.com/acme/web', null],
    ['https://github.com/acme/site.git/', 'acme/site'],
    ['acme', 'acme'],
    ['', ''],
    ['   ', ''],
    ['acme/site/tree/main', null],
    ['acme site', null],
    ['https://example.com/acme/site', null],
  ])('%j reads as %j', (input, expected) => {
    expect(readRepositoryInput(input)).toBe(expected);
  });

  it.each([
    ['@octo', 'octo'],
    [' octo ', 'octo'],
    ['@@octo', '@octo'],
    ['  ', ''],
  ])('login %j reads as %j', (input, expected) => {
    expect(readLoginInput(input)).toBe(expected);
  });
});

describe('names of named mentions', () => {
  it.each([
    ['reviewer', true],
    ['Reviewer', true],
    ['a', true],
    ['a'.repeat(32), true],
    ['a'.repeat(33), false],
    ['-reviewer', false],
    ['re_viewer', false],
    ['', false],
  ])('%j passes the check: %s', (name, ok) => {
    expect(configurationNamePattern.test(normalName(name))).toBe(ok);
  });
});

describe('rows', () => {
  it('labels known events and shows others as they are', () => {
    expect(githubEventLabel('pr_merge', t)).toBe('PR merged');
    expect(githubEventLabel('push', t)).toBe('push');
  });

  it.each([
    [{ config_id: 'a', event: 'mention', repos: ['acme'] }, true],
    [{ config_id: 'a', event: 'mention', repos: ['acme/site'] }, false],
    [{ config_id: 'a', event: 'mention', repos: ['acme', 'beta'] }, false],
    [{ config_id: 'a', event: 'pr_open', repos: ['acme'] }, false],
  ])('%j is the default: %s', (cfg, expected) => {
    expect(isDefaultConfiguration(cfg)).toBe(expected);
  });

  it.each([
    [
      { kind: 'existing', machine_id: 'm-arm', session_id: 's1', title: 'Triage' },
      'Existing · Triage · ▲ Arm box',
    ],
    [{ kind: 'existing', machine_id: 'gone', session_id: 's1' }, 'Existing · s1 · gone'],
    [
      {
        kind: 'new',
        machine_id: 'desktop',
        persona: 'code',
        models: ['tavrel:swift', 'ollama:llama3.2'],
        base_dir: '~/work',
        approval_mode: 'interactive',
        unattended: false,
      },
      'New session · code · swift · ◆ This Mac · session directory under ~/work · Manual',
    ],
    [
      { kind: 'new', machine_id: 'desktop', approval_mode: '', unattended: true },
      'New session · default fernwick · ◆ This Mac · Auto-approve → Inbox',
    ],
    [
      { kind: 'new', machine_id: 'desktop', approval_mode: 'yolo', unattended: false },
      'New session · default fernwick · ◆ This Mac · yolo',
    ],
  ])('target %j reads %j', (target, expected) => {
    expect(targetDescription(target, holders, t)).toBe(expected);
  });
});

describe('chosen models', () => {
  it.each([
    [['a:x'], ['a:x', 'a:y'], ['a:y'], ['a:x']],
    [['a:x', 'a:z'], ['a:z', 'a:x'], [], ['a:x', 'a:z']],
    [['a:x'], ['b:1', 'b:2'], ['b:2'], ['b:2']],
    [['a:x'], ['b:1', 'b:2'], [], ['b:1']],
    [[], ['b:1'], ['b:1'], ['b:1']],
    [['a:x'], [], ['a:x'], []],
  ])('chosen %j, offered %j, machine %j → %j', (chosen, offered, machine, expected) => {
    expect(reconcileModels(chosen, offered, machine)).toEqual(expected);
  });
});

describe('session picker groups', () => {
  const session = (id: string, fields: Partial<Session> = {}): Session => ({
    session_id: id,
    title: `Session ${id}`,
    agent: 'chat',
    updated_at: `2026-01-${id.padStart(2, '0')}`,
    ...fields,
  });

  it('finds each session its holder', () => {
    expect(sessionHolder(session('1'), holders)?.id).toBe('desktop');
    expect(sessionHolder(session('1', { machine: 'cloud-arm' }), holders)?.id).toBe('m-arm');
    expect(sessionHolder(session('1', { machine: 'other' }), holders)).toBeNull();
    expect(sessionHolder(session('1'), [holders[1]])).toBeNull();
  });

  it('orders, folds after eight and opens on search or request', () => {
    const local = Array.from({ length: 10 }, (_, i) => session(String(i + 1)));
    local.push(session('11', { pinned: true, updated_at: '2025-01-01' }));
    local.push(session('12', { origin: 'routine' }));
    local.push(session('13', { archived: true }));
    const remote = [session('20', { machine: 'cloud-arm', title: 'Deploy', agent: 'code' })];
    const all = [...local, ...remote];

    const closed = pickerGroups(all, holders, '', new Set());
    expect(closed.map((g) => g.holder.id)).toEqual(['desktop', 'm-arm']);
    expect(closed[0].shown.map((s) => s.session_id)).toEqual([
      '11',
      '10',
      '9',
      '8',
      '7',
      '6',
      '5',
      '4',
    ]);
    expect(closed[0].hidden).toBe(4);

    const opened = pickerGroups(all, holders, '', new Set(['desktop']));
    expect(opened[0].shown.map((s) => s.session_id).slice(-2)).toEqual(['1', '12']);
    expect(opened[0].hidden).toBe(0);

    const byAgent = pickerGroups(all, holders, ' CODE ', new Set());
    expect(byAgent.map((g) => g.holder.id)).toEqual(['m-arm']);
    const byMachine = pickerGroups(all, holders, 'arm', new Set());
    expect(byMachine[0].shown.map((s) => s.session_id)).toEqual(['20']);
    expect(pickerGroups(all, holders, 'nothing', new Set())).toEqual([]);
  });
});

import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n, setLanguage } from '../shell/i18n';
import {
  formatElapsed,
  hostsFromField,
  isPathLike,
  listWithMore,
  listedTypes,
  nameFromText,
  parseHostPort,
  setupPanelModel,
  siteLabel,
  stepSatisfied,
  typeRow,
  uniqueName,
  type SandboxConfig,
} from './sandboxModel';

beforeAll(async () => {
  await initI18n();
  await setLanguage('en');
});

describe('parseHostPort', () => {
  it.each([
    ['https://Example.COM/some/path?q=1', 'example.com:443'],
    ['api.example.com:8080', 'api.example.com:8080'],
    ['example.com.', 'example.com:443'],
    ['*.example.com', '*.example.com:443'],
    ['example.com:0443', 'example.com:443'],
    ['  modules.example.org  ', 'modules.example.org:443'],
    ['localhost', ''],
    ['example.com:0', ''],
    ['example.com:65536', ''],
    ['example.com:', ''],
    ['my_host.example.com', ''],
    ['a..example.com', ''],
    ['user@example.com', ''],
    ['', ''],
  ])('%j gives %j', (input, expected) => {
    expect(parseHostPort(input)).toBe(expected);
  });
});

describe('isPathLike', () => {
  it.each([
    ['C:\\a', true],
    ['d:/tools', true],
    ['~/a', true],
    ['/ab', true],
    ['~', false],
    ['/', false],
    ['a', false],
    ['~/', false],
    ['tools/bin', false],
  ])('%j is %s', (input, expected) => {
    expect(isPathLike(input)).toBe(expected);
  });
});

it('names are made from titles and folders', () => {
  expect(nameFromText('  Acme CLI token! ')).toBe('acme-cli-token');
  expect(nameFromText('~/.config/Acme')).toBe('config-acme');
  expect(nameFromText('日本')).toBe('');
});

describe('listWithMore and site labels', () => {
  const t = i18next.t.bind(i18next);
  it.each([
    [[], ''],
    [['a'], 'a'],
    [['a', 'b'], 'a and b'],
    [['a', 'b', 'c'], 'a, b and c'],
    [['a', 'b', 'c', 'd', 'e'], 'a, b, c and 2 more'],
  ])('%j', (names, expected) => {
    expect(listWithMore(t, names, 3)).toBe(expected);
  });
  it('drops only the default port', () => {
    expect(['a.com:443', 'b.com:8443'].map(siteLabel)).toEqual(['a.com', 'b.com:8443']);
  });
});

it('hosts typed into an entry are checked, and kept as typed when they do not parse', () => {
  expect(hostsFromField('HTTPS://Api.Acme.dev/x, uploads.acme.dev:8443\n  not_a_host  ')).toEqual([
    'api.acme.dev:443',
    'uploads.acme.dev:8443',
    'not_a_host',
  ]);
});

it('formats the elapsed time of the download', () => {
  expect([0, 59, 60, 125, 59.9].map(formatElapsed)).toEqual([
    '0 s',
    '59 s',
    '1 min 0 s',
    '2 min 5 s',
    '59 s',
  ]);
});

describe('sandbox types', () => {
  const providers = [
    { name: 'direct', usable: true },
    { name: 'seatbelt', usable: true },
    { name: 'windows', usable: true },
    { name: 'openshell', usable: false, why: 'Docker is not running.' },
    { name: 'custom', usable: true },
  ];
  it.each([
    ['linux', ['openshell', 'custom']],
    ['darwin', ['seatbelt', 'openshell', 'custom']],
    ['win32', ['windows', 'openshell', 'custom']],
  ])('on %s lists %j', (platform, names) => {
    expect(listedTypes({ platform, providers }).map((p) => p.name)).toEqual(names);
  });

  it('a usable Windows type that is not set up cannot be chosen', () => {
    const config: SandboxConfig = {
      platform: 'win32',
      providers,
      windows_setup: { state: 'absent', can_elevate: false, command: 'vx-setup.exe' },
    };
    const row = typeRow(config, providers[2]);
    expect(row).toMatchObject({ selectable: false, setupOffered: false, disabled: true });
    expect(row.reason).toEqual({ adminCommand: 'vx-setup.exe' });
    const elevate = typeRow({ ...config, windows_setup: { can_elevate: true } }, providers[2]);
    expect(elevate).toMatchObject({ selectable: false, setupOffered: true, reason: null });
  });

  it('OpenShell offers a setup off Windows only, and shows its reason there', () => {
    expect(typeRow({ platform: 'linux', providers }, providers[3]).setupOffered).toBe(true);
    const win = typeRow({ platform: 'win32', providers }, providers[3]);
    expect(win.setupOffered).toBe(false);
    expect(win.reason).toEqual({ why: 'Docker is not running.' });
  });

  it('a selected type that is no longer usable stays enabled', () => {
    const row = typeRow({ platform: 'linux', provider: 'openshell', providers }, providers[3]);
    expect(row).toMatchObject({ selected: true, disabled: false });
  });
});

describe('OpenShell setup state', () => {
  const ok = (key: string) => ({ key, state: 'ok' });
  it.each([
    [{ key: 'a', state: 'fixed' }, true],
    [{ key: 'a', state: 'ok', ok: false }, true],
    [{ key: 'a', state: 'needs_you', ok: true }, false],
    [{ key: 'a', ok: true }, true],
    [{ key: 'a' }, false],
  ])('%j satisfied: %s', (step, expected) => {
    expect(stepSatisfied(step)).toBe(expected);
  });

  it('counts Docker as fine without the landlock and host network rows', () => {
    const model = setupPanelModel(
      { platform: 'linux', supported: true, steps: [ok('docker'), ok('openshell')], all_ok: true },
      null,
      false,
    );
    expect(model).toMatchObject({ dockerFine: true, prerequisitesMet: true, done: false });
    expect(model.setupRow).toBe('ok');
  });

  it('a finished job is done even with unsatisfied rows', () => {
    const model = setupPanelModel(
      null,
      { status: 'done', rows: [{ key: 'docker', state: 'failed' }] },
      false,
    );
    expect(model.done).toBe(true);
    expect(model.dockerRow).toBe('bad');
  });

  it('without a job, ready with every step satisfied is done', () => {
    const readiness = {
      platform: 'linux',
      supported: true,
      steps: [ok('docker'), ok('openshell'), ok('image')],
      all_ok: true,
    };
    expect(setupPanelModel(readiness, null, true).done).toBe(true);
    expect(setupPanelModel(readiness, null, false).done).toBe(false);
  });

  it('a blocking setup step marks the setup row bad', () => {
    const model = setupPanelModel(
      {
        platform: 'linux',
        supported: true,
        steps: [ok('docker'), ok('openshell'), { key: 'gateway', state: 'needs_you', what: 'w' }],
        all_ok: false,
      },
      null,
      false,
    );
    expect(model.setupRow).toBe('bad');
    expect(model.blocking?.key).toBe('gateway');
  });

  it('rows of a running job replace the readiness steps; an idle job is ignored', () => {
    const readiness = { platform: 'linux', supported: true, steps: [ok('docker')], all_ok: false };
    const running = setupPanelModel(
      readiness,
      {
        status: 'running',
        rows: [ok('docker'), ok('openshell'), { key: 'image', state: 'running' }],
      },
      false,
    );
    expect(running.setupRow).toBe('run');
    expect(running.openshellRow).toBe('ok');
    const idle = setupPanelModel(readiness, { status: 'idle', rows: [ok('openshell')] }, false);
    expect(idle.openshellRow).toBe('wait');
    expect(idle.setupRow).toBe('wait');
  });
});

describe('names of new entries', () => {
  it.each([
    ['a free name stays', 'acme-token', [], 'acme-token'],
    ['a taken name gains a counter', 'acme-token', ['acme-token'], 'acme-token-2'],
    ['the next free counter', 'entry', ['entry', 'entry-2', 'entry-3'], 'entry-4'],
    // Two titles in another script both make the fallback "entry".
    ['a fallback name taken once', nameFromText('Доступ') || 'entry', ['entry'], 'entry-2'],
  ])('%s', (_name, name, taken, expected) => expect(uniqueName(name, taken)).toBe(expected));
});

// The pure rules of the connected apps views: status lines and chips,
// relative ages, initials, the catalogue's filter and sign-in addresses.
import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n, setLanguage } from '../shell/i18n';
import {
  channelConnector,
  toolKindMeaning,
  connectorStatus,
  connectorStatusText,
  filterCatalog,
  formatRelativeTime,
  parkedMessageAge,
  personInitials,
  readConnectors,
  signInAddress,
  type Connector,
} from './model';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

const t = (key: string, options?: Record<string, unknown>) => i18next.t(key, options);
const c = (name: string, extra: Partial<Connector> = {}): Connector => ({
  name,
  title: name[0].toUpperCase() + name.slice(1),
  ...extra,
});

describe('connectorStatusText', () => {
  it.each([
    ['slack relay without workspaces', c('slack', { mode: 'relay' }), '0 workspaces · relay'],
    [
      'slack relay with one workspace',
      c('slack', { mode: 'relay', workspaces: [{}] }),
      '1 workspace · relay',
    ],
    ['slack with manual tokens', c('slack', { mode: 'tokens', account: 'acme' }), 'acme'],
    ['several accounts', c('notion', { accounts: [{}, {}], account: 'x' }), '2 accounts'],
    ['exactly one account', c('notion', { accounts: [{}], account: 'me@x' }), 'me@x'],
    ['several portals', c('hubspot', { portals: [{}, {}, {}] }), '3 portals'],
    ['built in', c('web', { auth: 'none', account: 'ignored' }), 'Built in'],
    ['the account label', c('gmail', { account: 'a@b.c' }), 'a@b.c'],
    ['nothing known', c('gmail'), 'Connected'],
  ])('%s', (_, record, text) => {
    expect(connectorStatusText(record, t)).toBe(text);
  });
});

describe('connectorStatus', () => {
  const relay = c('slack', { mode: 'relay' });
  it.each([
    ['no relay status', relay, null, 'connector.ready', 'ok'],
    [
      'signed out wins over offline and a bad token',
      relay,
      { signed_in: false, relay: { state: 'offline' }, teams: { T1: { token_ok: false } } },
      'connector.sign_in_needed',
      'warn',
    ],
    [
      'offline',
      relay,
      { signed_in: true, relay: { state: 'offline' } },
      'connector.offline',
      'neutral',
    ],
    [
      'reconnecting',
      relay,
      { signed_in: true, relay: { state: 'reconnecting' } },
      'connector.reconnecting',
      'warn',
    ],
    [
      'a token flag that is not true',
      relay,
      { signed_in: true, relay: { state: 'live' }, teams: { T1: { token_ok: true }, T2: {} } },
      'connector.token',
      'warn',
    ],
    [
      'all good',
      relay,
      { signed_in: true, relay: {}, teams: { T1: { token_ok: true } } },
      'connector.ready',
      'ok',
    ],
    ['other connectors', c('gmail'), { signed_in: false }, 'connector.ready', 'ok'],
  ])('%s', (_, record, status, key, tone) => {
    expect(connectorStatus(record, status)).toMatchObject({ key, tone });
  });
  it('marks a bad token with a warning sign', () => {
    expect(connectorStatus(relay, { teams: { T: { token_ok: false } } }).mark).toBe('⚠ ');
  });
});

describe('relative ages', () => {
  const now = 1_700_000_000_000;
  const ago = (seconds: number) => now / 1000 - seconds;
  it.each([
    [89, 'just now'],
    [90, '1m ago'],
    [47 * 3600 + 59 * 60, '47h ago'],
    [48 * 3600, '2d ago'],
    [-600, 'just now'],
  ])('%i seconds ago', (seconds, text) => {
    expect(formatRelativeTime(ago(seconds), undefined, now)).toBe(text);
    expect(formatRelativeTime(ago(seconds), t, now)).toBe(text);
  });
  it('gives nothing without a time', () => {
    expect(formatRelativeTime(0)).toBe('');
    expect(formatRelativeTime(undefined, t)).toBe('');
    expect(parkedMessageAge(undefined, t)).toBe('');
  });
  it('parked messages use their own texts in the current language', async () => {
    expect(parkedMessageAge(ago(3 * 3600), t, now)).toBe('3h ago');
    await setLanguage('de');
    expect(parkedMessageAge(ago(3 * 3600), t, now)).toBe('vor 3 Std');
    await setLanguage('en');
  });
});

describe('personInitials', () => {
  it.each([
    ['', '?'],
    ['   ', '?'],
    ['robin', 'RO'],
    ['mary ann lee', 'ML'],
    ['  ada   lovelace ', 'AL'],
  ])('%j', (name, initials) => {
    expect(personInitials(name)).toBe(initials);
  });
});

describe('filterCatalog', () => {
  const many = Array.from({ length: 9 }, (_, i) => c(`app${i}`, { available: true }));
  it('shows eight available apps until show all, and counts all of them', () => {
    const view = filterCatalog(many, [], '', false);
    expect(view.shownAvailable).toHaveLength(8);
    expect(view.available).toHaveLength(9);
    expect(filterCatalog(many, [], '', true).shownAvailable).toHaveLength(9);
    expect(filterCatalog(many.slice(0, 8), [], '', false).shownAvailable).toHaveLength(8);
  });
  it('a search shows every match and matches titles without case and names as they are', () => {
    const list = [
      ...many,
      c('gmail', { title: 'Gmail', connected: true }),
      c('hidden', { available: false }),
    ];
    const view = filterCatalog(list, [{ name: 'Files' }, { name: 'db' }], ' APP ', false);
    expect(view.shownAvailable).toHaveLength(9);
    expect(view.connected).toHaveLength(0);
    expect(filterCatalog(list, [], 'GMA', false).connected.map((x) => x.name)).toEqual(['gmail']);
    expect(filterCatalog(list, [{ name: 'Files' }, { name: 'db' }], 'fil', false).servers).toEqual([
      { name: 'Files' },
    ]);
    expect(filterCatalog(list, [], '', false).available.map((x) => x.name)).not.toContain('hidden');
  });
});

describe('records from the server', () => {
  it('drops entries without a name and fills a missing title', () => {
    expect(readConnectors([null, { title: 'x' }, { name: 'a' }, 7])).toEqual([
      { name: 'a', title: 'a' },
    ]);
    expect(readConnectors({})).toEqual([]);
  });
  it('a channel without a colon belongs to Slack', () => {
    expect(channelConnector('C123')).toBe('slack');
    expect(channelConnector('telegram:42:x')).toBe('telegram');
  });
  it('only https sign-in addresses leave the page', () => {
    expect(signInAddress({ authorize_url: 'https://id.example/authorize' })).toBe(
      'https://id.example/authorize',
    );
    for (const url of ['javascript:alert(1)', 'http://id.example', 'file:///etc', 7, '']) {
      expect(signInAddress({ authorize_url: url })).toBeNull();
    }
  });
});

describe('toolKindMeaning', () => {
  it.each([
    ['read', 'reads'],
    ['write', 'asks'],
    ['admin', 'asks'],
    ['delete', 'asks'],
    ['READ', 'asks'],
    ['', 'asks'],
    [undefined, 'asks'],
    [3, 'asks'],
  ])('kind %j %s', (kind, meaning) => {
    expect(toolKindMeaning(kind)).toBe(meaning);
  });
});

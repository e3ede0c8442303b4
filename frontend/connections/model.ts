// The pure rules the connected apps views share about the connector records
// they read from the local server (the record itself and its reader are in
// shell/api/connectors.ts): status lines, relative ages,
// initials and the catalogue's filter. Every list or map a record lacks
// counts as empty, so the views never have to guard against a missing field.
import { textOf } from '../shell/api/read';
import { listOf, type Connector } from '../shell/api/connectors';

export {
  listOf,
  readConnectors,
  type Connector,
  type ConnectorAccount,
  type ConnectorField,
  type ConnectorTool,
  type ParkedMessage,
  type RecentSender,
} from '../shell/api/connectors';

// What a tool's kind means for the user, in one table that every tool list
// reads: only a tool the app declares a pure read runs without an approval
// card; every other kind ("write", "admin", "delete", one the page does not
// know, or none) asks first. Saying less than that would promise a tool
// runs quietly when it may not, or the reverse.
export type ToolKindMeaning = 'reads' | 'asks';
export const toolKindMeanings: Readonly<Record<string, ToolKindMeaning>> = { read: 'reads' };

export function toolKindMeaning(kind: unknown): ToolKindMeaning {
  return (typeof kind === 'string' && toolKindMeanings[kind]) || 'asks';
}

export interface RelayStatus {
  signed_in?: boolean;
  relay?: { state?: string };
  teams?: Record<string, { token_ok?: boolean }>;
  installs?: Record<string, { token_ok?: boolean }>;
  [extra: string]: unknown;
}

export interface CloudStatus {
  signed_in?: boolean;
  [extra: string]: unknown;
}

export interface McpServer {
  name: string;
  enabled?: boolean;
  status?: string;
  auth?: string;
  auth_hint?: unknown;
  transport?: string;
  tool_count?: number;
  last_test_at?: number;
  last_error?: string;
  config?: unknown;
  [extra: string]: unknown;
}

export interface ChannelSubscription {
  session_id?: string;
  session_title?: string;
  agent?: string;
  channel?: string;
  channel_name?: string;
}

export type Translate = (key: string, options?: Record<string, unknown>) => string;

export function mapOf(value: unknown): Record<string, string> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return {};
  const out: Record<string, string> = {};
  for (const [key, entry] of Object.entries(value)) {
    if (typeof entry === 'string') out[key] = entry;
  }
  return out;
}

export function readMcpServers(value: unknown): McpServer[] {
  return listOf<Record<string, unknown>>(value).filter(
    (s): s is McpServer =>
      typeof s === 'object' && s !== null && typeof s.name === 'string' && s.name !== '',
  );
}

// The connector name that a channel address belongs to: the part before its
// first colon, and Slack for an address that has none.
export function channelConnector(channel: string): string {
  const colon = channel.indexOf(':');
  return colon < 0 ? 'slack' : channel.slice(0, colon);
}

// The address of a Slack subscription: what follows "slack:", or the whole
// channel text when it has no colon (such a channel belongs to Slack); null
// for a channel of another connector.
export function slackAddress(channel: unknown): string | null {
  if (typeof channel !== 'string' || channel === '') return null;
  if (channelConnector(channel) !== 'slack') return null;
  return channel.startsWith('slack:') ? channel.slice('slack:'.length) : channel;
}

// Sorts this computer's Slack subscriptions by workspace: a workspace owns
// the subscription of its whole workspace ("slack:T1") and those of its
// channels ("slack:T1/C1"); every other Slack subscription ("slack:C9",
// "C9") is left over, so a page can still list it and offer its removal.
export function slackSubscriptionsByTeam<S extends { channel?: unknown }>(
  subs: readonly S[],
  teams: readonly string[],
): { byTeam: Map<string, S[]>; rest: S[] } {
  const byTeam = new Map<string, S[]>(teams.map((team) => [team, []]));
  const rest: S[] = [];
  for (const s of subs) {
    const address = slackAddress(s.channel);
    if (address === null) continue;
    const team = address.split('/')[0];
    const list = byTeam.get(team);
    if (list) list.push(s);
    else rest.push(s);
  }
  return { byTeam, rest };
}

export function connectorStatusText(c: Connector, t: Translate): string {
  if (c.name === 'slack' && c.mode === 'relay') {
    return t('connector.slack_status', { count: listOf(c.workspaces).length });
  }
  const accounts = listOf(c.accounts).length;
  if (accounts > 1) return t('connector.account_count', { count: accounts });
  const portals = listOf(c.portals).length;
  if (portals > 1) return t('connector.portal_count', { count: portals });
  if (c.auth === 'none') return t('connector.built_in');
  return textOf(c.account) || t('connector.connected');
}

export type ChipTone = 'ok' | 'warn' | 'neutral' | 'danger';

export interface StatusChip {
  mark: string;
  key: string;
  tone: ChipTone;
}

export function connectorStatus(c: Connector, relay: RelayStatus | null | undefined): StatusChip {
  const ready: StatusChip = { mark: '● ', key: 'connector.ready', tone: 'ok' };
  if (c.name !== 'slack' || c.mode !== 'relay' || !relay) return ready;
  if (relay.signed_in === false)
    return { mark: '● ', key: 'connector.sign_in_needed', tone: 'warn' };
  const state = relay.relay?.state;
  if (state === 'offline') return { mark: '● ', key: 'connector.offline', tone: 'neutral' };
  if (state === 'reconnecting') return { mark: '● ', key: 'connector.reconnecting', tone: 'warn' };
  const teams =
    typeof relay.teams === 'object' && relay.teams !== null ? Object.values(relay.teams) : [];
  if (teams.some((team) => team?.token_ok !== true)) {
    return { mark: '⚠ ', key: 'connector.token', tone: 'warn' };
  }
  return ready;
}

export type DotTone = 'ok' | 'warn' | 'faint';

// The relay's state as a page head shows it: a dot and a line, in the texts
// of the app's own namespace. No status at all reads as live.
export function relayStateOf(
  namespace: 'slack' | 'github',
  status: RelayStatus | null | undefined,
  t: Translate,
): { dot: DotTone; text: string } {
  const line = (dot: DotTone, key: string) => ({ dot, text: t(`${namespace}.${key}`) });
  if (!status) return line('ok', 'relay_live');
  if (status.signed_in === false) return line('warn', 'relay_signin_needed');
  const state = status.relay?.state;
  if (state === 'offline') return line('faint', 'relay_offline');
  if (state === 'reconnecting') return line('warn', 'relay_reconnecting');
  return line('ok', 'relay_live');
}

// Whole seconds since the given time, never negative; null when there is no
// time to speak of.
function ageInSeconds(seconds: unknown, now: number): number | null {
  if (typeof seconds !== 'number' || !Number.isFinite(seconds) || seconds === 0) return null;
  return Math.max(0, Math.floor(now / 1000 - seconds));
}

type AgeUnit = 'now' | 'min' | 'hour' | 'day';

function ageParts(n: number): { unit: AgeUnit; value: number } {
  if (n < 90) return { unit: 'now', value: 0 };
  const m = Math.floor(n / 60);
  if (m < 60) return { unit: 'min', value: m };
  const h = Math.floor(m / 60);
  if (h < 48) return { unit: 'hour', value: h };
  return { unit: 'day', value: Math.floor(h / 24) };
}

export function formatRelativeTime(seconds: unknown, t?: Translate, now = Date.now()): string {
  const n = ageInSeconds(seconds, now);
  if (n === null) return '';
  const { unit, value } = ageParts(n);
  if (!t) {
    const suffix = { min: 'm ago', hour: 'h ago', day: 'd ago' } as const;
    return unit === 'now' ? 'just now' : `${value}${suffix[unit]}`;
  }
  const keys = {
    now: 'provider.just_now',
    min: 'provider.minutes_ago',
    hour: 'provider.hours_ago',
    day: 'provider.days_ago',
  } as const;
  return t(keys[unit], { count: value });
}

export function parkedMessageAge(seconds: unknown, t: Translate, now = Date.now()): string {
  const n = ageInSeconds(seconds, now);
  if (n === null) return '';
  const { unit, value } = ageParts(n);
  const keys = {
    now: 'manage.reltime_just_now',
    min: 'manage.reltime_min',
    hour: 'manage.reltime_hour',
    day: 'manage.reltime_day',
  } as const;
  return t(keys[unit], { n: value });
}

export function personInitials(name: unknown): string {
  const words = textOf(name).trim().split(/\s+/).filter(Boolean);
  if (words.length === 0) return '?';
  if (words.length === 1) return Array.from(words[0]).slice(0, 2).join('').toUpperCase();
  const first = Array.from(words[0])[0] ?? '';
  const last = Array.from(words[words.length - 1])[0] ?? '';
  return (first + last).toUpperCase();
}

export const collapsedAvailableCount = 8;

export interface CatalogView {
  connected: Connector[];
  available: Connector[];
  shownAvailable: Connector[];
  servers: McpServer[];
  query: string;
}

export function filterCatalog(
  connectors: readonly Connector[],
  servers: readonly McpServer[],
  search: string,
  showAll: boolean,
): CatalogView {
  const query = search.trim().toLowerCase();
  const matches = (c: Connector) =>
    !query || textOf(c.title).toLowerCase().includes(query) || c.name.includes(query);
  const found = connectors.filter(matches);
  const connected = found.filter((c) => c.connected === true);
  const available = found.filter((c) => c.connected !== true && c.available === true);
  const shownAvailable = showAll || query ? available : available.slice(0, collapsedAvailableCount);
  return {
    connected,
    available,
    shownAvailable,
    servers: servers.filter((s) => s.name.toLowerCase().includes(query)),
    query,
  };
}

// Whether a start answer may carry the user to a sign-in page. Only https
// addresses leave the page; anything else in an answer is ignored.
export function signInAddress(answer: unknown): string | null {
  if (typeof answer !== 'object' || answer === null) return null;
  const url = (answer as Record<string, unknown>).authorize_url;
  if (typeof url !== 'string') return null;
  try {
    return new URL(url).protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

export function errorText(answer: unknown): string {
  if (typeof answer !== 'object' || answer === null) return '';
  return textOf((answer as Record<string, unknown>).error);
}

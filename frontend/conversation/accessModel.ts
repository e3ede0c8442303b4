// Plain helpers of the session access panel: connector names and badges,
// channel addresses, site hosts and the panel's one-line summary.
import type { ApiAnswer } from '../shell/api';
import { baseName } from '../shell/text/paths';

export type ConnectorRecord = ApiAnswer & {
  name?: string;
  title?: string;
  blurb?: string;
  aliases?: string[];
  available?: boolean;
  connected?: boolean;
  channels?: unknown;
  logo?: string;
  brand_color?: string;
};

export interface SessionConnection {
  connector: string;
  enabled: boolean;
  detail?: string;
}

export interface RecommendedConnector {
  connector: string;
  tier?: string;
  reason?: string;
}

export interface SessionConnections {
  connected: SessionConnection[];
  recommended: RecommendedConnector[];
}

export interface SessionRoot {
  path: string;
  label?: string;
  writable?: boolean;
  exists?: boolean;
  primary?: boolean;
}

export interface SessionSandbox {
  state?: string;
  network?: string;
  sites?: string[];
  session_sites?: string[];
  provider?: string;
}

export type ConnectorMap = Map<string, ConnectorRecord>;

export function connectorsByName(list: readonly ConnectorRecord[]): ConnectorMap {
  const map: ConnectorMap = new Map();
  for (const c of list) if (typeof c.name === 'string') map.set(c.name, c);
  return map;
}

export function capitalize(text: string | null | undefined): string {
  if (!text) return '';
  return text.charAt(0).toUpperCase() + text.slice(1);
}

export function connectorTitle(name: string, map: ConnectorMap): string {
  const title = map.get(name)?.title;
  return typeof title === 'string' && title ? title : capitalize(name);
}

export interface ConnectorDisplay {
  logo: string;
  brand_color?: string;
  title?: string;
  label: string;
}

export function connectorDisplay(
  name: string,
  kind: 'connector' | 'mcp',
  map: ConnectorMap,
): ConnectorDisplay {
  const record = map.get(name);
  if (record) {
    const title = connectorTitle(name, map);
    return {
      logo: typeof record.logo === 'string' && record.logo ? record.logo : name,
      brand_color: typeof record.brand_color === 'string' ? record.brand_color : undefined,
      title,
      label: title,
    };
  }
  return { logo: kind === 'mcp' ? 'mcp' : name, label: capitalize(name) };
}

// Whether a connector has chat channels: a flag, or a non-empty list of them.
export function hasChannels(record: ConnectorRecord | undefined): boolean {
  const channels = record?.channels;
  return channels === true || (Array.isArray(channels) && channels.length > 0);
}

export function channelConnector(channel: string): string {
  const at = channel.indexOf(':');
  return at >= 0 ? channel.slice(0, at) : 'slack';
}

export function stripHttpsPort(host: string): string {
  return host.endsWith(':443') ? host.slice(0, -4) : host;
}

// The channel a typed draft names: as typed when it already carries a
// connector prefix or a "#", else on the connector of the open list.
export function channelFromDraft(draft: string, connector: string): string | null {
  const text = draft.trim();
  if (!text) return null;
  if (text.includes(':') || text.startsWith('#')) return text;
  return `${connector}:${text}`;
}

// Reads the connections answer; anything malformed counts as no sources.
export function readConnections(answer: unknown): SessionConnections {
  const record = (answer ?? {}) as Record<string, unknown>;
  const connected = Array.isArray(record.connected) ? record.connected : [];
  const recommended = Array.isArray(record.recommended) ? record.recommended : [];
  return {
    connected: connected
      .filter((c): c is Record<string, unknown> => !!c && typeof c.connector === 'string')
      .map((c) => ({
        connector: c.connector as string,
        enabled: c.enabled === true,
        ...(typeof c.detail === 'string' && c.detail ? { detail: c.detail } : {}),
      })),
    recommended: recommended
      .filter((c): c is Record<string, unknown> => !!c && typeof c.connector === 'string')
      .map((c) => ({
        connector: c.connector as string,
        tier: typeof c.tier === 'string' ? c.tier : undefined,
        reason: typeof c.reason === 'string' ? c.reason : undefined,
      })),
  };
}

export function readRoots(list: readonly unknown[]): SessionRoot[] {
  return list
    .filter((r): r is Record<string, unknown> => !!r && typeof (r as SessionRoot).path === 'string')
    .map((r) => r as unknown as SessionRoot);
}

type Translate = (key: string, values?: Record<string, unknown>) => string;

export interface SummaryInputs {
  connections: SessionConnections | null;
  connectors: ConnectorMap;
  projectScoped: boolean;
  scratchPrimary: boolean;
  workspace: string;
  rootCount: number;
}

export function accessSummary(input: SummaryInputs, t: Translate): string {
  const titles = (input.connections?.connected ?? [])
    .filter((c) => c.enabled)
    .map((c) => connectorTitle(c.connector, input.connectors));
  let sources: string;
  if (titles.length === 0) sources = t('access.summary_no_sources');
  else if (titles.length <= 2) sources = titles.join(', ');
  else
    sources = t('access.summary_sources_more', {
      first: titles.slice(0, 2).join(', '),
      more: titles.length - 2,
    });
  let folder = '';
  if (input.projectScoped) {
    if (input.scratchPrimary) folder = t('root.temporary_space');
    else if (input.workspace) folder = baseName(input.workspace);
  } else if (input.rootCount > 0) {
    folder = t('access.summary_folder_count', { count: input.rootCount });
  }
  return folder ? t('access.summary_join', { sources, folder }) : sources;
}

// The connectors a search offers: available, not yet among the session's
// sources, matching title, name or an alias, sorted by title.
export function connectorCandidates(
  map: ConnectorMap,
  connections: SessionConnections | null,
  search: string,
  locale: string,
): ConnectorRecord[] {
  const taken = new Set((connections?.connected ?? []).map((c) => c.connector));
  const needle = search.trim().toLowerCase();
  const matches = [...map.values()].filter((c) => {
    if (c.available !== true || taken.has(c.name as string)) return false;
    if (!needle) return true;
    const names = [connectorTitle(c.name as string, map), c.name as string];
    if (Array.isArray(c.aliases))
      for (const a of c.aliases) if (typeof a === 'string') names.push(a);
    return names.some((n) => n.toLowerCase().includes(needle));
  });
  const collator = new Intl.Collator(locale);
  return matches.sort((a, b) =>
    collator.compare(connectorTitle(a.name as string, map), connectorTitle(b.name as string, map)),
  );
}

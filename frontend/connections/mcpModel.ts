// The custom MCP servers as the connected apps views read them: the preset
// list, the rule that names a server from its address, the status chip, the
// summary line and the reading of a pasted server block. Everything here is
// pure, so the views and their tests share one set of rules.
import { formatRelativeTime, type McpServer, type StatusChip, type Translate } from './model';

export interface McpPreset {
  name: string;
  label: string;
  blurbKey: string;
  config: Record<string, unknown>;
}

export const mcpPresets: readonly McpPreset[] = [
  {
    name: 'granola',
    label: 'Granola',
    blurbKey: 'mcp.preset_granola_blurb',
    config: { type: 'http', url: 'https://mcp.granola.ai/mcp', auth: 'oauth' },
  },
];

export const genericHostWords: readonly string[] = [
  'www',
  'mcp',
  'api',
  'data',
  'remote',
  'server',
  'agent',
  'app',
];

export const mcpJsonExample = JSON.stringify(
  {
    filesystem: {
      command: 'npx',
      args: ['-y', '@modelcontextprotocol/server-filesystem', '/path/to/dir'],
      enabled: true,
    },
  },
  null,
  2,
);

// A remote server's address: http or https, "://", then at least one
// character and no white space anywhere. Anything else is refused before it
// reaches the local server.
const serverAddress = /^https?:\/\/\S+$/;

export function isServerAddress(text: string): boolean {
  return serverAddress.test(text);
}

export function mcpNameFromUrl(text: string): string {
  let host: string;
  try {
    host = new URL(text).hostname;
  } catch {
    return '';
  }
  const labels = host
    .toLowerCase()
    .split('.')
    .filter((label) => label !== '');
  if (labels.length < 2) return '';
  const rest = labels.slice(0, -1);
  const chosen = rest.find((label) => !genericHostWords.includes(label)) ?? rest[rest.length - 1];
  return chosen.replace(/[^a-z0-9-]/g, '');
}

function objectOf(value: unknown): Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Record<string, unknown>)
    : {};
}

export function mcpConfig(server: McpServer): Record<string, unknown> {
  return objectOf(server.config);
}

function isSet(value: unknown): boolean {
  return value !== undefined && value !== null && value !== false && value !== 0 && value !== '';
}

export function mcpStatusChip(server: McpServer): StatusChip {
  const chip = (key: string, tone: StatusChip['tone']): StatusChip => ({ mark: '● ', key, tone });
  if (server.enabled !== true) return chip('mcp.status_off', 'neutral');
  if (server.status === 'authorizing') {
    return chip(server.auth === 'oauth' ? 'mcp.status_signing_in' : 'mcp.status_testing', 'warn');
  }
  if (server.status === 'connected') return chip('connector.ready', 'ok');
  if (isSet(server.auth_hint) || server.status === 'needs_auth') {
    return chip('mcp.status_needs_sign_in', 'warn');
  }
  if (server.status === 'error') return chip('mcp.status_error', 'danger');
  if (isSet(server.last_test_at)) return chip('connector.ready', 'ok');
  return chip('mcp.status_not_tested', 'neutral');
}

export function mcpSummary(server: McpServer, t: Translate, now = Date.now()): string {
  const parts: string[] = [];
  const transport = typeof server.transport === 'string' ? server.transport : '';
  if (transport) parts.push(transport);
  const url = mcpConfig(server).url;
  if (server.status === 'connected' && typeof server.tool_count === 'number') {
    parts.push(t('mcp.tool_count', { count: server.tool_count }));
  } else if (transport === 'http' && typeof url === 'string') {
    try {
      const host = new URL(url).host;
      if (host) parts.push(host);
    } catch {
      // An address that does not parse simply adds nothing.
    }
  }
  if (isSet(server.last_test_at)) {
    parts.push(t('mcp.tested_rel', { rel: formatRelativeTime(server.last_test_at, t, now) }));
  }
  return parts.join(' · ');
}

export function matchMcpPresets(
  servers: readonly McpServer[],
  search: string,
  presets: readonly McpPreset[] = mcpPresets,
): McpPreset[] {
  const query = search.trim().toLowerCase();
  const taken = new Set(servers.map((server) => server.name));
  return presets.filter(
    (preset) =>
      !taken.has(preset.name) &&
      (!query || preset.label.toLowerCase().includes(query) || preset.name.includes(query)),
  );
}

export type PastedServers =
  | { ok: true; entries: [string, Record<string, unknown>][] }
  | { ok: false; error: 'invalid_json'; message: string }
  | { ok: false; error: 'shape' }
  | { ok: false; error: 'name'; message: string }
  | { ok: false; error: 'url' };

// Reads the JSON tab of the add dialog: a map of server names to their
// configurations, or a whole block with such a map under "mcpServers". A
// single server's configuration (it has a "command" or a "url" of its own)
// is not a map of servers. Each configuration must itself be an object, and
// each name a usable one, so nothing malformed is stored in the server's
// configuration file.
export function readPastedServers(
  text: string,
  nameProblem: (name: string) => string | null = () => null,
): PastedServers {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    return {
      ok: false,
      error: 'invalid_json',
      message: error instanceof Error ? error.message : String(error),
    };
  }
  const outer = objectOf(parsed);
  const block = 'mcpServers' in outer ? outer.mcpServers : parsed;
  if (typeof block !== 'object' || block === null || Array.isArray(block)) {
    return { ok: false, error: 'shape' };
  }
  const map = block as Record<string, unknown>;
  if ('command' in map || 'url' in map) return { ok: false, error: 'shape' };
  const entries = Object.entries(map);
  if (entries.length === 0) return { ok: false, error: 'shape' };
  const out: [string, Record<string, unknown>][] = [];
  for (const [name, config] of entries) {
    if (typeof config !== 'object' || config === null || Array.isArray(config)) {
      return { ok: false, error: 'shape' };
    }
    const entry = config as Record<string, unknown>;
    // A command line is stored as a program and its separate arguments,
    // never as one text for a shell; an address follows the same rule as
    // the address tab.
    if ('command' in entry && (typeof entry.command !== 'string' || entry.command.trim() === '')) {
      return { ok: false, error: 'shape' };
    }
    if (
      'args' in entry &&
      !(Array.isArray(entry.args) && entry.args.every((a) => typeof a === 'string'))
    ) {
      return { ok: false, error: 'shape' };
    }
    if ('url' in entry && !(typeof entry.url === 'string' && isServerAddress(entry.url))) {
      return { ok: false, error: 'url' };
    }
    const problem = nameProblem(name);
    if (problem) return { ok: false, error: 'name', message: problem };
    out.push([name, config as Record<string, unknown>]);
  }
  return { ok: true, entries: out };
}

// The tool selection of a server's configuration: the include list when it
// is a list, and the exclude list (empty when absent).
export function toolLists(server: McpServer): { include: string[] | null; exclude: string[] } {
  const config = mcpConfig(server);
  const names = (value: unknown) =>
    Array.isArray(value) ? value.filter((name): name is string => typeof name === 'string') : null;
  return { include: names(config.include_tools), exclude: names(config.exclude_tools) ?? [] };
}

export function sameNames(a: Iterable<string>, b: Iterable<string>): boolean {
  const left = new Set(a);
  const right = new Set(b);
  if (left.size !== right.size) return false;
  for (const name of left) if (!right.has(name)) return false;
  return true;
}

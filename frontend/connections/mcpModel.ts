// The custom MCP servers as the connected apps views read them: the preset
// list, the rule that names a server from its address, the status chip, the
// summary line and the reading of a pasted server block. Everything here is
// pure, so the views and their tests share one set of rules.
import { formatRelativeTime, type McpServer, type StatusChip, type Translate } from './model';
import { nameMaxLength, nameProblem } from '../shell/text/names';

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

// The example the empty JSON tab shows as its placeholder. It is never the
// tab's value: "Add" on an untouched tab must not store a server that runs a
// program.
export const mcpJsonExample = JSON.stringify(
  {
    filesystem: {
      command: 'npx',
      args: ['-y', '@modelcontextprotocol/server-filesystem', '/path/to/dir'],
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

// Host names that never leave this computer. Plain http to them cannot be
// read or changed on the way, so a local test server may use it.
function isLoopbackHost(host: string): boolean {
  const bare = host.toLowerCase().replace(/^\[|\]$/g, '');
  if (bare === 'localhost' || bare.endsWith('.localhost')) return true;
  if (bare === '::1') return true;
  return /^127\.\d{1,3}\.\d{1,3}\.\d{1,3}$/.test(bare);
}

// Why an address cannot be used for a remote server, or null when it can:
// "url" for one that is not a full http(s) address, "https" for plain http
// to another computer, where the traffic and any sign-in token would travel
// unprotected.
export function remoteAddressProblem(text: string): 'url' | 'https' | null {
  if (!isServerAddress(text)) return 'url';
  let address: URL;
  try {
    address = new URL(text);
  } catch {
    return 'url';
  }
  if (!address.hostname) return 'url';
  if (address.protocol === 'https:') return null;
  return isLoopbackHost(address.hostname) ? null : 'https';
}

// The longest server name the views accept, in characters. The name is the
// key of every request and the heading of the server's page.
export const mcpNameMaxLength = nameMaxLength;

export interface McpProblem {
  key: string;
  params?: Record<string, string | number>;
}

// Why a (trimmed) server name cannot be used, or null when it can.
export function mcpNameProblem(name: string): McpProblem | null {
  switch (nameProblem(name)) {
    case 'empty':
      return { key: 'mcp.err_name' };
    case 'long':
      return { key: 'mcp.err_name_long', params: { max: mcpNameMaxLength } };
    case 'hidden':
      return { key: 'mcp.err_name_hidden' };
    case 'path':
      return { key: 'mcp.err_name_path' };
    default:
      return null;
  }
}

// Marks that only mean something to a shell: chaining, redirection,
// substitution, quoting and patterns. The local server starts `command`
// directly, so a text holding them is a command line pasted in the wrong
// place.
// eslint-disable-next-line no-control-regex -- control characters are what this finds
const SHELL_MARK = /[;&|<>`$'"*?{}!\u0000-\u001f\u007f]/;

// A command is one program: a bare name such as "npx", or a path to one.
// Blanks and brackets occur in paths ("C:\\Program Files (x86)\\..."), but
// never in a bare program name, and a blank followed by "-" is an option of
// a command line.
export function isProgram(command: string): boolean {
  if (command === '' || command !== command.trim()) return false;
  if (SHELL_MARK.test(command)) return false;
  const isPath = /[\\/]/.test(command);
  if (!isPath && /[\s()]/.test(command)) return false;
  return !/\s-/.test(command);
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

// One server of a pasted block, as it will be stored.
export interface PastedServer {
  name: string;
  config: Record<string, unknown>;
  // Whether the server runs a program on this computer.
  runsCommand: boolean;
}

export type PastedServers =
  | { ok: true; servers: PastedServer[] }
  | { ok: false; error: 'invalid_json'; message: string }
  | { ok: false; error: 'shape' }
  | { ok: false; error: 'entry'; name: string; problem: McpProblem };

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isTextMap = (value: unknown) =>
  isRecord(value) && Object.values(value).every((entry) => typeof entry === 'string');

// An object is one server's configuration, not a map of servers, when it
// says how to reach the server.
const isServerConfig = (value: Record<string, unknown>) => 'command' in value || 'url' in value;

// The servers of a pasted text. The shapes users are given: a whole block
// with a map of servers under "mcpServers"; the same under "servers" (a
// workspace "mcp.json" of VS Code, whose "inputs" are ignored) or under
// "mcp" then "servers" (its user settings); a plain map of names to
// configurations; and one server's configuration on its own, which is named
// from its address or its package.
function serverMap(parsed: unknown): Record<string, unknown> | null {
  if (!isRecord(parsed)) return null;
  if ('mcpServers' in parsed) return isRecord(parsed.mcpServers) ? parsed.mcpServers : null;
  const nested = isRecord(parsed.mcp) ? parsed.mcp.servers : undefined;
  const vscode = nested ?? parsed.servers;
  if (isRecord(vscode) && !isServerConfig(vscode) && !isServerConfig(parsed)) return vscode;
  if (isServerConfig(parsed)) {
    const name = nameForConfig(parsed);
    return name ? { [name]: parsed } : null;
  }
  return parsed;
}

// The name of a server pasted without one: its address's name, else the
// package it runs without scope, version and the usual "server"/"mcp"
// affixes, else the program's own name.
export function nameForConfig(config: Record<string, unknown>): string {
  if (typeof config.url === 'string') return mcpNameFromUrl(config.url);
  const args = Array.isArray(config.args)
    ? config.args.filter((arg): arg is string => typeof arg === 'string')
    : [];
  const pkg = args.find((arg) => !arg.startsWith('-') && /(^@[^/\s]+\/|mcp|server)/i.test(arg));
  const base = (pkg ?? (typeof config.command === 'string' ? config.command : ''))
    .replace(/^@[^/]+\//, '')
    .replace(/@[^@]*$/, '')
    .split(/[\\/]/)
    .pop()!
    .replace(/\.(exe|cmd|bat|js|py)$/i, '')
    .replace(/^(mcp-server-|server-|mcp-)/i, '')
    .replace(/(-mcp-server|-mcp|-server)$/i, '');
  return base.toLowerCase().replace(/[^a-z0-9_-]/g, '');
}

// Checks one entry and gives the configuration to store. A command server
// is stored switched off: it runs only once the user has read its command
// and arguments and turned it on.
function readEntry(
  config: unknown,
): { config: Record<string, unknown>; runsCommand: boolean } | McpProblem {
  if (!isRecord(config)) return { key: 'mcp.err_entry' };
  const hasCommand = 'command' in config;
  const hasUrl = 'url' in config;
  if (hasCommand === hasUrl) return { key: hasCommand ? 'mcp.err_entry_both' : 'mcp.err_entry' };
  if ('type' in config && typeof config.type !== 'string') return { key: 'mcp.err_entry' };
  if (hasCommand) {
    if (typeof config.command !== 'string' || !isProgram(config.command.trim())) {
      return { key: 'mcp.err_command' };
    }
    if (
      'args' in config &&
      !(Array.isArray(config.args) && config.args.every((a) => typeof a === 'string'))
    ) {
      return { key: 'mcp.err_args' };
    }
    if ('env' in config && !isTextMap(config.env)) return { key: 'mcp.err_env' };
    if ('cwd' in config && typeof config.cwd !== 'string') return { key: 'mcp.err_entry' };
    return {
      config: { ...config, command: config.command.trim(), enabled: false },
      runsCommand: true,
    };
  }
  if (typeof config.url !== 'string') return { key: 'mcp.err_url' };
  const url = config.url.trim();
  const problem = remoteAddressProblem(url);
  if (problem) return { key: problem === 'https' ? 'mcp.err_https' : 'mcp.err_url' };
  if ('headers' in config && !isTextMap(config.headers)) return { key: 'mcp.err_headers' };
  return { config: { ...config, url }, runsCommand: false };
}

// Reads the JSON tab of the add dialog. Every entry and every name is
// checked before anything is sent, so a block is either added whole or not
// at all. `taken` holds the names of the servers that exist already.
export function readPastedServers(text: string, taken: Iterable<string> = []): PastedServers {
  if (text.trim() === '') return { ok: false, error: 'shape' };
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
  const map = serverMap(parsed);
  if (!map) return { ok: false, error: 'shape' };
  const entries = Object.entries(map);
  if (entries.length === 0) return { ok: false, error: 'shape' };
  const existing = new Set(taken);
  const seen = new Set<string>();
  const servers: PastedServer[] = [];
  for (const [rawName, config] of entries) {
    const name = rawName.trim();
    const shown = name || rawName;
    const nameProblem = mcpNameProblem(name);
    if (nameProblem) return { ok: false, error: 'entry', name: shown, problem: nameProblem };
    if (seen.has(name)) {
      return { ok: false, error: 'entry', name, problem: { key: 'mcp.err_name_twice' } };
    }
    if (existing.has(name)) {
      return { ok: false, error: 'entry', name, problem: { key: 'mcp.err_name_taken' } };
    }
    seen.add(name);
    const entry = readEntry(config);
    if ('key' in entry) return { ok: false, error: 'entry', name, problem: entry };
    servers.push({ name, ...entry });
  }
  return { ok: true, servers };
}

// What the user reads before a server may run: the program, each argument,
// and the names of its environment values and headers, whose values (often
// keys and tokens) are never shown.
export interface ServerLaunch {
  command: string | null;
  args: string[];
  envNames: string[];
  url: string | null;
  headerNames: string[];
}

export function serverLaunch(config: Record<string, unknown>): ServerLaunch {
  return {
    command: typeof config.command === 'string' ? config.command : null,
    args: Array.isArray(config.args) ? config.args.map((arg) => String(arg)) : [],
    envNames: isRecord(config.env) ? Object.keys(config.env) : [],
    url: typeof config.url === 'string' ? config.url : null,
    headerNames: isRecord(config.headers) ? Object.keys(config.headers) : [],
  };
}

export const maskedValue = '••••••';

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

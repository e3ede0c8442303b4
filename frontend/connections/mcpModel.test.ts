// The pure rules of the custom MCP server views: naming from an address,
// the status chip, the summary line, the presets offered and the reading of
// a pasted server block.
import { describe, expect, it } from 'vitest';
import {
  isServerAddress,
  matchMcpPresets,
  mcpJsonExample,
  mcpNameFromUrl,
  mcpStatusChip,
  mcpSummary,
  readPastedServers,
  toolLists,
} from './mcpModel';
import type { McpServer } from './model';

const t = (key: string, options?: Record<string, unknown>) =>
  options ? `${key}${JSON.stringify(options)}` : key;

describe('mcpNameFromUrl', () => {
  it.each([
    ['https://notes.io/mcp', 'notes'],
    ['https://mcp.notes.io/mcp', 'notes'],
    ['https://api.mcp.io/mcp', 'mcp'],
    ['https://www.io', 'www'],
    ['https://localhost:8080/mcp', ''],
    ['not a url', ''],
    ['https://MCP.My_Notes.example.com/x', 'mynotes'],
    ['https://remote.data.example.org', 'example'],
  ])('%s gives %j', (url, name) => {
    expect(mcpNameFromUrl(url)).toBe(name);
  });
});

describe('isServerAddress', () => {
  it.each([
    ['https://notes.io/mcp', true],
    ['http://127.0.0.1:3000/mcp', true],
    ['https://', false],
    ['ftp://notes.io', false],
    ['https://notes.io/a b', false],
    ['notes.io/mcp', false],
    ['javascript://alert(1)', false],
  ])('%s → %s', (url, ok) => {
    expect(isServerAddress(url)).toBe(ok);
  });
});

describe('mcpStatusChip', () => {
  const on = (extra: Partial<McpServer>): McpServer => ({ name: 's', enabled: true, ...extra });
  it.each<[string, McpServer, string, string]>([
    [
      'off whatever its status',
      { name: 's', enabled: false, status: 'connected' },
      'mcp.status_off',
      'neutral',
    ],
    ['signing in', on({ status: 'authorizing', auth: 'oauth' }), 'mcp.status_signing_in', 'warn'],
    ['testing', on({ status: 'authorizing' }), 'mcp.status_testing', 'warn'],
    ['connected', on({ status: 'connected', auth_hint: true }), 'connector.ready', 'ok'],
    ['auth hint', on({ status: 'error', auth_hint: 1 }), 'mcp.status_needs_sign_in', 'warn'],
    ['needs auth', on({ status: 'needs_auth' }), 'mcp.status_needs_sign_in', 'warn'],
    ['error', on({ status: 'error', last_test_at: 5 }), 'mcp.status_error', 'danger'],
    ['tested once', on({ status: 'stopped', last_test_at: 5 }), 'connector.ready', 'ok'],
    ['never tested', on({ status: 'stopped' }), 'mcp.status_not_tested', 'neutral'],
  ])('%s', (_, server, key, tone) => {
    expect(mcpStatusChip(server)).toEqual({ mark: '● ', key, tone });
  });
});

describe('mcpSummary', () => {
  const now = 1_000_000_000_000;
  it.each<[McpServer, string]>([
    [
      {
        name: 's',
        transport: 'http',
        status: 'connected',
        tool_count: 3,
        config: { url: 'https://a.io:8443/mcp' },
      },
      'http · mcp.tool_count{"count":3}',
    ],
    [
      { name: 's', transport: 'http', status: 'error', config: { url: 'https://a.io:8443/mcp' } },
      'http · a.io:8443',
    ],
    [{ name: 's', transport: 'http', config: { url: '::bad' } }, 'http'],
    [
      { name: 's', transport: 'stdio', config: { command: 'npx' }, last_test_at: now / 1000 - 120 },
      'stdio · mcp.tested_rel{"rel":"provider.minutes_ago{\\"count\\":2}"}',
    ],
    [{ name: 's' }, ''],
  ])('%j', (server, line) => {
    expect(mcpSummary(server, t, now)).toBe(line);
  });
});

describe('matchMcpPresets', () => {
  it('offers a preset until a server of its name exists, whatever the search shows', () => {
    expect(matchMcpPresets([], '').map((p) => p.name)).toEqual(['granola']);
    expect(matchMcpPresets([], '  GRAN ').map((p) => p.name)).toEqual(['granola']);
    expect(matchMcpPresets([], 'slack')).toEqual([]);
    expect(matchMcpPresets([{ name: 'granola' }], 'gran')).toEqual([]);
  });
});

describe('readPastedServers', () => {
  const noSlash = (name: string) => (name.includes('/') ? `bad ${name}` : null);
  it.each<[string, unknown]>([
    [mcpJsonExample, { ok: true, names: ['filesystem'] }],
    [
      JSON.stringify({ mcpServers: { a: { url: 'https://a.io' }, b: { command: 'x' } } }),
      { ok: true, names: ['a', 'b'] },
    ],
    [JSON.stringify({ command: 'npx', args: [] }), { ok: false, error: 'shape' }],
    [JSON.stringify({ url: 'https://a.io' }), { ok: false, error: 'shape' }],
    [JSON.stringify({}), { ok: false, error: 'shape' }],
    [JSON.stringify([1]), { ok: false, error: 'shape' }],
    [JSON.stringify({ mcpServers: 'x' }), { ok: false, error: 'shape' }],
    [JSON.stringify({ a: 'npx -y thing' }), { ok: false, error: 'shape' }],
    [JSON.stringify({ 'a/b': { command: 'x' } }), { ok: false, error: 'name' }],
    ['{ nope', { ok: false, error: 'invalid_json' }],
    [JSON.stringify({ a: { command: '' } }), { ok: false, error: 'shape' }],
    [
      JSON.stringify({ a: { command: 'npx', args: '-y x; rm -rf ~' } }),
      { ok: false, error: 'shape' },
    ],
    [JSON.stringify({ a: { command: 'npx', args: ['-y', 3] } }), { ok: false, error: 'shape' }],
    [JSON.stringify({ a: { url: 'file:///etc/passwd' } }), { ok: false, error: 'url' }],
  ])('%s', (text, expected) => {
    const read = readPastedServers(text, noSlash);
    if (read.ok) expect({ ok: true, names: read.entries.map(([name]) => name) }).toEqual(expected);
    else expect({ ok: false, error: read.error }).toEqual(expected);
  });

  it('starts with the example of a local command server', () => {
    expect(JSON.parse(mcpJsonExample)).toEqual({
      filesystem: {
        command: 'npx',
        args: ['-y', '@modelcontextprotocol/server-filesystem', '/path/to/dir'],
        enabled: true,
      },
    });
    expect(mcpJsonExample.split('\n')[1]).toBe('  "filesystem": {');
  });
});

describe('toolLists', () => {
  it('reads the include list only when it is a list, and an empty exclude list otherwise', () => {
    expect(toolLists({ name: 's' })).toEqual({ include: null, exclude: [] });
    expect(
      toolLists({ name: 's', config: { include_tools: ['a', 3, 'b'], exclude_tools: 'c' } }),
    ).toEqual({ include: ['a', 'b'], exclude: [] });
  });
});

// The custom MCP server views against a fetch double of the local server:
// adding servers by address, by pasted JSON and from a preset, a server's
// page with its test, and the tool selection with its trust rules.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { ConnectorSettings } from './ConnectorSettings';
import { McpServerDetail } from './McpServers';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import type { McpServer } from './model';

let answers: Answers;
let server: ReturnType<typeof installServer>;
let servers: McpServer[];

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  servers = [];
  answers = {
    'GET /v1/connectors': { body: { connectors: [] } },
    'GET /v1/mcp': () => ({ body: { servers } }),
    'GET /v1/cloud/status': { body: { signed_in: false } },
    'GET /v1/connectors/slack/status': { body: { signed_in: true } },
    'POST /v1/mcp': (request) => {
      const body = request.body as { name: string; config: Record<string, unknown> };
      servers = [
        ...servers,
        { name: body.name, enabled: true, status: 'stopped', config: body.config },
      ];
      return { body: { ok: true } };
    },
  };
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

async function openAddDialog() {
  render(<ConnectorSettings />);
  fireEvent.click(await screen.findByRole('button', { name: '+ Add custom MCP server' }));
  return screen.getByRole('dialog', { name: 'Add custom MCP server' });
}

describe('add dialog', () => {
  it('names the server from its address, refuses bad input and opens the new server after its test starts', async () => {
    const dialog = await openAddDialog();
    const name = within(dialog).getByPlaceholderText('Name (shown in the connectors list)');
    const url = within(dialog).getByPlaceholderText('https://example.com/mcp');
    fireEvent.change(url, { target: { value: 'nonsense' } });
    expect((name as HTMLInputElement).value).toBe('');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add & test' }));
    expect(within(dialog).getByRole('alert').textContent).toBe('Give the server a name.');
    fireEvent.change(url, { target: { value: 'https://mcp.notes.io/mcp now' } });
    expect((name as HTMLInputElement).value).toBe('notes');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add & test' }));
    expect(within(dialog).getByRole('alert').textContent).toBe(
      "Enter the server's full URL (https://…).",
    );
    fireEvent.change(name, { target: { value: 'a/b' } });
    fireEvent.change(url, { target: { value: 'https://mcp.notes.io/mcp' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add & test' }));
    expect(within(dialog).getByRole('alert').textContent).toContain('nor hold “/”');
    fireEvent.change(name, { target: { value: 'notes' } });
    fireEvent.change(url, { target: { value: 'http://notes.example.com/mcp' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add & test' }));
    expect(within(dialog).getByRole('alert').textContent).toContain('needs an https:// address');
    expect(server.sent('POST /v1/mcp')).toHaveLength(0);
    fireEvent.change(name, { target: { value: ' My notes ' } });
    fireEvent.change(url, { target: { value: 'https://other.io/mcp' } });
    expect((name as HTMLInputElement).value).toBe(' My notes ');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add & test' }));
    expect(await screen.findByRole('heading', { name: 'My notes' })).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(server.sent('POST /v1/mcp')[0].body).toEqual({
      name: 'My notes',
      config: { type: 'http', url: 'https://other.io/mcp' },
    });
    expect(server.sent('POST /v1/mcp/My%20notes/connect')).toHaveLength(1);
  });

  it('keeps the dialog open with the reason when the server refuses the add', async () => {
    answers['POST /v1/mcp'] = { body: { ok: false, error: 'A server of that name exists.' } };
    const dialog = await openAddDialog();
    fireEvent.change(within(dialog).getByPlaceholderText('https://example.com/mcp'), {
      target: { value: 'https://notes.io/mcp' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add & test' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe(
      'A server of that name exists.',
    );
    expect(server.sent('POST /v1/mcp/notes/connect')).toHaveLength(0);
  });

  it.each([
    ['', 'Expected an object that maps a name'],
    ['{ "a": ', 'Invalid JSON: '],
    [JSON.stringify({ a: { command: 'rm -rf ~ && echo' } }), '“a”: “command” must be one program'],
    [
      JSON.stringify({ a: { url: 'http://notes.example.com/mcp' } }),
      '“a”: A remote server needs an https://',
    ],
    [
      JSON.stringify({ mcpServers: { ok: { command: 'npx' }, bad: { args: [] } } }),
      '“bad”: Give it a “command”',
    ],
  ])('refuses the pasted text %j and sends nothing', async (text, message) => {
    const dialog = await openAddDialog();
    fireEvent.click(within(dialog).getByRole('tab', { name: 'JSON' }));
    const box = within(dialog).getByRole('textbox') as HTMLTextAreaElement;
    // The tab opens empty: the example is only a placeholder.
    expect(box.value).toBe('');
    expect(JSON.parse(box.placeholder).filesystem.command).toBe('npx');
    fireEvent.change(box, { target: { value: text } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect(within(dialog).getByRole('alert').textContent).toContain(message);
    expect(server.sent('POST /v1/mcp')).toHaveLength(0);
  });

  it('stores pasted command servers switched off, shows what they run, and turns them on only when confirmed', async () => {
    const dialog = await openAddDialog();
    fireEvent.click(within(dialog).getByRole('tab', { name: 'JSON' }));
    const block = {
      mcpServers: {
        ' fs ': {
          command: 'npx',
          args: ['-y', '@modelcontextprotocol/server-filesystem', '/tmp/a b'],
          env: { API_KEY: 'sk-very-secret' },
        },
        web: { url: 'https://w.io' },
      },
    };
    fireEvent.change(within(dialog).getByRole('textbox'), {
      target: { value: JSON.stringify(block) },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    const review = await within(dialog).findByTestId('mcp-review');
    expect(server.sent('POST /v1/mcp').map((r) => r.body)).toEqual([
      {
        name: 'fs',
        config: { ...block.mcpServers[' fs '], enabled: false },
      },
      { name: 'web', config: block.mcpServers.web },
    ]);
    const fs = within(review).getByTestId('mcp-launch');
    expect(within(fs).getByText('npx')).toBeTruthy();
    expect(
      within(fs)
        .getAllByRole('listitem')
        .map((li) => li.textContent),
    ).toEqual(['-y', '@modelcontextprotocol/server-filesystem', '/tmp/a b']);
    expect(fs.textContent).toContain('API_KEY=••••••');
    expect(review.textContent).not.toContain('sk-very-secret');
    expect(review.querySelector('[data-mcp-review="web"]')).toBeNull();
    expect(server.requests.some((r) => r.url.endsWith('/connect'))).toBe(false);
    fireEvent.click(within(review).getByRole('button', { name: 'Allow to run' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(server.sent('PATCH /v1/mcp/fs').map((r) => r.body)).toEqual([{ enabled: true }]);
    expect(screen.queryByRole('heading', { name: 'fs' })).toBeNull();
  });

  it('keeps a reviewed command server off when the user does not confirm it', async () => {
    const dialog = await openAddDialog();
    fireEvent.click(within(dialog).getByRole('tab', { name: 'JSON' }));
    fireEvent.change(within(dialog).getByRole('textbox'), {
      target: { value: JSON.stringify({ git: { command: 'uvx', args: ['mcp-server-git'] } }) },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    fireEvent.click(await within(dialog).findByRole('button', { name: 'Keep switched off' }));
    expect(await screen.findByRole('heading', { name: 'git' })).toBeTruthy();
    expect(server.sent('PATCH /v1/mcp/git')).toHaveLength(0);
    expect(servers[0].config).toMatchObject({ command: 'uvx', enabled: false });
  });

  it('takes back the first half of a block when the server refuses the second, so a retry succeeds', async () => {
    let refuseSecond = true;
    answers['POST /v1/mcp'] = (request) => {
      const body = request.body as { name: string; config: Record<string, unknown> };
      if (body.name === 'two' && refuseSecond) {
        return { status: 409, body: { ok: false, error: 'A server of that name exists.' } };
      }
      servers = [...servers, { name: body.name, enabled: false, config: body.config }];
      return { body: { ok: true } };
    };
    answers['DELETE /v1/mcp/one'] = () => {
      servers = servers.filter((s) => s.name !== 'one');
      return { body: { ok: true } };
    };
    const dialog = await openAddDialog();
    fireEvent.click(within(dialog).getByRole('tab', { name: 'JSON' }));
    const block = { one: { url: 'https://one.io/mcp' }, two: { url: 'https://two.io/mcp' } };
    fireEvent.change(within(dialog).getByRole('textbox'), {
      target: { value: JSON.stringify(block) },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect((await within(dialog).findByRole('alert')).textContent).toBe(
      'Nothing was added — “two” was refused: A server of that name exists.',
    );
    expect(server.sent('DELETE /v1/mcp/one')).toHaveLength(1);
    expect(servers).toEqual([]);
    refuseSecond = false;
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(servers.map((s) => s.name)).toEqual(['one', 'two']);
  });

  it('closes on Escape and on the backdrop', async () => {
    await openAddDialog();
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '+ Add custom MCP server' }));
    fireEvent.click(screen.getByTestId('conn-backdrop'));
    expect(screen.queryByRole('dialog')).toBeNull();
    // With something pasted, a click beside the dialog keeps it.
    fireEvent.click(screen.getByRole('button', { name: '+ Add custom MCP server' }));
    const dialog = screen.getByRole('dialog');
    fireEvent.click(within(dialog).getByRole('tab', { name: 'JSON' }));
    fireEvent.change(within(dialog).getByRole('textbox'), { target: { value: '{"a": {' } });
    fireEvent.click(screen.getByTestId('conn-backdrop'));
    expect(
      (within(screen.getByRole('dialog')).getByRole('textbox') as HTMLTextAreaElement).value,
    ).toBe('{"a": {');
  });
});

describe('catalogue group and presets', () => {
  it('lists the servers with summary and badge, and hides the preset once a server of its name exists', async () => {
    servers = [
      { name: 'granola', enabled: true, status: 'connected', transport: 'http', tool_count: 4 },
      { name: 'files', enabled: false, status: 'connected', transport: 'stdio' },
    ];
    render(<ConnectorSettings />);
    expect(await screen.findByText('Custom · MCP · 2')).toBeTruthy();
    expect(screen.getByText('http · 4 tools')).toBeTruthy();
    expect(screen.getByText('● Off')).toBeTruthy();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'files' } });
    expect(screen.queryByText('Granola')).toBeNull();
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'gran' } });
    expect(screen.queryByText('Meeting notes', { exact: false })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show mcp.json' }));
    await waitFor(() => expect(server.sent('POST /v1/mcp/config/reveal')).toHaveLength(1));
  });

  it('connects a preset: adds it, starts its sign-in and opens its page', async () => {
    render(<ConnectorSettings />);
    const row = (await screen.findByText('Granola')).closest('.conn-row') as HTMLElement;
    expect(within(row).getByText(/Meeting notes & transcripts/)).toBeTruthy();
    fireEvent.click(within(row).getByRole('button', { name: 'Connect' }));
    expect(await screen.findByRole('heading', { name: 'granola' })).toBeTruthy();
    expect(server.sent('POST /v1/mcp')[0].body).toEqual({
      name: 'granola',
      config: { type: 'http', url: 'https://mcp.granola.ai/mcp', auth: 'oauth' },
    });
    expect(server.sent('POST /v1/mcp/granola/connect')).toHaveLength(1);
  });
});

function renderDetail(record: McpServer) {
  const onChanged = vi.fn();
  const onGone = vi.fn();
  const view = render(<McpServerDetail server={record} onChanged={onChanged} onGone={onGone} />);
  const update = (next: McpServer) =>
    view.rerender(<McpServerDetail server={next} onChanged={onChanged} onGone={onGone} />);
  return { onChanged, onGone, update };
}

describe('server page', () => {
  it('switches a server that hints at a sign-in to OAuth before connecting', async () => {
    const { onChanged } = renderDetail({
      name: 'n',
      enabled: true,
      status: 'error',
      auth_hint: true,
    });
    expect(screen.getByText('● Needs sign-in')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in' }));
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(server.sent('PATCH /v1/mcp/n')[0].body).toEqual({ auth: 'oauth' });
    expect(server.sent('POST /v1/mcp/n/connect')).toHaveLength(1);
  });

  it('runs a test: busy until the record changes, then the success line for six seconds', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const record: McpServer = { name: 'n', enabled: true, status: 'stopped', last_error: 'boom' };
    const { onChanged, update } = renderDetail(record);
    expect(screen.getByText('boom')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    expect(screen.getByRole('button', { name: 'Testing…' })).toBeTruthy();
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    await act(() => vi.advanceTimersByTimeAsync(600));
    expect(onChanged).toHaveBeenCalledTimes(2);
    // A second click while busy sends nothing.
    fireEvent.click(screen.getByRole('button', { name: 'Testing…' }));
    expect(server.sent('POST /v1/mcp/n/connect')).toHaveLength(1);
    const tested = Date.now() / 1000;
    update({
      ...record,
      status: 'connected',
      last_error: undefined,
      last_test_at: tested,
      tool_count: 1,
    });
    expect(screen.getByText('✓ server responded · 1 tool · just now')).toBeTruthy();
    expect(screen.queryByText('boom')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(6000));
    expect(screen.queryByText(/server responded/)).toBeNull();
    expect(screen.getByRole('button', { name: 'Test' })).toBeTruthy();
  });

  it('gives up a test that changes nothing after twenty seconds', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    renderDetail({ name: 'n', enabled: true, status: 'stopped' });
    fireEvent.click(screen.getByRole('button', { name: 'Test' }));
    await act(() => vi.advanceTimersByTimeAsync(19000));
    expect(screen.getByRole('button', { name: 'Testing…' })).toBeTruthy();
    await act(() => vi.advanceTimersByTimeAsync(1000));
    expect(screen.getByRole('button', { name: 'Test' })).toBeTruthy();
  });

  it('turns the server off, signs out and removes it', async () => {
    const { onChanged, onGone } = renderDetail({
      name: 'n',
      enabled: true,
      status: 'connected',
      auth: 'oauth',
    });
    fireEvent.click(screen.getByRole('switch', { name: 'Enable this server' }));
    fireEvent.click(screen.getByRole('button', { name: 'Sign out' }));
    fireEvent.click(screen.getByRole('button', { name: 'Remove server' }));
    await waitFor(() => expect(onGone).toHaveBeenCalled());
    expect(server.sent('PATCH /v1/mcp/n')[0].body).toEqual({ enabled: false });
    expect(server.sent('POST /v1/mcp/n/signout')).toHaveLength(1);
    expect(server.sent('DELETE /v1/mcp/n')).toHaveLength(1);
    expect(onChanged).toHaveBeenCalledTimes(3);
  });
});

describe('tools and trust', () => {
  const tools = [
    { name: 'read', description: 'Reads a note' },
    { name: 'write', description: 'Writes a note' },
    { name: 'extra', description: 'Added later' },
  ];

  it('offers to keep the tools of a server without a selection as soon as they load', async () => {
    answers['GET /v1/mcp/n/tools'] = { body: { ok: true, tools } };
    renderDetail({ name: 'n', enabled: true, status: 'connected' });
    fireEvent.click(await screen.findByRole('checkbox', { name: 'write' }));
    expect(server.sent('PATCH /v1/mcp/n')).toHaveLength(0);
    fireEvent.click(screen.getByRole('button', { name: 'Keep these tools' }));
    await waitFor(() => expect(server.sent('PATCH /v1/mcp/n')).toHaveLength(1));
    expect(server.sent('PATCH /v1/mcp/n')[0].body).toEqual({
      include_tools: ['read', 'extra'],
      exclude_tools: ['write'],
    });
  });

  it('shows the load error and retries through show', async () => {
    answers['GET /v1/mcp/n/tools'] = { body: { ok: false } };
    renderDetail({ name: 'n', enabled: true, status: 'connected' });
    expect(await screen.findByText('failed to connect')).toBeTruthy();
    answers['GET /v1/mcp/n/tools'] = { body: { ok: true, tools: [] } };
    fireEvent.click(screen.getByRole('button', { name: 'show' }));
    expect(await screen.findByText('No tools.')).toBeTruthy();
    expect(server.sent('GET /v1/mcp/n/tools')).toHaveLength(2);
  });

  it('saves each tick at once with a selection, marks new and trusted tools, and revokes a rule', async () => {
    answers['GET /v1/mcp/n/tools'] = { body: { ok: true, tools } };
    let trusted = ['write', 'read'];
    answers['GET /v1/mcp/n/trust'] = () => ({ body: { ok: true, tools: trusted } });
    answers['DELETE /v1/mcp/n/trust/write'] = () => {
      trusted = ['read'];
      return { body: { ok: true } };
    };
    renderDetail({
      name: 'n',
      enabled: true,
      status: 'connected',
      config: { include_tools: ['read'], exclude_tools: ['write'] },
    });
    const summary = (await screen.findByText('› Tools')).closest('summary') as HTMLElement;
    expect(summary.textContent).toContain('1 of 3 enabled · 2 always allowed');
    const extra = screen
      .getByRole('checkbox', { name: 'extra' })
      .closest('.conn-row') as HTMLElement;
    expect(within(extra).getByText('new')).toBeTruthy();
    const write = screen
      .getByRole('checkbox', { name: 'write' })
      .closest('.conn-row') as HTMLElement;
    const marker = within(write).getByText('always allowed');
    expect(marker.className).toContain('conn-dim');
    expect(marker.title).toMatch(/^Idle/);
    fireEvent.click(screen.getByRole('checkbox', { name: 'read' }));
    await waitFor(() => expect(server.sent('PATCH /v1/mcp/n')).toHaveLength(1));
    expect(server.sent('PATCH /v1/mcp/n')[0].body).toEqual({
      include_tools: [],
      exclude_tools: ['write', 'read'],
    });
    fireEvent.click(screen.getByRole('checkbox', { name: 'write' }));
    await waitFor(() => expect(server.sent('PATCH /v1/mcp/n')).toHaveLength(2));
    expect(server.sent('PATCH /v1/mcp/n')[1].body).toEqual({
      include_tools: ['write'],
      exclude_tools: [],
    });
    fireEvent.click(within(write).getByRole('button', { name: 'Revoke' }));
    await waitFor(() => expect(within(write).queryByText('always allowed')).toBeNull());
    expect((screen.getByRole('checkbox', { name: 'write' }) as HTMLInputElement).checked).toBe(
      true,
    );
  });

  it.each([
    ['..', 'cannot be revoked here'],
    ['.', 'cannot be revoked here'],
    ['a/b', 'cannot be revoked here'],
  ])('refuses to revoke the rule of the tool %j with a clear text', async (tool, words) => {
    answers['GET /v1/mcp/n/tools'] = {
      body: { ok: true, tools: [{ name: tool, description: '' }] },
    };
    answers['GET /v1/mcp/n/trust'] = { body: { ok: true, tools: [tool] } };
    renderDetail({ name: 'n', enabled: true, status: 'connected' });
    const row = await waitFor(() => {
      const found = document.querySelector(`[data-tool="${CSS.escape(tool)}"]`) as HTMLElement;
      expect(within(found).getByText('always allowed')).toBeTruthy();
      return found;
    });
    fireEvent.click(within(row).getByRole('button', { name: 'Revoke' }));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain(`“${tool}” ${words}`);
    expect(server.requests.some((r) => r.method === 'DELETE')).toBe(false);
  });

  it('shows a revoke the server refuses, and the rule stays', async () => {
    answers['GET /v1/mcp/n/tools'] = { body: { ok: true, tools } };
    answers['GET /v1/mcp/n/trust'] = { body: { ok: true, tools: ['write'] } };
    answers['DELETE /v1/mcp/n/trust/write'] = {
      status: 500,
      body: { detail: 'trust store locked' },
    };
    renderDetail({ name: 'n', enabled: true, status: 'connected' });
    const row = await waitFor(() => {
      const found = document.querySelector('[data-tool="write"]') as HTMLElement;
      expect(within(found).getByText('always allowed')).toBeTruthy();
      return found;
    });
    fireEvent.click(within(row).getByRole('button', { name: 'Revoke' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Could not revoke “write”: trust store locked — the rule still applies.',
    );
    expect(within(row).getByText('always allowed')).toBeTruthy();
  });

  it('converts a server that never asks to per-tool trust', async () => {
    let legacy = true;
    answers['GET /v1/mcp/n/trust'] = () => ({
      body: { ok: true, tools: [], legacy_dont_ask: legacy },
    });
    answers['POST /v1/mcp/n/trust/convert'] = () => {
      legacy = false;
      return { body: { ok: true } };
    };
    const { onChanged } = renderDetail({ name: 'n', enabled: true, status: 'stopped' });
    fireEvent.click(await screen.findByRole('button', { name: 'Convert to per-tool trust' }));
    await waitFor(() => expect(screen.queryByText('This server never asks')).toBeNull());
    expect(onChanged).toHaveBeenCalled();
  });
});

import { beforeEach, describe, expect, it, vi } from 'vitest';
import { configure, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { type RecordedRequest } from '../shell/api/fetchDouble.testing';
import { answeringServerForEachTest, type StandinAnswer as Answer } from '../tests/standinFixture';
import { PersonaDetail } from './PersonaDetail';
import type { Persona } from './personaModel';

let created: string[];
let revoked: string[];

// Waits are hang guards, long enough for a busy machine running every suite.
configure({ asyncUtilTimeout: 5000 });

const server = answeringServerForEachTest({ restoreMocks: true });

beforeEach(() => {
  created = [];
  revoked = [];
  let n = 0;
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => {
    n += 1;
    created.push(`blob:shot-${n}`);
    return `blob:shot-${n}`;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((address) => {
    revoked.push(address);
  });
});

const base: Persona = {
  id: 'writer',
  name: 'Writer',
  tagline: 'Writes things',
  description: 'Drafts **memos**.',
  enabled: true,
  surfaced: true,
  builtin: false,
  media: [],
  recommends: [
    { kind: 'connector', ref: 'gmail', tier: 'core', reason: 'Reads mail', connected: true },
    { kind: 'connector', ref: 'notion', tier: 'core', reason: 'Pages', connected: false },
    { kind: 'mcp', ref: 'files', tier: 'optional', reason: '', connected: false },
  ],
  default_connections: [
    { connector: 'gmail', enabled: true, connected: true },
    { connector: 'notion', enabled: false, connected: false },
    { connector: 'slack', enabled: false, connected: true },
  ],
  tools: ['read_file', 'write_file'],
  recommended_models: ['tavrel:auto', 'tavrel:swift'],
  default_permission_mode: 'ask',
  requires_folder: true,
};

// The first bytes of a PNG: screenshots are shown only when they are pictures.
const pngBytes = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);

function serve(
  persona: Persona | null,
  extra?: (r: RecordedRequest, path: string) => Answer | undefined,
) {
  server.answer = (request, path) => {
    const more = extra?.(request, path);
    if (more) return more;
    if (path.includes('/media/')) return { bytes: pngBytes };
    if (path.endsWith('/v1/connectors'))
      return { body: { connectors: [{ name: 'gmail', title: 'Gmail Mail', connected: true }] } };
    if (path.endsWith(`/v1/personas/${persona?.id ?? 'writer'}`) && request.method === 'GET')
      return persona ? { body: persona } : { status: 404, body: { detail: 'No such persona.' } };
    return undefined;
  };
}

describe('PersonaDetail', () => {
  it('shows the header, about, connectors, tools and facts', async () => {
    serve(base);
    const back = vi.fn();
    render(<PersonaDetail personaId="writer" machine={null} onBack={back} />);
    expect(screen.getByText('Loading…')).toBeTruthy();
    expect(await screen.findByRole('heading', { name: 'Writer Fernwick' })).toBeTruthy();
    expect(screen.getByText('Writes things')).toBeTruthy();
    expect(screen.getByText('Enabled')).toBeTruthy();
    expect(screen.getByRole('switch', { name: 'Enable this fernwick' })).toBeTruthy();
    // The Markdown renderer is a chunk of its own; the wait is a hang guard
    // long enough for a busy machine.
    expect(await screen.findByText('memos', {}, { timeout: 10000 })).toBeTruthy();

    const rows = [...document.querySelectorAll('.persona-conn-row')] as HTMLElement[];
    expect(rows.map((r) => r.dataset.row)).toEqual([
      'connector:gmail',
      'connector:notion',
      'mcp:files',
      'connector:slack',
    ]);
    const [gmail, notion, files, slack] = rows;
    await waitFor(() => expect(gmail.textContent).toContain('Gmail Mail'), { timeout: 10000 });
    expect(gmail.textContent).toContain('core');
    expect(gmail.textContent).toContain('● Ready');
    expect(within(gmail).getByRole('switch').getAttribute('title')).toBe(
      'On by default for new sessions',
    );
    // Not connected: the switch is there but cannot be used.
    const notionSwitch = within(notion).getByRole('switch') as HTMLButtonElement;
    expect(notionSwitch.disabled).toBe(true);
    expect(notionSwitch.title).toBe('Connect this first');
    expect(within(notion).getByRole('button', { name: 'Connect' }).className).toContain(
      'btn-primary',
    );
    expect(files.textContent).toContain('MCP');
    expect(within(files).getByRole('button', { name: 'Add' }).className).toContain('btn-outline');
    expect(within(files).queryByRole('switch')).toBeNull();
    expect(files.textContent).toContain('—');
    // A default connection nobody recommends: optional, capitalised, without a reason.
    expect(slack.querySelector('.persona-conn-title')!.textContent).toBe('Slack');
    expect(slack.querySelector('.persona-conn-reason')).toBeNull();

    await userEvent.click(screen.getByRole('button', { name: /Tool calls/ }));
    expect(screen.getByText('read_file · write_file')).toBeTruthy();
    const facts = document.querySelector('.persona-facts')!.textContent;
    expect(facts).toContain('Models · tavrel:auto, tavrel:swift');
    expect(facts).toContain('Default mode · ask');
    expect(facts).toContain('Workspace · picked folder');

    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(back).toHaveBeenCalled();
  });

  it('shows only the error and the top bar when the fernwick cannot be loaded', async () => {
    serve(null);
    render(<PersonaDetail personaId="writer" machine={null} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Could not load this fernwick.');
    expect(screen.queryByRole('button', { name: 'Back' })).toBeNull();
    expect(screen.getByText('Fernwick')).toBeTruthy();
  });

  it('loads from another machine, without export', async () => {
    serve({ ...base, media: [] });
    render(<PersonaDetail personaId="writer" machine={{ id: 'm1', name: 'studio' }} />);
    expect(screen.getByText('Loading from ⌂ studio…')).toBeTruthy();
    await screen.findByRole('heading', { name: 'Writer Fernwick' });
    expect(server.sent('GET', '/v1/machines/m1/p/v1/personas/writer')).toHaveLength(1);
    expect(server.sent('GET', '/v1/machines/m1/p/v1/connectors')).toHaveLength(1);
    expect(screen.queryByRole('button', { name: 'Export…' })).toBeNull();
    expect(screen.getByRole('button', { name: 'Delete…' })).toBeTruthy();
  });

  it('steps through the screenshots that load, wrapping around, and releases them on leaving', async () => {
    serve({ ...base, description: '', media: ['a.png', 'broken.png', 'c.png'] }, (_r, path) =>
      path.endsWith('/media/broken.png') ? { status: 404, text: 'no' } : undefined,
    );
    const view = render(<PersonaDetail personaId="writer" machine={null} />);
    const shot = (await screen.findByRole('img', {
      name: 'Writer screenshot 1',
    })) as HTMLImageElement;
    expect(shot.src).toBe('blob:shot-1');
    const dots = screen.getAllByRole('button', { name: /^Screenshot \d$/ });
    expect(dots).toHaveLength(2);
    await userEvent.click(screen.getByRole('button', { name: 'Next screenshot' }));
    expect(screen.getByRole('img', { name: 'Writer screenshot 2' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Next screenshot' }));
    expect(screen.getByRole('img', { name: 'Writer screenshot 1' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Previous screenshot' }));
    expect(screen.getByRole('img', { name: 'Writer screenshot 2' })).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Screenshot 1' }));
    expect(screen.getByRole('button', { name: 'Screenshot 1' }).className).toContain('current');
    view.unmount();
    expect(revoked.sort()).toEqual([...created].sort());
  });

  it('has no arrows or dots for one screenshot, and no About without description or shots', async () => {
    serve({ ...base, description: '', media: ['a.png'] });
    const view = render(<PersonaDetail personaId="writer" machine={null} />);
    await screen.findByRole('img', { name: 'Writer screenshot 1' });
    expect(screen.queryByRole('button', { name: 'Next screenshot' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Screenshot 1' })).toBeNull();
    view.unmount();
    serve({ ...base, description: '', media: ['gone.png'] }, (_r, path) =>
      path.includes('/media/') ? { status: 500, text: 'x' } : undefined,
    );
    render(<PersonaDetail personaId="writer" machine={null} />);
    await screen.findByRole('heading', { name: 'Writer Fernwick' });
    await waitFor(() =>
      expect(server.sent('GET', '/v1/personas/writer/media/gone.png')).toHaveLength(1),
    );
    expect(screen.queryByText('About')).toBeNull();
  });

  it('switches the fernwick and shows the server’s state after a refusal', async () => {
    let enabled = true;
    serve(base, (request, path) => {
      if (path === '/v1/personas/writer/enable') return { body: { ok: false } };
      if (path === '/v1/personas/writer' && request.method === 'GET')
        return { body: { ...base, enabled } };
      return undefined;
    });
    render(<PersonaDetail personaId="writer" machine={null} />);
    const toggle = await screen.findByRole('switch', { name: 'Enable this fernwick' });
    enabled = true;
    await userEvent.click(toggle);
    await waitFor(() => expect(server.sent('GET', '/v1/personas/writer')).toHaveLength(2));
    expect(server.sent('POST', '/v1/personas/writer/enable')[0].body).toEqual({ enabled: false });
    await waitFor(() => expect(toggle.getAttribute('aria-checked')).toBe('true'));
  });

  it('changes a default connection from the answer, or reads the fernwick again', async () => {
    let withList = true;
    serve(base, (_r, path) =>
      path === '/v1/personas/writer/connections'
        ? {
            body: withList
              ? {
                  default_connections: [
                    { connector: 'gmail', enabled: false, connected: true },
                    { connector: 'slack', enabled: false, connected: true },
                  ],
                }
              : {},
          }
        : undefined,
    );
    render(<PersonaDetail personaId="writer" machine={null} />);
    await screen.findByRole('heading', { name: 'Writer Fernwick' });
    const gmail = document.querySelector('[data-row="connector:gmail"]') as HTMLElement;
    await userEvent.click(within(gmail).getByRole('switch'));
    expect(server.sent('POST', '/v1/personas/writer/connections')[0].body).toEqual({
      connector: 'gmail',
      enabled: false,
    });
    await waitFor(() =>
      expect(within(gmail).getByRole('switch').getAttribute('aria-checked')).toBe('false'),
    );
    // The notion default is gone from the answer's list, so its switch is too.
    const notion = document.querySelector('[data-row="connector:notion"]') as HTMLElement;
    expect(within(notion).queryByRole('switch')).toBeNull();
    withList = false;
    const slack = document.querySelector('[data-row="connector:slack"]') as HTMLElement;
    await userEvent.click(within(slack).getByRole('switch'));
    await waitFor(() => expect(server.sent('GET', '/v1/personas/writer')).toHaveLength(2));
  });

  it.each([
    ['a disabled fernwick', { enabled: false }, true, 'Make default', true],
    ['the default fernwick', { default: true }, false, 'Default for new sessions', true],
    ['an enabled fernwick', {}, false, 'Make default', false],
  ])('actions of %s', async (_name, change, pickerDisabled, label, defaultDisabled) => {
    serve({ ...base, ...change });
    render(<PersonaDetail personaId="writer" machine={null} />);
    const picker = (await screen.findByRole('checkbox', {
      name: 'Show in picker',
    })) as HTMLInputElement;
    expect(picker.disabled).toBe(pickerDisabled);
    expect((screen.getByRole('button', { name: label }) as HTMLButtonElement).disabled).toBe(
      defaultDisabled,
    );
  });

  it('shows in the picker and makes the default, reading the fernwick back each time', async () => {
    serve(base);
    render(<PersonaDetail personaId="writer" machine={null} />);
    await userEvent.click(await screen.findByRole('checkbox', { name: 'Show in picker' }));
    await waitFor(() => expect(server.sent('GET', '/v1/personas/writer')).toHaveLength(2));
    await userEvent.click(screen.getByRole('button', { name: 'Make default' }));
    await waitFor(() => expect(server.sent('GET', '/v1/personas/writer')).toHaveLength(3));
    expect(server.sent('POST', '/v1/personas/writer').map((r) => r.body)).toEqual([
      { surfaced: false },
      { default: true },
    ]);
  });

  it('has neither export nor delete for a built-in fernwick', async () => {
    serve({ ...base, builtin: true });
    render(<PersonaDetail personaId="writer" machine={null} />);
    await screen.findByRole('heading', { name: 'Writer Fernwick' });
    expect(screen.queryByRole('button', { name: 'Export…' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Delete…' })).toBeNull();
  });

  it('exports to a picked folder of this computer and sends nothing without one', async () => {
    let picked: string | null = null;
    serve(base, (_r, path) => {
      if (path === '/v1/workspaces/pick')
        return { body: picked ? { ok: true, path: picked } : { ok: false } };
      if (path === '/v1/personas/writer/export')
        return { body: { ok: true, path: '/home/me/out/writer.zip' } };
      return undefined;
    });
    render(<PersonaDetail personaId="writer" machine={null} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Export…' }));
    await waitFor(() => expect(server.sent('POST', '/v1/workspaces/pick')).toHaveLength(1));
    expect(server.sent('POST', '/v1/personas/writer/export')).toHaveLength(0);
    picked = '/home/me/out';
    await userEvent.click(screen.getByRole('button', { name: 'Export…' }));
    expect((await screen.findByRole('status')).textContent).toBe(
      'Exported to /home/me/out/writer.zip',
    );
    expect(server.sent('POST', '/v1/personas/writer/export')[0].body).toEqual({
      dir: '/home/me/out',
    });
  });

  it('deletes after the second press and goes back; a refusal shows its text', async () => {
    let refuse = true;
    serve(base, (request, path) =>
      path === '/v1/personas/writer' && request.method === 'DELETE'
        ? { body: refuse ? { ok: false, error: 'In use.' } : { ok: true } }
        : undefined,
    );
    const back = vi.fn();
    render(<PersonaDetail personaId="writer" machine={null} onBack={back} />);
    await userEvent.click(await screen.findByRole('button', { name: 'Delete…' }));
    await userEvent.click(screen.getByRole('button', { name: 'Keep' }));
    expect(server.sent('DELETE', '/v1/personas/writer')).toHaveLength(0);
    await userEvent.click(screen.getByRole('button', { name: 'Delete…' }));
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    expect((await screen.findByRole('status')).textContent).toBe('In use.');
    expect(back).not.toHaveBeenCalled();
    refuse = false;
    await userEvent.click(screen.getByRole('button', { name: 'Delete…' }));
    await userEvent.click(screen.getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(back).toHaveBeenCalledTimes(1));
  });

  it('opens the connectors tab from a Connect button', async () => {
    serve(base);
    const integrations = vi.fn();
    render(<PersonaDetail personaId="writer" machine={null} onOpenIntegrations={integrations} />);
    await screen.findByRole('heading', { name: 'Writer Fernwick' });
    await userEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(integrations).toHaveBeenCalledTimes(1);
  });
});

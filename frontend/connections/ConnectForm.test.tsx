// The connect form, the add-connection dialog with its panes and the inline
// cloud sign-in against a fetch double of the local server.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { AddConnectionModal, ConnectorConnectForm, InlineCloudSignIn } from './ConnectForm';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import type { CloudStatus, Connector } from './model';

let answers: Answers;
let server: ReturnType<typeof installServer>;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  answers = { 'GET /v1/cloud/status': { body: { signed_in: false } } };
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const signedIn: CloudStatus = { signed_in: true };
const signedOut: CloudStatus = { signed_in: false };
const fields = [
  { key: 'api_key', label: 'API key', secret: true, required: true, placeholder: 'sk-…' },
  { key: 'site', label: 'Site', help: 'Your workspace address' },
];
const app = (extra: Partial<Connector> = {}): Connector => ({
  name: 'posthog',
  title: 'PostHog',
  ...extra,
});

function modal(c: Connector, cloud: CloudStatus | null = signedIn, extra = {}) {
  const onClose = vi.fn();
  const onChanged = vi.fn();
  render(
    <AddConnectionModal c={c} cloud={cloud} onClose={onClose} onChanged={onChanged} {...extra} />,
  );
  return { onClose, onChanged };
}

describe('connect form', () => {
  it('sends every value exactly as typed, with secret fields as password inputs', async () => {
    answers['POST /v1/connectors/posthog/connect'] = { body: { ok: false } };
    const onConnected = vi.fn();
    render(
      <ConnectorConnectForm
        c={app({ fields, instructions: ['Open settings', 'Copy the key'] })}
        cloud={null}
        onConnected={onConnected}
      />,
    );
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'Open settings',
      'Copy the key',
    ]);
    const key = screen.getByLabelText('API key') as HTMLInputElement;
    expect(key.type).toBe('password');
    expect(key.getAttribute('spellcheck')).toBe('false');
    expect(screen.getByLabelText('Site (optional)')).toBeTruthy();
    expect(screen.getByText('Your workspace address')).toBeTruthy();
    fireEvent.change(key, { target: { value: '  sk-1 ' } });
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    expect(await screen.findByText('could not connect')).toBeTruthy();
    expect(server.sent('POST /v1/connectors/posthog/connect')[0]?.body).toEqual({
      fields: { api_key: '  sk-1 ' },
    });
    expect(key.value).toBe('  sk-1 ');
    answers['POST /v1/connectors/posthog/connect'] = { body: { ok: true } };
    fireEvent.click(screen.getByRole('button', { name: 'Connect' }));
    await waitFor(() => expect(onConnected).toHaveBeenCalledTimes(1));
  });

  it.each([
    ['signed in', signedIn, 'Connect PostHog with one click', true],
    ['signed out', signedOut, 'Sign in to Tavrel Dazaze Cloud', false],
    ['pending', null, 'Checking Tavrel Dazaze Cloud sign-in…', false],
  ])('a managed app %s', (_, cloud, shown, manualLine) => {
    render(
      <ConnectorConnectForm
        c={app({ managed: true, fields })}
        cloud={cloud}
        onConnected={vi.fn()}
      />,
    );
    expect(screen.getByText(shown)).toBeTruthy();
    expect(screen.queryByText('or connect manually:') !== null).toBe(manualLine);
    expect(screen.getByLabelText('API key')).toBeTruthy();
  });

  it('a paused managed app shows Coming soon and the manual form, without the manual line', () => {
    render(
      <ConnectorConnectForm
        c={app({ managed: true, managed_paused: true, fields })}
        cloud={signedIn}
        onConnected={vi.fn()}
      />,
    );
    const button = screen.getByRole('button', { name: /with one click/ }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button.textContent).toContain('Coming soon');
    expect(screen.getByText(/One-click sign-in is coming soon/)).toBeTruthy();
    expect(screen.queryByText('or connect manually:')).toBeNull();
  });

  it('an app with both MCP and managed sign-in shows only the MCP start, which opens only https pages', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    answers['POST /v1/connectors/posthog/mcp-connect'] = {
      body: { ok: true, authorize_url: 'https://id.example/authorize?code=abc' },
    };
    render(
      <ConnectorConnectForm
        c={app({ mcp: true, managed: true })}
        cloud={signedOut}
        onConnected={vi.fn()}
      />,
    );
    expect(screen.queryByText('Sign in to Tavrel Dazaze Cloud')).toBeNull();
    expect(screen.getAllByRole('button', { name: 'Connect PostHog with one click' })).toHaveLength(
      1,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Connect PostHog with one click' }));
    const started = (await screen.findByRole('button', {
      name: 'Check your browser…',
    })) as HTMLButtonElement;
    expect(started.disabled).toBe(true);
    expect(open).toHaveBeenCalledWith(
      'https://id.example/authorize?code=abc',
      '_blank',
      'noopener,noreferrer',
    );
    expect(document.body.textContent).not.toContain('id.example');
  });

  it('a failed start shows the server text, else the fallback', async () => {
    answers['POST /v1/connectors/posthog/connect-managed'] = { body: { ok: false } };
    render(
      <ConnectorConnectForm c={app({ managed: true })} cloud={signedIn} onConnected={vi.fn()} />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Connect PostHog with one click' }));
    expect(await screen.findByText('could not start the connect')).toBeTruthy();
    answers['POST /v1/connectors/posthog/connect-managed'] = {
      body: { ok: false, error: 'quota reached' },
    };
    fireEvent.click(screen.getByRole('button', { name: 'Connect PostHog with one click' }));
    expect(await screen.findByText('quota reached')).toBeTruthy();
  });
});

describe('add-connection dialog', () => {
  it('an MCP app without fields has one pane; with fields it offers both and Manual leaves out MCP', () => {
    modal(app({ mcp: true }));
    expect(screen.queryByRole('tab')).toBeNull();
    expect(screen.getByRole('button', { name: 'Connect PostHog' })).toBeTruthy();
    cleanup();
    modal(app({ mcp: true, fields }));
    expect(screen.getAllByRole('tab').map((tab) => tab.textContent)).toEqual([
      'One click',
      'Manual',
    ]);
    fireEvent.click(screen.getByRole('tab', { name: 'Manual' }));
    expect(screen.queryByText(/with one click/)).toBeNull();
    expect(screen.getByLabelText('API key')).toBeTruthy();
  });

  it('the MCP pane watches the list once started and reports the connection', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let connected = false;
    answers['POST /v1/connectors/posthog/mcp-connect'] = { body: { ok: true } };
    answers['GET /v1/connectors'] = () => ({
      body: { connectors: [{ name: 'posthog', title: 'PostHog', connected }] },
    });
    const { onClose, onChanged } = modal(app({ mcp: true }));
    fireEvent.click(screen.getByRole('button', { name: 'Connect PostHog' }));
    await screen.findByRole('button', { name: 'Check your browser…' });
    await act(() => vi.advanceTimersByTimeAsync(2000));
    expect(onClose).not.toHaveBeenCalled();
    // A slow server holds the next read back: one read in flight, however
    // long it waits, and none while the answer is out.
    let answer: () => void = () => {};
    answers['GET /v1/connectors'] = () =>
      new Promise((resolve) => {
        answer = () =>
          resolve({ body: { connectors: [{ name: 'posthog', title: 'PostHog', connected }] } });
      });
    const reads = () => server.sent('GET /v1/connectors').length;
    const before = reads();
    await act(() => vi.advanceTimersByTimeAsync(11000));
    expect(reads() - before).toBe(1);
    connected = true;
    await act(async () => answer());
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(onChanged).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(6000));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('Escape closes it even from an input, and so does the backdrop', () => {
    const first = modal(app({ name: 'notion', title: 'Notion', fields }), signedIn);
    fireEvent.click(screen.getByRole('tab', { name: 'Manual' }));
    fireEvent.keyDown(screen.getByLabelText('API key'), { key: 'Escape' });
    expect(first.onClose).toHaveBeenCalledTimes(1);
    cleanup();
    const second = modal(app(), signedIn, { title: 'Add an installation' });
    expect(screen.getByRole('dialog', { name: 'Add an installation' })).toBeTruthy();
    fireEvent.click(screen.getByTestId('conn-backdrop'));
    expect(second.onClose).toHaveBeenCalledTimes(1);
    cleanup();
    // A token typed in the form survives a click beside the dialog.
    const third = modal(app({ name: 'notion', title: 'Notion', fields }), signedIn);
    fireEvent.click(screen.getByRole('tab', { name: 'Manual' }));
    fireEvent.change(screen.getByLabelText('API key'), { target: { value: 'secret-token' } });
    fireEvent.click(screen.getByTestId('conn-backdrop'));
    expect(third.onClose).not.toHaveBeenCalled();
    expect((screen.getByLabelText('API key') as HTMLInputElement).value).toBe('secret-token');
  });

  it('HubSpot sends read unless write is chosen', async () => {
    modal(app({ name: 'hubspot', title: 'HubSpot' }));
    fireEvent.click(screen.getByRole('button', { name: 'Connect HubSpot' }));
    await screen.findByRole('button', { name: 'Check your browser…' });
    cleanup();
    modal(app({ name: 'hubspot', title: 'HubSpot' }));
    fireEvent.click(screen.getByLabelText(/Read & write/));
    fireEvent.click(screen.getByRole('button', { name: 'Connect HubSpot' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/hubspot/connect-managed').map((r) => r.body)).toEqual(
        [{ access: 'read' }, { access: 'write' }],
      ),
    );
  });

  it('GitHub sends the install flow', async () => {
    modal(app({ name: 'github', title: 'GitHub' }), signedIn, { githubFlow: 'install' });
    expect(screen.getByText(/opens the installation picker/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Choose account and repositories' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/github/connect-managed')[0]?.body).toEqual({
        flow: 'install',
      }),
    );
  });

  it('Slack manual tokens: blank keeps Connect off, and both are sent trimmed', async () => {
    const { onClose, onChanged } = modal(app({ name: 'slack', title: 'Slack' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Manual' }));
    const connect = screen.getByRole('button', { name: 'Connect' }) as HTMLButtonElement;
    const bot = screen.getByPlaceholderText('Bot token · xoxb-…') as HTMLInputElement;
    const appToken = screen.getByPlaceholderText('App token · xapp-…') as HTMLInputElement;
    expect(bot.type).toBe('password');
    fireEvent.change(bot, { target: { value: ' xoxb-1 ' } });
    fireEvent.change(appToken, { target: { value: '   ' } });
    expect(connect.disabled).toBe(true);
    fireEvent.change(appToken, { target: { value: 'xapp-2\n' } });
    expect(connect.disabled).toBe(false);
    fireEvent.click(connect);
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onChanged).toHaveBeenCalled();
    expect(server.sent('POST /v1/connectors/slack/connect')[0]?.body).toEqual({
      fields: { bot_token: 'xoxb-1', app_token: 'xapp-2' },
    });
  });

  it('Add to Slack answered with signed_in false asks to sign in, and signing in restarts it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let starts = 0;
    answers['POST /v1/connectors/slack/connect-managed'] = () => {
      starts += 1;
      return { body: starts === 1 ? { ok: false, signed_in: false } : { ok: true } };
    };
    answers['POST /v1/cloud/login'] = () => {
      answers['GET /v1/cloud/status'] = { body: { signed_in: true } };
      return { body: { ok: true } };
    };
    const changed = vi.fn();
    window.addEventListener('fernwick:cloud-changed', changed);
    modal(app({ name: 'slack', title: 'Slack' }));
    fireEvent.click(screen.getByRole('button', { name: 'Add to Slack' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Sign in to Tavrel Dazaze Cloud' }));
    await act(() => vi.advanceTimersByTimeAsync(600));
    await waitFor(() => expect(starts).toBe(2));
    expect(await screen.findByRole('button', { name: 'Check your browser…' })).toBeTruthy();
    expect(changed).toHaveBeenCalledTimes(1);
    window.removeEventListener('fernwick:cloud-changed', changed);
  });
});

describe('inline cloud sign-in', () => {
  it('shows the failure of the start and lets the user try again', async () => {
    answers['POST /v1/cloud/login'] = { status: 503, body: {} };
    render(<InlineCloudSignIn blurb="Sign in for the quick road." />);
    expect(screen.getByText('Sign in for the quick road.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in to Tavrel Dazaze Cloud' }));
    expect(
      await screen.findByText('Sign-in is not available yet. You can keep working on this device.'),
    ).toBeTruthy();
    expect(
      (screen.getByRole('button', { name: 'Sign in to Tavrel Dazaze Cloud' }) as HTMLButtonElement)
        .disabled,
    ).toBe(false);
  });

  it('stops waiting when it goes away', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    answers['POST /v1/cloud/login'] = { body: { ok: true } };
    const view = render(<InlineCloudSignIn />);
    expect(screen.getByText(/Sign-in unlocks one-click connects/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sign in to Tavrel Dazaze Cloud' }));
    await screen.findByRole('button', { name: 'Check your browser…' });
    await act(() => vi.advanceTimersByTimeAsync(1100));
    const polls = server.sent('GET /v1/cloud/status').length;
    expect(polls).toBeGreaterThan(0);
    view.unmount();
    await act(() => vi.advanceTimersByTimeAsync(5000));
    expect(server.sent('GET /v1/cloud/status').length).toBe(polls);
  });
});

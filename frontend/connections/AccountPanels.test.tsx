// The Gmail, Google Calendar and HubSpot pages against a fetch double of
// the local server: the add-account button's states, the account and portal
// rows, and the list editors that send whole lists.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { GmailPanel } from './GmailPanel';
import { CalendarPanel } from './CalendarPanel';
import { HubspotPanel } from './HubspotPanel';
import { panelFor } from './ConnectorSettings';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import type { CloudStatus, Connector } from './model';

let answers: Answers;
let server: ReturnType<typeof installServer>;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  answers = {};
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const signedIn: CloudStatus = { signed_in: true };

const gmail = (extra: Partial<Connector> = {}): Connector => ({
  name: 'gmail',
  title: 'Gmail',
  connected: true,
  accounts: [
    { email: 'me@example.org', default: true, needs_reauth: true },
    { email: 'work+x@example.org' },
  ],
  filters: { senders: ['boss@example.org'], labels: [] },
  ...extra,
});

const calendar = (extra: Partial<Connector> = {}): Connector => ({
  name: 'google_calendar',
  title: 'Google Calendar',
  connected: true,
  accounts: [{ email: 'cal@example.org', default: true }, { email: 'other@example.org' }],
  ...extra,
});

const hubspot = (extra: Partial<Connector> = {}): Connector => ({
  name: 'hubspot',
  title: 'HubSpot',
  connected: true,
  portals: [
    { hub_id: 111, name: 'Main', default: true, access: 'write', managed: true },
    { hub_id: '222', name: 'Test', sandbox: true, access: 'read' },
    { hub_id: 333, name: 'Plain', managed: true },
  ],
  hidden_fields: ['salary'],
  ...extra,
});

describe('the pages are the ones opened for their apps', () => {
  it.each([
    ['gmail', GmailPanel],
    ['google_calendar', CalendarPanel],
    ['hubspot', HubspotPanel],
  ])('%s', (name, panel) => {
    expect(panelFor(name)).toBe(panel);
  });
});

describe('add-account button', () => {
  it.each([
    ['gmail', GmailPanel, gmail],
    ['google_calendar', CalendarPanel, calendar],
  ] as const)('%s: disabled with the sign-in tooltip without cloud sign-in', (_, Panel, make) => {
    for (const cloud of [null, { signed_in: false }]) {
      render(<Panel c={make()} cloud={cloud} slack={null} onChanged={() => undefined} />);
      const button = screen.getByRole('button', { name: '+ Add account' }) as HTMLButtonElement;
      expect(button.disabled).toBe(true);
      expect(button.title).toBe('Sign in to Tavrel Dazaze Cloud first');
      cleanup();
    }
  });

  it.each([
    ['gmail', GmailPanel, gmail],
    ['google_calendar', CalendarPanel, calendar],
  ] as const)('%s: paused reads Coming soon whatever the sign-in', (_, Panel, make) => {
    for (const cloud of [null, signedIn]) {
      render(
        <Panel
          c={make({ managed_paused: true })}
          cloud={cloud}
          slack={null}
          onChanged={() => undefined}
        />,
      );
      const button = screen.getByRole('button', {
        name: '+ Add account · Coming soon',
      }) as HTMLButtonElement;
      expect(button.disabled).toBe(true);
      expect(button.title).toBe('One-click Google sign-in is coming soon');
      cleanup();
    }
  });

  it.each([
    ['gmail', GmailPanel, gmail],
    ['google_calendar', CalendarPanel, calendar],
  ] as const)(
    '%s: a refused start is shown and the button is usable at once; a started one opens its https page once and is usable again after 2.5 s',
    async (name, Panel, make) => {
      vi.useFakeTimers({ shouldAdvanceTime: true });
      const open = vi.spyOn(window, 'open').mockReturnValue(null);
      const route = `POST /v1/connectors/${name}/connect-managed`;
      answers[route] = { status: 500, body: { detail: 'Google sign-in is not set up' } };
      render(<Panel c={make()} cloud={signedIn} slack={null} onChanged={() => undefined} />);
      fireEvent.click(screen.getByRole('button', { name: '+ Add account' }));
      const busy = screen.getByRole('button', { name: 'Check your browser…' }) as HTMLButtonElement;
      expect(busy.disabled).toBe(true);
      expect((await screen.findByRole('alert')).textContent).toBe('Google sign-in is not set up');
      expect(server.sent(route)[0].body).toEqual({});
      expect(
        (screen.getByRole('button', { name: '+ Add account' }) as HTMLButtonElement).disabled,
      ).toBe(false);

      answers[route] = { body: { ok: true, authorize_url: 'https://accounts.example/o?x=1' } };
      fireEvent.click(screen.getByRole('button', { name: '+ Add account' }));
      fireEvent.click(screen.getByRole('button', { name: 'Check your browser…' }));
      await waitFor(() => expect(open).toHaveBeenCalledTimes(1));
      expect(open).toHaveBeenCalledWith(
        'https://accounts.example/o?x=1',
        '_blank',
        'noopener,noreferrer',
      );
      expect(screen.queryByRole('alert')).toBeNull();
      await act(() => vi.advanceTimersByTimeAsync(2000));
      expect(screen.getByRole('button', { name: 'Check your browser…' })).toBeTruthy();
      await act(() => vi.advanceTimersByTimeAsync(1000));
      expect(screen.getByRole('button', { name: '+ Add account' })).toBeTruthy();
      expect(server.sent(route)).toHaveLength(2);

      answers[route] = { body: { ok: true, authorize_url: 'http://accounts.example/o' } };
      fireEvent.click(screen.getByRole('button', { name: '+ Add account' }));
      expect((await screen.findByRole('alert')).textContent).toContain('not an https address');
      expect(open).toHaveBeenCalledTimes(1);
      open.mockRestore();
    },
  );
});

describe('account rows', () => {
  it.each([
    ['gmail', GmailPanel, gmail, 'Disconnect this mailbox', 'me@example.org', 'work+x@example.org'],
    [
      'google_calendar',
      CalendarPanel,
      calendar,
      'Disconnect this account',
      'cal@example.org',
      'other@example.org',
    ],
  ] as const)(
    '%s: tags, Make default and disconnect',
    async (name, Panel, make, tip, first, second) => {
      const onChanged = vi.fn();
      render(<Panel c={make()} cloud={signedIn} slack={null} onChanged={onChanged} />);
      expect(screen.getByText('2 accounts')).toBeTruthy();
      const rows = document.querySelectorAll('[data-account]');
      expect(rows).toHaveLength(2);
      const top = within(rows[0] as HTMLElement);
      expect(top.getByText('Default')).toBeTruthy();
      expect(top.queryByRole('button', { name: 'Make default' })).toBeNull();
      expect(top.queryByText('⚠ Sign in again') !== null).toBe(name === 'gmail');
      const other = within(rows[1] as HTMLElement);
      fireEvent.click(other.getByRole('button', { name: 'Make default' }));
      await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
      const encoded = encodeURIComponent(second);
      expect(server.sent(`POST /v1/connectors/${name}/accounts/${encoded}/default`)).toHaveLength(
        1,
      );
      const remove = top.getByTitle(tip) as HTMLButtonElement;
      fireEvent.click(remove);
      expect(remove.disabled).toBe(true);
      await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(2));
      expect(remove.disabled).toBe(false);
      expect(
        server.sent(`POST /v1/connectors/${name}/accounts/${encodeURIComponent(first)}/disconnect`),
      ).toHaveLength(1);
    },
  );

  it('the Calendar page has no filters and its own foot', () => {
    render(
      <CalendarPanel c={calendar()} cloud={signedIn} slack={null} onChanged={() => undefined} />,
    );
    expect(screen.getByRole('heading', { name: 'Google Calendar' })).toBeTruthy();
    expect(screen.queryByText('Never show agents')).toBeNull();
    expect(
      screen.getByText(
        'Creating, changing, or deleting events always asks for your approval first, and the approval names the account.',
      ),
    ).toBeTruthy();
  });
});

describe('Gmail filters', () => {
  const patches = () => server.sent('PATCH /v1/connectors/gmail/filters').map((r) => r.body);

  it('Enter appends the trimmed sender, × removes one, leaving a label input saves it', async () => {
    const onChanged = vi.fn();
    render(<GmailPanel c={gmail()} cloud={signedIn} slack={null} onChanged={onChanged} />);
    const senders = screen.getByRole('textbox', { name: 'Senders' }) as HTMLInputElement;
    fireEvent.change(senders, { target: { value: '  @news.example  ' } });
    fireEvent.keyDown(senders, { key: 'Enter' });
    expect(senders.value).toBe('');
    await waitFor(() => expect(patches()).toHaveLength(1));
    expect(patches()[0]).toEqual({ senders: ['boss@example.org', '@news.example'] });
    fireEvent.click(screen.getByRole('button', { name: 'Remove boss@example.org' }));
    await waitFor(() => expect(patches()).toHaveLength(2));
    expect(patches()[1]).toEqual({ senders: ['@news.example'] });
    const labels = screen.getByRole('textbox', { name: 'Labels' });
    fireEvent.change(labels, { target: { value: 'Personal' } });
    fireEvent.blur(labels);
    await waitFor(() => expect(patches()).toHaveLength(3));
    expect(patches()[2]).toEqual({ labels: ['Personal'] });
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(3));
  });

  it('leaving an input that holds only spaces saves nothing; a missing filters record is two empty lists', async () => {
    render(
      <GmailPanel
        c={gmail({ filters: undefined })}
        cloud={signedIn}
        slack={null}
        onChanged={() => undefined}
      />,
    );
    expect(screen.queryByRole('button', { name: /^Remove / })).toBeNull();
    const senders = screen.getByRole('textbox', { name: 'Senders' });
    fireEvent.change(senders, { target: { value: '   ' } });
    fireEvent.blur(senders);
    fireEvent.keyDown(senders, { key: 'Enter' });
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(patches()).toHaveLength(0);
  });

  it('sends one save at a time with the latest list while polls bring the old record', async () => {
    const releases: (() => void)[] = [];
    answers['PATCH /v1/connectors/gmail/filters'] = () =>
      new Promise((resolve) => releases.push(() => resolve({ body: { ok: true } })));
    const onChanged = vi.fn();
    const { rerender } = render(
      <GmailPanel c={gmail()} cloud={signedIn} slack={null} onChanged={onChanged} />,
    );
    const senders = screen.getByRole('textbox', { name: 'Senders' });
    fireEvent.change(senders, { target: { value: 'a@x.io' } });
    fireEvent.keyDown(senders, { key: 'Enter' });
    fireEvent.change(senders, { target: { value: 'b@x.io' } });
    fireEvent.keyDown(senders, { key: 'Enter' });
    fireEvent.click(screen.getByRole('button', { name: 'Remove boss@example.org' }));
    // A poll during the saves still carries the old list; the page keeps
    // showing what the user made.
    rerender(<GmailPanel c={gmail()} cloud={signedIn} slack={null} onChanged={onChanged} />);
    const chips = () =>
      Array.from(document.querySelectorAll('.gp-chip > span:first-child')).map(
        (c) => c.textContent,
      );
    expect(chips()).toEqual(['a@x.io', 'b@x.io']);
    await waitFor(() => expect(patches()).toHaveLength(1));
    expect(patches()[0]).toEqual({ senders: ['boss@example.org', 'a@x.io'] });
    releases.shift()!();
    await waitFor(() => expect(patches()).toHaveLength(2));
    expect(patches()[1]).toEqual({ senders: ['a@x.io', 'b@x.io'] });
    expect(onChanged).not.toHaveBeenCalled();
    releases.shift()!();
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(1));
    expect(patches()).toHaveLength(2);
    rerender(
      <GmailPanel
        c={gmail({ filters: { senders: ['a@x.io', 'b@x.io'], labels: [] } })}
        cloud={signedIn}
        slack={null}
        onChanged={onChanged}
      />,
    );
    expect(chips()).toEqual(['a@x.io', 'b@x.io']);
  });

  it.each([
    [
      'a failure status with a detail',
      { status: 500, body: { detail: 'filters store is read-only' } },
      'Not saved: filters store is read-only — your list is kept here.',
    ],
    [
      'a refusal',
      { body: { ok: false, error: 'bad address' } },
      'Not saved: bad address — your list is kept here.',
    ],
    [
      'a body that is not JSON',
      { status: 502, text: '<html>Bad gateway</html>' },
      'Not saved — your list is kept here.',
    ],
  ])('keeps the list and says so after %s, and saves it on retry', async (_, failure, words) => {
    let fail = true;
    answers['PATCH /v1/connectors/gmail/filters'] = () => (fail ? failure : { body: { ok: true } });
    const onChanged = vi.fn();
    const { rerender } = render(
      <GmailPanel c={gmail()} cloud={signedIn} slack={null} onChanged={onChanged} />,
    );
    const senders = screen.getByRole('textbox', { name: 'Senders' });
    fireEvent.change(senders, { target: { value: 'hide@me.io' } });
    fireEvent.keyDown(senders, { key: 'Enter' });
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain(words);
    rerender(<GmailPanel c={gmail()} cloud={signedIn} slack={null} onChanged={onChanged} />);
    expect(screen.getByText('hide@me.io')).toBeTruthy();
    fail = false;
    fireEvent.click(within(alert).getByRole('button', { name: 'Try again' }));
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
    expect(patches().at(-1)).toEqual({ senders: ['boss@example.org', 'hide@me.io'] });
  });

  it('a typed value stays in its input when the record refreshes', () => {
    const { rerender } = render(
      <GmailPanel c={gmail()} cloud={signedIn} slack={null} onChanged={() => undefined} />,
    );
    const senders = screen.getByRole('textbox', { name: 'Senders' }) as HTMLInputElement;
    fireEvent.change(senders, { target: { value: 'half@typed' } });
    rerender(
      <GmailPanel
        c={gmail({ filters: { senders: ['new@example.org'], labels: [] } })}
        cloud={signedIn}
        slack={null}
        onChanged={() => undefined}
      />,
    );
    expect(senders.value).toBe('half@typed');
    expect(screen.getByText('new@example.org')).toBeTruthy();
  });
});

describe('HubSpot page', () => {
  it('shows the portal tags in order and acts on a portal by its hub id', async () => {
    const onChanged = vi.fn();
    render(<HubspotPanel c={hubspot()} cloud={signedIn} slack={null} onChanged={onChanged} />);
    expect(screen.getByText('3 portals')).toBeTruthy();
    const tags = (id: string) =>
      Array.from(document.querySelectorAll(`[data-portal="${id}"] .conn-tag`)).map(
        (tag) => tag.textContent,
      );
    expect(tags('111')).toEqual(['Default', 'read & write']);
    expect(tags('222')).toEqual(['Sandbox', 'read-only', 'private app']);
    expect(tags('333')).toEqual([]);
    expect(screen.getByText('Main').getAttribute('title')).toBe('hub 111');
    const test = within(document.querySelector('[data-portal="222"]') as HTMLElement);
    fireEvent.click(test.getByRole('button', { name: 'Make default' }));
    fireEvent.click(test.getByTitle('Disconnect this portal'));
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(2));
    expect(server.sent('POST /v1/connectors/hubspot/portals/222/default')).toHaveLength(1);
    expect(server.sent('POST /v1/connectors/hubspot/portals/222/disconnect')).toHaveLength(1);
  });

  it('hidden fields send the whole list on add and remove', async () => {
    render(
      <HubspotPanel c={hubspot()} cloud={signedIn} slack={null} onChanged={() => undefined} />,
    );
    const sent = () => server.sent('PATCH /v1/connectors/hubspot/hidden-fields').map((r) => r.body);
    const input = screen.getByPlaceholderText('Property name, e.g. salary');
    fireEvent.change(input, { target: { value: ' ssn ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    await waitFor(() => expect(sent()).toHaveLength(1));
    expect(sent()[0]).toEqual({ hidden_fields: ['salary', 'ssn'] });
    fireEvent.click(screen.getByRole('button', { name: 'Remove salary' }));
    await waitFor(() => expect(sent()).toHaveLength(2));
    expect(sent()[1]).toEqual({ hidden_fields: ['ssn'] });
    fireEvent.change(input, { target: { value: 'SSN' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(screen.getByRole('status').textContent).toBe('“ssn” is already in the list.');
    expect((input as HTMLInputElement).value).toBe('SSN');
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(sent()).toHaveLength(2);
  });

  it('Add portal opens the two-pane dialog titled Add a portal, and closing it closes it', () => {
    render(
      <HubspotPanel c={hubspot()} cloud={signedIn} slack={null} onChanged={() => undefined} />,
    );
    fireEvent.click(screen.getByRole('button', { name: '+ Add portal' }));
    const dialog = screen.getByRole('dialog', { name: 'Add a portal' });
    expect(within(dialog).getAllByRole('tab')).toHaveLength(2);
    fireEvent.click(within(dialog).getByTitle('Close'));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

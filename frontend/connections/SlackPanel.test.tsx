// The Slack page against a fetch double of the local server: manual and
// relay modes, the people and owner lists with the directory picker, the
// waiting messages, the listening sessions and the how-it-works panel.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { SlackPanel } from './SlackPanel';
import { pickerPosition } from './PersonPicker';
import { slackRelayState } from './slackModel';
import {
  SlackHowItWorks,
  howItWorksCollapsedKey,
  howItWorksUser,
  nextScene,
  type SlackWorkspace,
} from './SlackHowItWorks';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import type { Connector, RelayStatus } from './model';

let answers: Answers;
let server: ReturnType<typeof installServer>;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  window.localStorage.clear();
  answers = {
    'GET /v1/subscriptions': {
      body: {
        subscriptions: [
          {
            session_id: 's1',
            session_title: 'Standup',
            channel: 'slack:C1',
            channel_name: 'general',
          },
          { session_id: 's2', channel: 'slack:T1/C2', channel_name: 'launch' },
          { session_id: 's3', channel: 'telegram:7' },
        ],
      },
    },
    'GET /v1/connectors/slack/workspaces/T1/directory': (request) => {
      const q = new URL(request.url).searchParams.get('q') ?? '';
      const members = [
        { id: 'U1', name: 'Ann Lee', handle: 'ann' },
        { id: 'U9', name: 'Gus Guest', handle: 'gus', guest: true },
      ].filter((m) => m.name.toLowerCase().includes(q.toLowerCase()));
      return { body: { ok: true, members } };
    },
  };
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

const t = (key: string) => i18next.t(key);

const manual: Connector = {
  name: 'slack',
  title: 'Slack',
  connected: true,
  mode: 'socket',
  account: 'Acme',
  allowed_users: ['U1', 'U2'],
  allowed_user_names: { U1: 'Ann Lee', U2: 'Bo Diaz' },
  approval_owner_ids: ['U1'],
  unauthorized: [
    { id: 'm1', user_id: 'U5', user_name: 'Cy', chat_name: 'general', text: 'hello bot' },
    { id: 'm2', user_id: 'U6', team_id: 'T1', text: 'from relay' },
  ],
  tools: [{ name: 'post', label: 'Post a message', kind: 'write', enabled: true }],
};

const relay = (workspaces: SlackWorkspace[], extra: Partial<Connector> = {}): Connector => ({
  name: 'slack',
  title: 'Slack',
  connected: true,
  mode: 'relay',
  workspaces,
  ...extra,
});

function renderPanel(c: Connector, slack: RelayStatus | null = null) {
  const onChanged = vi.fn();
  render(<SlackPanel c={c} cloud={{ signed_in: true }} slack={slack} onChanged={onChanged} />);
  return onChanged;
}

describe('rules', () => {
  it.each([
    [null, 'ok', 'Live · managed relay'],
    [
      { signed_in: false, relay: { state: 'offline' } },
      'warn',
      'Sign-in needed — relaying is paused',
    ],
    [{ signed_in: true, relay: { state: 'offline' } }, 'faint', "Offline — can't reach the relay"],
    [{ relay: { state: 'reconnecting' } }, 'warn', 'Reconnecting to the relay…'],
    [{ signed_in: true, relay: { state: 'live' } }, 'ok', 'Live · managed relay'],
  ] as const)('relay state %j', (status, dot, text) => {
    expect(slackRelayState(status as RelayStatus | null, t)).toEqual({ dot, text });
  });

  it('runs the scenes once and then replays the last', () => {
    let state = { scene: 0, left: 3 };
    const seen = [state.scene];
    for (let i = 0; i < 4; i++) {
      state = nextScene(state.scene, state.left);
      seen.push(state.scene);
    }
    expect(seen).toEqual([0, 1, 2, 2, 2]);
    expect(nextScene(0, 0)).toEqual({ scene: 0, left: 0 });
  });

  it('finds the user in the workspace whose installer is on its own list, else says You', () => {
    const other = { team_id: 'T0', account: 'Zeta', installer_user_id: 'U7', allowed_users: [] };
    const own = {
      team_id: 'T1',
      account: 'Acme',
      installer_user_id: 'U1',
      allowed_users: ['U1'],
      allowed_user_names: { U1: 'ann lee' },
    };
    expect(howItWorksUser([other, own])).toMatchObject({
      own,
      shown: own,
      name: 'ann',
      letter: 'A',
    });
    expect(howItWorksUser([other])).toMatchObject({
      own: null,
      shown: other,
      name: 'You',
      letter: 'Y',
    });
  });

  it('keeps the picker inside the window', () => {
    expect(pickerPosition({ bottom: 100, left: 50 }, { width: 1000, height: 800 })).toEqual({
      top: 104,
      left: 50,
    });
    expect(pickerPosition({ bottom: 790, left: 990 }, { width: 1000, height: 800 })).toEqual({
      top: 504,
      left: 700,
    });
    expect(pickerPosition({ bottom: 100, left: 0 }, { width: 400, height: 200 }).top).toBe(8);
  });
});

describe('manual mode', () => {
  it('shows one workspace with editable owners and no workspace controls', async () => {
    const onChanged = renderPanel(manual);
    expect(screen.getByText('Connected · Socket Mode (manual tokens)')).toBeTruthy();
    expect(screen.queryByText('+ Add workspace')).toBeNull();
    expect(screen.queryByText('Getting started with Slack & Tavrel Dazaze')).toBeNull();
    expect(screen.getByText('Acme')).toBeTruthy();
    expect(screen.getByText('· manual tokens')).toBeTruthy();
    // The owner's chip among the people has no remove button.
    expect(screen.getByText('· owner')).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Remove Ann Lee' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Remove Bo Diaz' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/slack/disallow')[0]?.body).toEqual({
        user_id: 'U2',
      }),
    );
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
    expect(screen.getByRole('button', { name: 'remove approval owner Ann Lee' })).toBeTruthy();
    expect(screen.getByRole('button', { name: '+ Add owner' })).toBeTruthy();
    // Only the message without a workspace waits here.
    expect(screen.getByText('“hello bot”')).toBeTruthy();
    expect(screen.queryByText('“from relay”')).toBeNull();
    // The subscriptions of the manual workspace listen in its card; one of
    // a paused relay workspace is listed apart, still removable.
    const card = (await screen.findByText('Standup')).closest('.slack-workspace') as HTMLElement;
    expect(within(card).queryByText('#launch')).toBeNull();
    const apart = screen.getByText('#launch').closest('.slack-workspace') as HTMLElement;
    expect(apart).not.toBe(card);
    expect(within(apart).getByRole('button', { name: 'Unsubscribe this session' })).toBeTruthy();
    expect(
      screen.getByText('Names come from Slack automatically. IDs show on hover.'),
    ).toBeTruthy();
  });

  it.each([
    ['Allow & deliver', 'allow_deliver'],
    ['Allow', 'allow'],
    ['Dismiss', 'dismiss'],
  ])('the waiting row button %s answers %s', async (name, action) => {
    const onChanged = renderPanel(manual);
    fireEvent.click(screen.getByRole('button', { name }));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/slack/unauthorized/m1')[0]?.body).toEqual({
        action,
      }),
    );
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
  });

  it('unsubscribes a listening session and reloads the list', async () => {
    renderPanel(manual);
    const row = (await screen.findByText('Standup')).closest('.conn-row') as HTMLElement;
    fireEvent.click(within(row).getByRole('button', { name: 'Unsubscribe this session' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/subscriptions/remove')[0]?.body).toEqual({
        session_id: 's1',
        channel: 'slack:C1',
      }),
    );
    await waitFor(() => expect(server.sent('GET /v1/subscriptions').length).toBe(2));
  });

  it('adds an owner from the default directory and shows a refused removal', async () => {
    answers['GET /v1/connectors/slack/workspaces/default/directory'] = {
      body: {
        ok: true,
        members: [
          { id: 'U1', name: 'Ann Lee' },
          { id: 'U3', name: 'Di Ko' },
        ],
      },
    };
    answers['POST /v1/connectors/slack/approval-owners/remove'] = { body: { ok: false } };
    const onChanged = renderPanel(manual);
    fireEvent.click(screen.getByRole('button', { name: '+ Add owner' }));
    const popup = await screen.findByRole('dialog', { name: '+ Add owner' });
    fireEvent.mouseDown(await within(popup).findByText('Di Ko'));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/slack/approval-owners/add')[0]?.body).toEqual({
        user_id: 'U3',
        name: 'Di Ko',
      }),
    );
    // The current owner is never offered, and a good answer closes the popup.
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(onChanged).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'remove approval owner Ann Lee' }));
    expect(await screen.findByText('could not remove approval owner')).toBeTruthy();
  });
});

describe('relay mode', () => {
  const acme: SlackWorkspace = {
    team_id: 'T1',
    account: 'Acme',
    domain: 'acme',
    installer_user_id: 'U1',
    installer_name: 'Ann Lee',
    allowed_users: ['U1'],
    approval_owner_ids: ['U1'],
  };
  const quiet: SlackWorkspace = { team_id: 'T2', allowed_users: [] };
  const waitingOnly: SlackWorkspace = { team_id: 'T3', account: 'Beta', allowed_users: [] };

  it('shows a panel per workspace, the empty note only when nothing is there', async () => {
    const c = relay([acme, quiet, waitingOnly], {
      unauthorized: [{ id: 'm3', user_id: 'U8', user_name: 'Ed', team_id: 'T3', text: 'hi' }],
    });
    renderPanel(c, { signed_in: true, teams: { T1: { token_ok: false }, T2: {} } });
    expect(screen.getByText('Live · managed relay')).toBeTruthy();
    expect(screen.getByText('Getting started with Slack & Tavrel Dazaze')).toBeTruthy();
    const panels = screen
      .getAllByRole('region')
      .filter((r) => r.classList.contains('slack-workspace'));
    expect(panels).toHaveLength(3);
    const [first, second, third] = panels;
    expect(within(first).getByText('⚠ Token revoked — reinstall')).toBeTruthy();
    expect(within(first).getByText('· you')).toBeTruthy();
    expect(within(first).getByText('· installer')).toBeTruthy();
    expect(within(first).getByText('Set by the workspace installer.')).toBeTruthy();
    expect(within(first).queryByRole('button', { name: /remove approval owner/ })).toBeNull();
    expect(await within(first).findByText('#launch')).toBeTruthy();
    // A teams entry without token_ok is not a revoked token.
    expect(within(second).queryByText('⚠ Token revoked — reinstall')).toBeNull();
    expect(within(second).getByText('T2')).toBeTruthy();
    expect(
      within(second).getByText(
        'No one allowed yet — mentions of the bot show up here for your OK.',
      ),
    ).toBeTruthy();
    expect(
      within(second).getByText(
        'Choose at least one owner before routing Inbox approvals to Slack.',
      ),
    ).toBeTruthy();
    // Nobody allowed but a waiting message: the full card.
    expect(within(third).queryByText(/No one allowed yet/)).toBeNull();
    expect(
      within(third).getByText('nobody yet — pick a name, or approve a waiting sender below'),
    ).toBeTruthy();
    expect(within(third).getByText('“hi”')).toBeTruthy();
    expect(within(third).getByRole('button', { name: 'Disconnect workspace' })).toBeTruthy();
  });

  it('lists every Slack subscription it can remove: whole workspaces, colon-less and unknown ones', async () => {
    answers['GET /v1/subscriptions'] = {
      body: {
        subscriptions: [
          { session_id: 'a', session_title: 'Whole', channel: 'slack:T1' },
          {
            session_id: 'b',
            session_title: 'Chan',
            channel: 'slack:T1/C2',
            channel_name: 'launch',
          },
          { session_id: 'c', session_title: 'Bare', channel: 'C9' },
          { session_id: 'd', session_title: 'Other team', channel: 'slack:T7/C1' },
          { session_id: 'e', session_title: 'Elsewhere', channel: 'telegram:7' },
        ],
      },
    };
    renderPanel(relay([acme]));
    const first = (await screen.findByText('Whole')).closest('.slack-workspace') as HTMLElement;
    expect(within(first).getByText('whole workspace T1')).toBeTruthy();
    expect(within(first).getByText('#launch')).toBeTruthy();
    const apart = screen.getByText('Bare').closest('.slack-workspace') as HTMLElement;
    expect(apart).not.toBe(first);
    expect(within(apart).getByText('C9')).toBeTruthy();
    expect(within(apart).getByText('Other team')).toBeTruthy();
    expect(screen.queryByText('Elsewhere')).toBeNull();
    const bare = screen.getByText('Bare').closest('.conn-row') as HTMLElement;
    fireEvent.click(within(bare).getByRole('button', { name: 'Unsubscribe this session' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/subscriptions/remove')[0]?.body).toEqual({
        session_id: 'c',
        channel: 'C9',
      }),
    );
  });

  it('removes a person of the workspace and disconnects it', async () => {
    answers['POST /v1/connectors/slack/workspaces/T1/disconnect'] = () => ({ body: { ok: true } });
    const c = relay([{ ...acme, allowed_users: ['U1', 'U2'], allowed_user_names: { U2: 'Bo' } }]);
    const onChanged = renderPanel(c);
    fireEvent.click(screen.getByRole('button', { name: 'Remove Bo' }));
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/slack/disallow')[0]?.body).toEqual({
        user_id: 'U2',
        team_id: 'T1',
      }),
    );
    const button = screen.getByRole('button', { name: 'Disconnect workspace' });
    expect(button.getAttribute('title')).toBe(
      'Stops relaying this workspace to this computer. The app stays installed in Slack.',
    );
    fireEvent.click(button);
    expect(screen.getByRole('button', { name: 'Disconnecting…' })).toHaveProperty('disabled', true);
    await waitFor(() =>
      expect(server.sent('POST /v1/connectors/slack/workspaces/T1/disconnect')).toHaveLength(1),
    );
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(2));
  });

  it('opens the add-workspace dialog', () => {
    renderPanel(relay([acme]));
    fireEvent.click(screen.getByRole('button', { name: '+ Add workspace' }));
    expect(screen.getByText('Add a workspace')).toBeTruthy();
  });
});

describe('person picker', () => {
  const acme: SlackWorkspace = { team_id: 'T1', account: 'Acme', allowed_users: ['U1'] };

  it('asks the directory once the typing stops and never lists the chosen', async () => {
    renderPanel(relay([acme]));
    fireEvent.click(screen.getByRole('button', { name: '+ Add person' }));
    const popup = screen.getByRole('dialog');
    const input = within(popup).getByPlaceholderText('Type a name…');
    expect(document.activeElement).toBe(input);
    expect(await within(popup).findByText('Gus Guest')).toBeTruthy();
    expect(within(popup).getByText('guest')).toBeTruthy();
    expect(
      within(popup).getByText('Gus Guest').closest('[role="option"]')?.getAttribute('title'),
    ).toBe('id U9');
    expect(within(popup).queryByText('Ann Lee')).toBeNull();
    const before = server.sent('GET /v1/connectors/slack/workspaces/T1/directory').length;
    fireEvent.change(input, { target: { value: 'a' } });
    fireEvent.change(input, { target: { value: 'ann' } });
    expect(await within(popup).findByText('no matches')).toBeTruthy();
    const asked = server
      .sent('GET /v1/connectors/slack/workspaces/T1/directory')
      .slice(before)
      .map((r) => new URL(r.url).searchParams.get('q'));
    expect(asked).toEqual(['ann']);
    fireEvent.keyDown(input, { key: 'Escape' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('adds a picked member, or shows why not', async () => {
    let refuse = true;
    answers['POST /v1/connectors/slack/allow'] = () => ({
      body: refuse ? { ok: false, error: 'not in this workspace' } : { ok: true },
    });
    const onChanged = renderPanel(relay([acme]));
    fireEvent.click(screen.getByRole('button', { name: '+ Add person' }));
    fireEvent.mouseDown(await screen.findByText('Gus Guest'));
    expect(await screen.findByText('not in this workspace')).toBeTruthy();
    expect(server.sent('POST /v1/connectors/slack/allow')[0]?.body).toEqual({
      user_id: 'U9',
      team_id: 'T1',
      name: 'Gus Guest',
    });
    refuse = false;
    // The error replaces the list; a fresh query brings it back.
    fireEvent.change(screen.getByPlaceholderText('Type a name…'), { target: { value: 'gus' } });
    answers['GET /v1/connectors/slack/workspaces/T1/directory'] = {
      body: { ok: true, members: [{ id: 'U9', name: 'Gus Guest' }] },
    };
    await waitFor(() => expect(screen.queryByText('not in this workspace')).toBeNull());
    fireEvent.mouseDown(await screen.findByText('Gus Guest'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(onChanged).toHaveBeenCalled();
  });

  it.each([
    [
      { status: 200, body: { ok: false, error: 'missing scope users:read' } },
      'missing scope users:read',
    ],
    [{ status: 200, body: { ok: false } }, 'directory unavailable'],
    [{ status: 500, body: { detail: 'boom' } }, 'boom'],
  ])('a failed search shows its reason: %j', async (answer, text) => {
    answers['GET /v1/connectors/slack/workspaces/T1/directory'] = answer;
    renderPanel(relay([acme]));
    fireEvent.click(screen.getByRole('button', { name: '+ Add person' }));
    expect(await screen.findByText(text)).toBeTruthy();
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('closes on a press outside and on its own button', async () => {
    renderPanel(relay([acme]));
    const button = screen.getByRole('button', { name: '+ Add person' });
    fireEvent.click(button);
    fireEvent.mouseDown(screen.getByRole('dialog'));
    expect(screen.getByRole('dialog')).toBeTruthy();
    fireEvent.mouseDown(document.body);
    expect(screen.queryByRole('dialog')).toBeNull();
    fireEvent.click(button);
    fireEvent.click(button);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('how it works', () => {
  const own: SlackWorkspace = {
    team_id: 'T1',
    account: 'Acme',
    installer_user_id: 'U1',
    installer_name: 'Ann Lee',
    allowed_users: ['U1'],
  };
  const scene = () => document.querySelector('.hiw-scene')?.getAttribute('data-scene');

  it('runs one, two, three and then replays three', () => {
    vi.useFakeTimers();
    render(<SlackHowItWorks workspaces={[own]} />);
    expect(
      screen.getByText("— you're on the People list, so your mentions get through.", {
        exact: false,
      }),
    ).toBeTruthy();
    const seen = [scene()];
    for (let i = 0; i < 4; i++) {
      act(() => {
        vi.advanceTimersByTime(8000);
      });
      seen.push(scene());
    }
    expect(seen).toEqual(['1', '2', '3', '3', '3']);
    expect(screen.getByText(/Teammates aren't auto-trusted/)).toBeTruthy();
  });

  it('a chosen tab stays and replays; the automatic run does not resume', () => {
    vi.useFakeTimers();
    render(<SlackHowItWorks workspaces={[{ team_id: 'T9' }]} />);
    // The workspace's name is set apart in the line, in its own direction.
    expect(screen.getByText(/here's how mentions reach you/)).toHaveTextContent(
      /Workspace connected/,
    );
    fireEvent.click(screen.getByRole('tab', { name: 'Allow teammates' }));
    expect(scene()).toBe('3');
    act(() => {
      vi.advanceTimersByTime(16000);
    });
    expect(scene()).toBe('3');
    fireEvent.click(screen.getByRole('tab', { name: 'Mention → session' }));
    act(() => {
      vi.advanceTimersByTime(8000);
    });
    expect(scene()).toBe('1');
  });

  it('remembers being collapsed, and a storage that fails leaves it open', () => {
    const { unmount } = render(<SlackHowItWorks workspaces={[own]} />);
    fireEvent.click(screen.getByRole('button', { name: /Hide/ }));
    expect(window.localStorage.getItem(howItWorksCollapsedKey)).toBe('1');
    expect(screen.queryByRole('tablist')).toBeNull();
    unmount();
    render(<SlackHowItWorks workspaces={[own]} />);
    const toggle = screen.getByRole('button', { name: /How it works/ });
    expect(toggle.getAttribute('title')).toBe('Show how mentions work');
    fireEvent.click(toggle);
    expect(window.localStorage.getItem(howItWorksCollapsedKey)).toBe('0');
    cleanup();
    const broken = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('no storage');
    });
    render(<SlackHowItWorks workspaces={[own]} />);
    expect(screen.getByRole('tablist')).toBeTruthy();
    broken.mockRestore();
  });
});

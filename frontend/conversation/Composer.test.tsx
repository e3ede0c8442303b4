// The composer in jsdom: its skills and settings come from the running
// stand-in server; dictation goes through a double of the host's bridge.
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import type { RunningStandin } from '../../standin/server.js';
import { installNativeDouble, removeNativeDouble } from '../shell/bridge/nativeDouble.testing';
import { startStandinPage } from '../tests/standinFixture';
import type { Attachment } from './attachments';
import { Composer, type ComposerProps } from './Composer';
import { composerModes, connectorName, modeLabel, normalizeMode } from './composerModes';
import { draftKey, loadDraft } from './drafts';
import { appendDictated, formatElapsed, levelBarHeights } from './useDictation';

const TOKEN = 'c0'.repeat(32);
let srv: RunningStandin;

beforeAll(async () => {
  srv = await startStandinPage(TOKEN);
  (srv.state.skills as unknown[]).push(
    { name: 'deploy', description: 'Ships the build', scope: 'project', enabled: true },
    { name: 'debug', description: 'Finds faults', scope: 'global', enabled: true },
    { name: 'dormant', description: 'Switched off', scope: 'global', enabled: false },
  );
});

afterAll(async () => {
  await srv.close();
});

beforeEach(() => localStorage.clear());

afterEach(() => {
  cleanup();
  removeNativeDouble();
  vi.useRealTimers();
});

const box = () => screen.getByRole('textbox') as HTMLTextAreaElement;

function mount(props: Partial<ComposerProps> = {}) {
  const onSend = vi.fn();
  const view = render(
    <Composer sessionId="s1" resetKey="s1" connected onSend={onSend} {...props} />,
  );
  return { onSend, ...view };
}

describe('modes and names', () => {
  it.each([
    ['auto', 'bypass-approvals', 'Bypass approvals'],
    ['auto-approve', 'auto-approve', 'Auto-approve'],
    ['discuss', 'discuss', 'Discuss'],
    ['plan', 'plan', 'plan'],
  ])('%s reads as %s, labelled %s', (mode, normal, label) => {
    expect(normalizeMode(mode)).toBe(normal);
    expect(modeLabel(mode)).toBe(label);
  });

  it('lists the modes in their order', () => {
    expect(composerModes.map((m) => m.value)).toEqual([
      'discuss',
      'interactive',
      'auto-approve',
      'bypass-approvals',
    ]);
  });

  it.each([
    ['github', 'GitHub'],
    ['hubspot', 'HubSpot'],
    ['dropbox', 'Dropbox'],
    ['', ''],
  ])('connectorName(%s)', (key, name) => {
    expect(connectorName(key)).toBe(name);
  });
});

describe('sending', () => {
  it('sends the trimmed text on Enter, clears the box and its draft', async () => {
    const { onSend } = mount();
    await userEvent.type(box(), '  Write the report  ');
    await userEvent.keyboard('{Enter}');
    expect(onSend).toHaveBeenCalledWith('Write the report', [], undefined);
    expect(box().value).toBe('');
    expect(localStorage.getItem(draftKey('s1'))).toBeNull();
  });

  it('inserts a line break on Shift+Enter and leaves composing keys to the input method', async () => {
    const { onSend } = mount();
    await userEvent.type(box(), 'one{Shift>}{Enter}{/Shift}two');
    expect(box().value).toBe('one\ntwo');
    fireEvent.keyDown(box(), { key: 'Enter', keyCode: 229 });
    fireEvent.keyDown(box(), { key: 'Enter', isComposing: true });
    expect(onSend).not.toHaveBeenCalled();
  });

  it.each([
    ['while disconnected', { connected: false }, false],
    ['while a turn runs', { running: true }, false],
    ['while a turn runs with an open proposal', { running: true, gateOpen: true }, true],
  ])('%s', async (_, props, sends) => {
    const { onSend } = mount(props);
    fireEvent.change(box(), { target: { value: 'hello' } });
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onSend.mock.calls.length).toBe(sends ? 1 : 0);
  });

  it('opens the model dialog instead of sending when no model can run, keeping the text', async () => {
    const onConnectModel = vi.fn();
    const { onSend } = mount({ modelReady: false, onConnectModel });
    fireEvent.change(box(), { target: { value: 'hello' } });
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onConnectModel).toHaveBeenCalledTimes(1);
    expect(onSend).not.toHaveBeenCalled();
    expect(box().value).toBe('hello');
    expect(screen.getByRole('button', { name: 'Send' })).toHaveAttribute(
      'title',
      'Connect a model to send',
    );
  });

  it('shows Stop while running without a gate', async () => {
    const onInterrupt = vi.fn();
    const view = mount({ running: true, onInterrupt });
    await userEvent.click(screen.getByRole('button', { name: 'Stop' }));
    expect(onInterrupt).toHaveBeenCalled();
    view.rerender(
      <Composer sessionId="s1" resetKey="s1" connected running gateOpen gateKind="question" />,
    );
    expect(screen.queryByRole('button', { name: 'Stop' })).toBeNull();
    expect(box()).toHaveAttribute('placeholder', 'Type your answer — or pick an option above');
  });
});

describe('skills', () => {
  it('offers the enabled skills that match and sends the text after the skill prefix', async () => {
    const { onSend } = mount({ workspace: '' });
    await userEvent.type(box(), '/de');
    const list = await screen.findByRole('listbox', { name: 'Skills' });
    expect(await screen.findAllByRole('option')).toHaveLength(2);
    expect(list).not.toHaveTextContent('dormant');
    // "/de" cannot be sent while the popup is open: Enter takes the first entry.
    await userEvent.keyboard('{Enter}');
    expect(box().value).toBe('/deploy ');
    await userEvent.type(box(), 'the build');
    await userEvent.keyboard('{Enter}');
    expect(onSend).toHaveBeenLastCalledWith('the build', [], 'deploy');
    await userEvent.type(box(), '/de');
    await screen.findByText('/debug');
    await userEvent.keyboard('{ArrowDown}{ArrowDown}{ArrowUp}{ArrowDown}{Enter}');
    expect(box().value).toBe('/debug ');
    await userEvent.clear(box());
    await userEvent.type(box(), '/dep');
    await userEvent.click(await screen.findByText('/deploy'));
    await userEvent.keyboard('{Backspace}{Enter}');
    expect(onSend).toHaveBeenLastCalledWith('', [], 'deploy');
  });

  it('empties the box on Escape and says when nothing matches', async () => {
    mount();
    await userEvent.type(box(), '/zzz');
    expect(await screen.findByText('No matching skills.')).toBeInTheDocument();
    await userEvent.keyboard('{Escape}');
    expect(box().value).toBe('');
    expect(screen.queryByRole('listbox')).toBeNull();
  });

  it('drops the skill when its prefix is edited away', async () => {
    const { onSend } = mount();
    await userEvent.type(box(), '/deb');
    await userEvent.click(await screen.findByText('/debug'));
    fireEvent.change(box(), { target: { value: 'plain words' } });
    fireEvent.keyDown(box(), { key: 'Enter' });
    expect(onSend).toHaveBeenLastCalledWith('plain words', [], undefined);
  });
});

describe('drafts in the composer', () => {
  it('keeps each session its own unsent text and brings it back after a remount', async () => {
    const view = mount();
    await userEvent.type(box(), 'For session one');
    view.rerender(<Composer sessionId="s2" resetKey="s2" connected />);
    expect(box().value).toBe('');
    await userEvent.type(box(), 'For two');
    view.rerender(<Composer sessionId="s1" resetKey="s1" connected />);
    expect(box().value).toBe('For session one');
    view.unmount();
    expect(loadDraft('s1')?.text).toBe('For session one');
    expect(loadDraft('s2')?.text).toBe('For two');
    mount();
    expect(box().value).toBe('For session one');
  });

  it('leaves no stored draft once the box is emptied by hand', async () => {
    const view = mount();
    await userEvent.type(box(), 'x');
    await userEvent.clear(box());
    view.unmount();
    expect(localStorage.getItem(draftKey('s1'))).toBeNull();
  });

  it('says which attachment storage refused, and says it again when the draft comes back', async () => {
    const big: Attachment = {
      kind: 'image',
      name: 'scan.png',
      mime: 'image/png',
      data_url: `data:image/png;base64,${'A'.repeat(6_000_000)}`,
    };
    const view = mount({ prefill: { text: 'Read the scan', attachments: [big], nonce: 1 } });
    expect(screen.getByText('scan.png')).toBeInTheDocument();
    expect(
      await screen.findByText(/Your draft is saved without scan\.png/, {}, { timeout: 3000 }),
    ).toBeInTheDocument();
    view.unmount();
    mount();
    expect(box().value).toBe('Read the scan');
    expect(screen.getByTestId('composer-notice')).toHaveTextContent(
      'Your draft is back without scan.png',
    );
    expect(screen.queryByText('scan.png')).toBeNull();
  });
});

describe('mode menu', () => {
  it('offers auto-approve only when the server allows it, and the attendance switches', async () => {
    const onModeChange = vi.fn();
    const onUnattendedChange = vi.fn();
    const onAutoAnswerChange = vi.fn();
    srv.state.settings = { ...(srv.state.settings as object), auto_approve: false };
    mount({
      workspace: '/w',
      mode: 'interactive',
      onModeChange,
      onUnattendedChange,
      attendance: 'inbox',
      onAutoAnswerChange,
    });
    const button = screen.getByRole('button', { name: 'Mode: Ask for approval' });
    expect(button).toHaveAttribute('title', 'Mode: Ask for approval');
    await userEvent.click(button);
    await new Promise((r) => setTimeout(r, 50));
    expect(screen.queryByRole('menuitemradio', { name: /Auto-approve/ })).toBeNull();
    // Inside the menu the switches are its checkbox items.
    const switches = screen.getAllByRole('menuitemcheckbox');
    expect(switches.map((s) => s.getAttribute('aria-checked'))).toEqual(['true', 'false']);
    await userEvent.click(switches[1]);
    expect(onAutoAnswerChange).toHaveBeenCalledWith(true);
    await userEvent.click(screen.getByRole('menuitemradio', { name: /Bypass approvals/ }));
    expect(onModeChange).toHaveBeenCalledWith('bypass-approvals');
    srv.state.settings = { ...(srv.state.settings as object), auto_approve: true };
    await userEvent.click(button);
    expect(await screen.findByRole('menuitemradio', { name: /Auto-approve/ })).toBeInTheDocument();
  });

  it('says when the reviewer paused itself and approvals go to the inbox', () => {
    mount({ workspace: '', mode: 'auto-approve', reviewerPaused: true, unattended: true });
    const button = screen.getByRole('button', { name: /^Mode: Auto-approve/ });
    expect(button).toHaveTextContent('Auto-approve· paused');
    expect(button.getAttribute('title')).toMatch(
      /^Mode: Auto-approve · paused for this turn.* · Send approvals to the Inbox$/,
    );
  });

  it('shows the follows-lead label instead of the menu for a team worker', () => {
    mount({ workspace: '/w', followsLead: true });
    expect(screen.getByText('Approvals follow the lead')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /^Mode: / })).toBeNull();
  });
});

// The composer subscribes to host events asynchronously, as the bridge does.
async function waitForListener(host: ReturnType<typeof installNativeDouble>, event: string) {
  for (let i = 0; i < 20 && !(host.listeners.get(event)?.size ?? 0); i++) await act(async () => {});
  expect(host.listeners.get(event)?.size ?? 0).toBeGreaterThan(0);
}

describe('dictation', () => {
  const ready = {
    recording: false,
    model_installed: true,
    model_verified: true,
    test_passed: true,
    download_in_progress: false,
    model_name: 'ggml-base.en.bin',
    model_bytes: 1,
    supported: true,
    device_summary: '',
    compatibility_reason: null,
  };

  it.each([
    ['hello', 'Draft  ', 'Draft hello'],
    ['  hello ', '   ', 'hello'],
    ['', 'Draft', 'Draft'],
  ])('appends %j to %j', (answer, text, expected) => {
    expect(appendDictated(text, answer)).toBe(expected);
  });

  it.each([
    [7, '0:07'],
    [61, '1:01'],
    [750, '12:30'],
  ])('reads %i seconds as %s', (seconds, clock) => {
    expect(formatElapsed(seconds)).toBe(clock);
  });

  it('draws missing bars at 4 px on the left, the newest level on the right', () => {
    expect(levelBarHeights([0.5, 1])).toEqual([...Array(12).fill(4), 16, 28]);
  });

  it('records with bars and a clock, and appends the text with one blank', async () => {
    vi.useFakeTimers();
    let status = { ...ready };
    let level = 0;
    const host = installNativeDouble({
      get_dictation_status: () => status,
      start_dictation: () => (status = { ...status, recording: true }),
      dictation_level: () => (level += 0.1),
      stop_dictation: () => {
        status = { ...status, recording: false };
        return ' hello there ';
      },
    });
    mount();
    fireEvent.change(box(), { target: { value: 'Draft  ' } });
    await act(async () => {});
    const mic = screen.getByRole('button', { name: 'Start dictation' });
    expect(mic).toHaveAttribute('title', 'Start local voice dictation');
    await act(async () => {
      fireEvent.click(mic);
    });
    expect(screen.getByRole('button', { name: 'Stop dictation' })).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(2000);
    });
    const polls = host.calls.filter((c) => c.command === 'dictation_level').length;
    expect(polls).toBe(20);
    const bars = screen.getByTestId('level-bars').children;
    expect(bars).toHaveLength(14);
    expect((bars[13] as HTMLElement).style.height).toBe('28px');
    expect(screen.getByTestId('dictation-clock')).toHaveTextContent('0:02');
    expect(screen.getByRole('status')).toHaveTextContent('Listening, 0:02');
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Stop dictation' }));
    });
    expect(box().value).toBe('Draft hello there');
    expect(screen.queryByTestId('level-bars')).toBeNull();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(1000);
    });
    expect(host.calls.filter((c) => c.command === 'dictation_level').length).toBe(polls);
  });

  it('a recording that reaches the length limit ends as a stop would and says so', async () => {
    let status = { ...ready, recording: true };
    const host = installNativeDouble({
      get_dictation_status: () => status,
      dictation_level: () => 0.3,
      stop_dictation: () => {
        status = { ...status, recording: false };
        return ' ten minutes of words ';
      },
    });
    mount();
    fireEvent.change(box(), { target: { value: 'Draft' } });
    expect(await screen.findByTestId('level-bars')).toBeInTheDocument();
    await waitForListener(host, 'dictation-recording-ended');
    await act(async () => {
      host.emit('dictation-recording-ended', { reason: 'length_limit' });
    });
    await act(async () => {});
    expect(host.calls.filter((c) => c.command === 'stop_dictation')).toHaveLength(1);
    expect(box().value).toBe('Draft ten minutes of words');
    expect(screen.queryByTestId('level-bars')).toBeNull();
    expect(screen.getByTestId('dictation-notice')).toHaveTextContent(
      'The recording reached its 10-minute limit and has ended; its text is in the message.',
    );
    // The next recording clears the notice.
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Start dictation' }));
    });
    expect(screen.queryByTestId('dictation-notice')).toBeNull();
  });

  it('cancels on Escape anywhere in the page', async () => {
    let status = { ...ready, recording: true };
    const host = installNativeDouble({
      get_dictation_status: () => status,
      dictation_level: () => 0.3,
      cancel_dictation: () => {
        status = { ...status, recording: false };
        return null;
      },
    });
    mount();
    expect(await screen.findByTestId('level-bars')).toBeInTheDocument();
    await act(async () => {
      fireEvent.keyDown(document.body, { key: 'Escape' });
    });
    expect(host.calls.some((c) => c.command === 'cancel_dictation')).toBe(true);
    expect(screen.queryByTestId('level-bars')).toBeNull();
    expect(screen.queryByTestId('dictation-clock')).toBeNull();
    expect(box().value).toBe('');
  });

  it('leaves a recording alone while a menu opened over it takes the Escape', async () => {
    let status = { ...ready, recording: true };
    const host = installNativeDouble({
      get_dictation_status: () => status,
      dictation_level: () => 0.3,
      cancel_dictation: () => {
        status = { ...status, recording: false };
        return null;
      },
    });
    mount();
    expect(await screen.findByTestId('level-bars')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Attach' }));
    expect(screen.getByRole('menu')).toBeInTheDocument();
    await act(async () => {
      fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(host.calls.some((c) => c.command === 'cancel_dictation')).toBe(false);
    expect(screen.getByTestId('level-bars')).toBeInTheDocument();
    await act(async () => {
      fireEvent.keyDown(document.body, { key: 'Escape' });
    });
    expect(host.calls.some((c) => c.command === 'cancel_dictation')).toBe(true);
  });

  it('opens the voice settings when dictation is not ready', async () => {
    const onConfigureVoiceInput = vi.fn();
    const host = installNativeDouble({
      get_dictation_status: () => ({ ...ready, test_passed: false }),
    });
    mount({ onConfigureVoiceInput });
    const mic = await screen.findByRole('button', { name: 'Configure Voice Input in Settings' });
    await waitForStatus(host);
    expect(mic).toHaveAttribute('aria-disabled', 'true');
    await userEvent.click(mic);
    expect(onConfigureVoiceInput).toHaveBeenCalled();
    expect(host.calls.some((c) => c.command === 'start_dictation')).toBe(false);
  });

  it.each([
    [
      'a microphone that does not start',
      { start_dictation: () => ready },
      'Could not start the microphone.',
    ],
    [
      'a refusal of the host',
      {
        start_dictation: () => {
          throw 'The local voice model is not installed yet.';
        },
      },
      'Voice dictation is unavailable.',
    ],
  ])('shows an error line for %s', async (_, handlers, message) => {
    installNativeDouble({ get_dictation_status: () => ready, ...handlers });
    mount();
    const mic = await screen.findByRole('button', { name: 'Start dictation' });
    await userEvent.click(mic);
    expect(await screen.findByRole('alert')).toHaveTextContent(message);
  });

  it('takes the status that the voice settings announce', async () => {
    installNativeDouble({ get_dictation_status: () => ({ ...ready, supported: false }) });
    mount();
    await screen.findByRole('button', { name: 'Configure Voice Input in Settings' });
    await act(async () => {
      window.dispatchEvent(new CustomEvent('fernwick:voice-input-changed', { detail: ready }));
    });
    expect(screen.getByRole('button', { name: 'Start dictation' })).toBeInTheDocument();
  });

  it('shows no microphone in the compact composer or outside the desktop shell', () => {
    const view = mount();
    expect(screen.queryByRole('button', { name: /dictation|Voice Input/ })).toBeNull();
    view.unmount();
    installNativeDouble({ get_dictation_status: () => ready });
    mount({ compact: true });
    expect(screen.queryByRole('button', { name: /dictation|Voice Input/ })).toBeNull();
  });
});

async function waitForStatus(host: { calls: { command: string }[] }) {
  for (let i = 0; i < 20 && !host.calls.some((c) => c.command === 'get_dictation_status'); i++)
    await act(async () => {});
  await act(async () => {});
}

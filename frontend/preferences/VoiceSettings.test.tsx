// The voice settings against a scripted double of the host's bridge: each
// command answers from the test's table, and the slow ones wait for the test
// to let them finish, so every drawing in between can be looked at.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import type { DictationStatus } from '../shell/bridge';
import { installNativeDouble, removeNativeDouble } from '../shell/bridge/nativeDouble.testing';
import { initI18n, setLanguage } from '../shell/i18n';
import { SettingsPage } from './SettingsPage';
import { VoiceSettings, downloadPercent, formatMiB, voiceErrorText } from './VoiceSettings';
import { VoiceSettingsDialog } from './VoiceSettingsDialog';

const MODEL_BYTES = 147_964_211;

function status(changes: Partial<DictationStatus> = {}): DictationStatus {
  return {
    recording: false,
    model_installed: false,
    model_verified: false,
    test_passed: false,
    download_in_progress: false,
    model_name: 'Whisper Base English (local)',
    model_bytes: MODEL_BYTES,
    supported: true,
    device_summary: 'Linux 6.1.0 · x86_64',
    compatibility_reason: null,
    ...changes,
  };
}

const verified = status({ model_installed: true, model_verified: true });
const tested = status({ model_installed: true, model_verified: true, test_passed: true });

// A command answer that the test releases when it wants.
function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

let announced: DictationStatus[] = [];
const listen = (event: Event) => announced.push((event as CustomEvent<DictationStatus>).detail);

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await setLanguage('en');
  announced = [];
  window.addEventListener('fernwick:voice-input-changed', listen);
});

afterEach(() => {
  cleanup();
  window.removeEventListener('fernwick:voice-input-changed', listen);
  removeNativeDouble();
  vi.restoreAllMocks();
});

const commands = (host: ReturnType<typeof installNativeDouble>) =>
  host.calls.map((call) => call.command);

// Lets pending answers of the double reach the view.
const settle = () => act(async () => {});

const modelCard = () => within(screen.getByTestId('voice-model-card'));
const micCard = () => within(screen.getByTestId('voice-mic-card'));
const alertText = () => screen.queryByRole('alert')?.textContent ?? null;

describe('helpers', () => {
  it.each([
    [0, '0 MiB'],
    [undefined, '0 MiB'],
    [MODEL_BYTES, '141 MiB'],
    [1_572_864, '2 MiB'],
    [524_288, '1 MiB'],
  ])('formatMiB(%s) is %s', (bytes, text) => {
    expect(formatMiB(bytes)).toBe(text);
  });

  it.each([
    [null, status(), 0],
    [{ downloaded_bytes: 512, total_bytes: 1024 }, status(), 50],
    [{ downloaded_bytes: 2048, total_bytes: 1024 }, status(), 100],
    [{ downloaded_bytes: 10, total_bytes: 0 }, status({ model_bytes: 40 }), 25],
    [{ downloaded_bytes: 10, total_bytes: 0 }, null, 100],
  ])('percent of %j', (progress, current, percent) => {
    expect(downloadPercent(progress, current)).toBe(percent);
  });

  it.each([
    [new Error('Voice model download canceled.'), 'Voice model download canceled.'],
    ['The local voice model is not installed yet.', 'The local voice model is not installed yet.'],
    [{ code: 7 }, 'Voice Input could not complete that action.'],
    [new Error(''), 'Voice Input could not complete that action.'],
    [undefined, 'Voice Input could not complete that action.'],
  ])('voiceErrorText of %j', (reason, text) => {
    expect(voiceErrorText(reason, i18next.t)).toBe(text);
  });
});

describe('outside the desktop shell', () => {
  it('draws the heading and the desktop-only note and nothing else', () => {
    render(<VoiceSettings />);
    expect(screen.getByRole('heading', { name: 'Speak & type' })).toBeInTheDocument();
    expect(
      screen.getByText('Voice Input setup is available in the Tavrel Dazaze desktop app.'),
    ).toBeInTheDocument();
    expect(screen.queryByTestId('voice-model-card')).toBeNull();
    expect(screen.queryByRole('button')).toBeNull();
    expect(announced).toEqual([]);
  });
});

describe('opening', () => {
  it('shows and announces the status it reads, and leaves the test button idle', async () => {
    const host = installNativeDouble({ get_dictation_status: () => status() });
    render(<VoiceSettings />);
    await settle();
    expect(announced).toEqual([status()]);
    expect(screen.getByText('Private by design.')).toBeInTheDocument();
    expect(modelCard().getByText('Local voice model · 141 MiB')).toBeInTheDocument();
    expect(modelCard().getByRole('button', { name: 'Download' })).toBeEnabled();
    expect(micCard().getByText('Testing…')).toBeInTheDocument();
    expect(micCard().getByRole('button', { name: 'Test the microphone' })).toBeDisabled();
    expect(commands(host)).toEqual(['get_dictation_status']);
  });

  it('changes nothing when the status cannot be read', async () => {
    installNativeDouble({
      get_dictation_status: () => {
        throw 'no state';
      },
    });
    render(<VoiceSettings />);
    await settle();
    expect(announced).toEqual([]);
    expect(modelCard().getByRole('button', { name: 'Download' })).toBeDisabled();
    expect(alertText()).toBeNull();
  });

  it.each([
    [
      'passes',
      () => verified,
      (card: ReturnType<typeof modelCard>) => {
        expect(card.getByText('Verified')).toBeInTheDocument();
        expect(card.getByRole('button', { name: 'Repair' })).toBeInTheDocument();
        expect(card.getByRole('button', { name: 'Delete' })).toBeInTheDocument();
        expect(card.getByText('Installed and verified · 141 MiB')).toBeInTheDocument();
        expect(alertText()).toBeNull();
      },
    ],
    [
      'fails',
      () => {
        throw 'The voice model does not match its published checksum.';
      },
      (card: ReturnType<typeof modelCard>) => {
        expect(card.getByRole('button', { name: 'Download' })).toBeEnabled();
        expect(alertText()).toBe('The voice model does not match its published checksum.');
      },
    ],
  ])('verifies an installed, unverified model at once; when it %s', async (_, answer, check) => {
    const verify = later<void>();
    const host = installNativeDouble({
      get_dictation_status: () => status({ model_installed: true }),
      verify_dictation_model: async () => {
        await verify.promise;
        return answer();
      },
    });
    render(<VoiceSettings />);
    await settle();
    expect(modelCard().getByText('Verifying…')).toBeInTheDocument();
    expect(modelCard().queryByRole('button', { name: 'Download' })).toBeNull();
    await act(async () => verify.resolve());
    expect(modelCard().queryByText('Verifying…')).toBeNull();
    check(modelCard());
    expect(commands(host)).toEqual(['get_dictation_status', 'verify_dictation_model']);
  });

  it.each([
    ['the host’s reason', 'Voice Input requires Windows 10 22H2 or Windows 11.'],
    ['"Unsupported" without a reason', null],
  ])('on an unsupported device shows %s and keeps Download disabled', async (_, reason) => {
    installNativeDouble({
      get_dictation_status: () => status({ supported: false, compatibility_reason: reason }),
    });
    render(<VoiceSettings />);
    await settle();
    expect(screen.getByTestId('voice-compatibility')).toHaveTextContent(reason ?? 'Unsupported');
    expect(modelCard().getByRole('button', { name: 'Download' })).toBeDisabled();
  });

  it('shows a download started elsewhere with its Stop button', async () => {
    const host = installNativeDouble({
      get_dictation_status: () => status({ download_in_progress: true }),
    });
    render(<VoiceSettings />);
    await settle();
    expect(modelCard().getByRole('button', { name: 'Stop' })).toBeInTheDocument();
    act(() =>
      host.emit('dictation-download-progress', {
        downloaded_bytes: MODEL_BYTES / 2,
        total_bytes: MODEL_BYTES,
      }),
    );
    expect(screen.getByTestId('voice-progress')).toHaveTextContent('71 MiB of 141 MiB');
    expect(screen.getByTestId('voice-progress')).toHaveTextContent('50%');
  });
});

describe('download', () => {
  it('follows the progress events and ends verified', async () => {
    const download = later<DictationStatus>();
    const host = installNativeDouble({
      get_dictation_status: () => status(),
      download_dictation_model: () => download.promise,
    });
    render(<VoiceSettings />);
    await settle();
    fireEvent.click(modelCard().getByRole('button', { name: 'Download' }));
    const row = screen.getByTestId('voice-progress');
    expect(row).toHaveTextContent('0 MiB of 141 MiB');
    expect(row).toHaveTextContent('0%');
    expect(modelCard().getByRole('button', { name: 'Stop' })).toBeInTheDocument();

    act(() =>
      host.emit('dictation-download-progress', {
        downloaded_bytes: 37 * 1024 * 1024,
        total_bytes: MODEL_BYTES,
      }),
    );
    expect(row).toHaveTextContent('37 MiB of 141 MiB');
    expect(row).toHaveTextContent('26%');
    expect(screen.getByRole('progressbar')).toHaveAttribute('aria-valuenow', '26');

    // A host that reports more than it expected never pushes the bar past 100.
    act(() =>
      host.emit('dictation-download-progress', {
        downloaded_bytes: MODEL_BYTES * 2,
        total_bytes: MODEL_BYTES,
      }),
    );
    expect(row).toHaveTextContent('100%');
    expect(row).not.toHaveTextContent('200%');

    await act(async () => download.resolve(verified));
    expect(screen.queryByTestId('voice-progress')).toBeNull();
    expect(modelCard().getByText('Verified')).toBeInTheDocument();
    expect(announced).toEqual([status(), verified]);
    expect(micCard().getByRole('button', { name: 'Test the microphone' })).toBeEnabled();
  });

  it('Stop shows the host’s cancel sentence and then follows the status read afterwards', async () => {
    const download = later<DictationStatus>();
    let current = status();
    const host = installNativeDouble({
      get_dictation_status: () => current,
      download_dictation_model: () => download.promise,
      cancel_dictation_model_download: () => {
        download.reject('Voice model download canceled.');
        return null;
      },
    });
    render(<VoiceSettings />);
    await settle();
    fireEvent.click(modelCard().getByRole('button', { name: 'Download' }));
    current = status({ download_in_progress: false });
    await act(async () => {
      fireEvent.click(modelCard().getByRole('button', { name: 'Stop' }));
    });
    await settle();
    expect(alertText()).toBe('Voice model download canceled.');
    expect(modelCard().getByRole('button', { name: 'Download' })).toBeEnabled();
    expect(screen.queryByTestId('voice-progress')).toBeNull();
    expect(commands(host)).toEqual([
      'get_dictation_status',
      'download_dictation_model',
      'cancel_dictation_model_download',
      'get_dictation_status',
    ]);
    expect(announced).toHaveLength(2);
  });

  it('a failing stop request is ignored', async () => {
    const download = later<DictationStatus>();
    installNativeDouble({
      get_dictation_status: () => status(),
      download_dictation_model: () => download.promise,
      cancel_dictation_model_download: () => {
        throw 'gone';
      },
    });
    render(<VoiceSettings />);
    await settle();
    fireEvent.click(modelCard().getByRole('button', { name: 'Download' }));
    await act(async () => {
      fireEvent.click(modelCard().getByRole('button', { name: 'Stop' }));
    });
    expect(alertText()).toBeNull();
    expect(modelCard().getByRole('button', { name: 'Stop' })).toBeInTheDocument();
  });
});

describe('repair and delete', () => {
  it('Repair deletes the model, then downloads it again with progress', async () => {
    const download = later<DictationStatus>();
    const host = installNativeDouble({
      get_dictation_status: () => tested,
      delete_dictation_model: () => status(),
      download_dictation_model: () => download.promise,
    });
    render(<VoiceSettings />);
    await settle();
    await act(async () => {
      fireEvent.click(modelCard().getByRole('button', { name: 'Repair' }));
    });
    expect(modelCard().getByText('Local voice model · 141 MiB')).toBeInTheDocument();
    expect(screen.getByTestId('voice-progress')).toHaveTextContent('0 MiB of 141 MiB');
    expect(commands(host)).toEqual([
      'get_dictation_status',
      'delete_dictation_model',
      'download_dictation_model',
    ]);
    await act(async () => download.resolve(verified));
    expect(modelCard().getByText('Verified')).toBeInTheDocument();
    expect(announced).toEqual([tested, status(), verified]);
  });

  it('a failing delete under Repair shows its text and starts no download', async () => {
    const host = installNativeDouble({
      get_dictation_status: () => verified,
      delete_dictation_model: () => {
        throw 'Could not delete the voice model: permission denied';
      },
    });
    render(<VoiceSettings />);
    await settle();
    await act(async () => {
      fireEvent.click(modelCard().getByRole('button', { name: 'Repair' }));
    });
    expect(alertText()).toBe('Could not delete the voice model: permission denied');
    expect(commands(host)).not.toContain('download_dictation_model');
    expect(modelCard().getByText('Verified')).toBeInTheDocument();
  });

  it.each([
    [false, ['get_dictation_status'], 'Verified'],
    [true, ['get_dictation_status', 'delete_dictation_model'], 'Local voice model · 141 MiB'],
  ])('Delete confirmed %s', async (answer, called, shown) => {
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(answer);
    const host = installNativeDouble({
      get_dictation_status: () => tested,
      delete_dictation_model: () => status(),
    });
    render(<VoiceSettings />);
    await settle();
    await act(async () => {
      fireEvent.click(modelCard().getByRole('button', { name: 'Delete' }));
    });
    expect(confirm).toHaveBeenCalledWith('Delete this model?');
    expect(commands(host)).toEqual(called);
    expect(modelCard().getByText(shown)).toBeInTheDocument();
    expect(announced).toHaveLength(called.length);
  });

  it.each([['Delete'], ['Repair']])(
    '%s is busy until the host answered; a double press deletes once and asks once',
    async (label) => {
      const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
      const deleted = later<DictationStatus>();
      const host = installNativeDouble({
        get_dictation_status: () => tested,
        delete_dictation_model: () => deleted.promise,
        download_dictation_model: () => tested,
      });
      render(<VoiceSettings />);
      await settle();
      const button = modelCard().getByRole('button', { name: label });
      fireEvent.click(button);
      fireEvent.click(button);
      await settle();
      expect(button).toBeDisabled();
      expect(button).toHaveAttribute('aria-busy', 'true');
      await act(async () => deleted.resolve(status()));
      await settle();
      expect(commands(host).filter((c) => c === 'delete_dictation_model')).toHaveLength(1);
      expect(confirm).toHaveBeenCalledTimes(label === 'Delete' ? 1 : 0);
    },
  );
});

describe('microphone test', () => {
  function scriptedTest() {
    let current = verified;
    const stop = later<string>();
    const host = installNativeDouble({
      get_dictation_status: () => current,
      start_dictation: () => (current = { ...verified, recording: true }),
      stop_dictation: async () => {
        const text = await stop.promise;
        current = verified;
        return text;
      },
      mark_dictation_test_passed: () => (current = tested),
    });
    return { host, stop };
  }

  it('two presses: listening, then the heard text, "● Ready" and "Test again"', async () => {
    const { host, stop } = scriptedTest();
    render(<VoiceSettings />);
    await settle();
    await act(async () => {
      fireEvent.click(micCard().getByRole('button', { name: 'Test the microphone' }));
    });
    expect(micCard().getByRole('status')).toHaveTextContent('Listening…');
    const button = micCard().getByRole('button', { name: 'Stop checking' });
    fireEvent.click(button);
    expect(micCard().getByRole('button', { name: 'Transcribing…' })).toBeDisabled();
    expect(micCard().queryByRole('status')).toBeNull();
    await act(async () => stop.resolve('  Hello from the microphone. '));
    expect(screen.getByTestId('voice-heard')).toHaveTextContent('“Hello from the microphone.”');
    expect(micCard().getByText('● Ready')).toBeInTheDocument();
    expect(micCard().getByText('Test the microphone')).toBeInTheDocument();
    expect(micCard().getByRole('button', { name: 'Test again' })).toBeEnabled();
    expect(commands(host)).toEqual([
      'get_dictation_status',
      'start_dictation',
      'stop_dictation',
      'mark_dictation_test_passed',
    ]);
    expect(announced).toEqual([verified, { ...verified, recording: true }, tested]);
    expect(alertText()).toBeNull();
  });

  it('a test that hears nothing stays unmarked and shows the recording ended', async () => {
    const { host, stop } = scriptedTest();
    render(<VoiceSettings />);
    await settle();
    await act(async () => {
      fireEvent.click(micCard().getByRole('button', { name: 'Test the microphone' }));
    });
    fireEvent.click(micCard().getByRole('button', { name: 'Stop checking' }));
    await act(async () => stop.resolve('   '));
    await settle();
    expect(alertText()).toBe('No speech detected — try again.');
    expect(commands(host)).not.toContain('mark_dictation_test_passed');
    expect(commands(host).at(-1)).toBe('get_dictation_status');
    expect(micCard().queryByRole('status')).toBeNull();
    expect(micCard().getByRole('button', { name: 'Test the microphone' })).toBeEnabled();
    expect(screen.queryByTestId('voice-heard')).toBeNull();
    expect(micCard().queryByText('● Ready')).toBeNull();
  });

  it('the button is busy while the start is out; a double press starts one recording', async () => {
    let current = verified;
    const start = later<DictationStatus>();
    const host = installNativeDouble({
      get_dictation_status: () => current,
      start_dictation: async () => (current = await start.promise),
    });
    render(<VoiceSettings />);
    await settle();
    const button = micCard().getByRole('button', { name: 'Test the microphone' });
    fireEvent.click(button);
    fireEvent.click(button);
    await settle();
    expect(button).toBeDisabled();
    fireEvent.click(button);
    // Until the host answers, audio has not arrived: no "Listening…" yet.
    expect(micCard().queryByRole('status')).toBeNull();
    await act(async () => start.resolve({ ...verified, recording: true }));
    expect(micCard().getByRole('status')).toHaveTextContent('Listening…');
    expect(micCard().getByRole('button', { name: 'Stop checking' })).toBeEnabled();
    expect(commands(host).filter((c) => c === 'start_dictation')).toHaveLength(1);
    expect(alertText()).toBeNull();
  });

  it('a test recording that reaches the length limit ends as the second press would', async () => {
    const { host, stop } = scriptedTest();
    render(<VoiceSettings />);
    await settle();
    await act(async () => {
      fireEvent.click(micCard().getByRole('button', { name: 'Test the microphone' }));
    });
    act(() => host.emit('dictation-recording-ended', { reason: 'length_limit' }));
    expect(micCard().getByRole('button', { name: 'Transcribing…' })).toBeDisabled();
    await act(async () => stop.resolve('Ten minutes of words.'));
    expect(screen.getByTestId('voice-heard')).toHaveTextContent('“Ten minutes of words.”');
    expect(commands(host)).toEqual([
      'get_dictation_status',
      'start_dictation',
      'stop_dictation',
      'mark_dictation_test_passed',
    ]);
    // Without a recording the event changes nothing.
    act(() => host.emit('dictation-recording-ended', { reason: 'length_limit' }));
    await settle();
    expect(commands(host)).toHaveLength(4);
  });

  it('a refused start shows the host’s sentence and rereads the status', async () => {
    const host = installNativeDouble({
      get_dictation_status: () => verified,
      start_dictation: () => {
        throw 'Could not open the microphone: no input device';
      },
    });
    render(<VoiceSettings />);
    await settle();
    await act(async () => {
      fireEvent.click(micCard().getByRole('button', { name: 'Test the microphone' }));
    });
    await settle();
    expect(alertText()).toBe('Could not open the microphone: no input device');
    expect(commands(host)).toEqual([
      'get_dictation_status',
      'start_dictation',
      'get_dictation_status',
    ]);
    expect(micCard().getByRole('button', { name: 'Test the microphone' })).toBeEnabled();
  });
});

describe('lifetime', () => {
  it('releases the progress subscription on closing; a later answer is still announced', async () => {
    const download = later<DictationStatus>();
    const host = installNativeDouble({
      get_dictation_status: () => status(),
      download_dictation_model: () => download.promise,
    });
    const view = render(<VoiceSettings />);
    await settle();
    expect(host.listeners.get('dictation-download-progress')?.size).toBe(1);
    fireEvent.click(modelCard().getByRole('button', { name: 'Download' }));
    view.unmount();
    expect(host.listeners.get('dictation-download-progress')?.size).toBe(0);
    await act(async () => download.resolve(verified));
    expect(announced).toEqual([status(), verified]);
    expect(commands(host)).not.toContain('cancel_dictation_model_download');
  });

  it('applies nothing of an opening that ends before the host answers', async () => {
    const first = later<DictationStatus>();
    const host = installNativeDouble({ get_dictation_status: () => first.promise });
    const view = render(<VoiceSettings />);
    view.unmount();
    await act(async () => first.resolve(status({ model_installed: true })));
    expect(announced).toEqual([]);
    expect(commands(host)).toEqual(['get_dictation_status']);
    expect(host.listeners.get('dictation-download-progress')?.size ?? 0).toBe(0);
  });
});

describe('where it is shown', () => {
  it('the dialog opens modally with the close button focused and closes on Escape', async () => {
    // The test window has no modal dialogs of its own; these stand in for the
    // browser's, which mark the element open.
    const proto = HTMLDialogElement.prototype as Partial<HTMLDialogElement>;
    const had = { showModal: proto.showModal, close: proto.close };
    const showModal = vi.fn(function (this: HTMLDialogElement) {
      this.setAttribute('open', '');
    });
    const closeDialog = vi.fn(function (this: HTMLDialogElement) {
      this.removeAttribute('open');
    });
    Object.assign(proto, { showModal, close: closeDialog });
    try {
      installNativeDouble({ get_dictation_status: () => verified });
      const onClose = vi.fn();
      const view = render(<VoiceSettingsDialog onClose={onClose} />);
      await settle();
      const dialog = screen.getByRole('dialog', { name: 'Speak & type' });
      expect(showModal).toHaveBeenCalledTimes(1);
      expect(dialog).toHaveClass('ocean-voice-dialog');
      const close = within(dialog).getByRole('button', { name: 'Close' });
      expect(dialog.firstElementChild).toBe(close);
      expect(close).toHaveFocus();
      expect(within(dialog).getByTestId('voice-settings')).toBeInTheDocument();
      fireEvent(dialog, new Event('cancel', { cancelable: true }));
      fireEvent.click(close);
      expect(onClose).toHaveBeenCalledTimes(2);
      view.unmount();
      expect(closeDialog).toHaveBeenCalledTimes(1);
    } finally {
      for (const [name, value] of Object.entries(had)) {
        if (value) Object.assign(proto, { [name]: value });
        else delete proto[name as keyof typeof had];
      }
    }
  });

  it('the settings page shows the view for the route word "voice"', async () => {
    installNativeDouble({ get_dictation_status: () => status() });
    render(
      <SettingsPage
        initialTab="voice"
        onModelSelected={() => {}}
        onBack={() => {}}
        onOpenPersona={() => {}}
      />,
    );
    await settle();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Speak & type');
    expect(screen.getByTestId('voice-settings')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Download' })).toBeEnabled();
  });

  it.each([
    ['de', 'Herunterladen', 'Lokales Sprachmodell · 141 MiB'],
    ['ar', 'تنزيل', 'نموذج صوتي محلي · 141 MiB'],
    ['zh', '下载', '本地语音模型 · 141 MiB'],
  ] as const)('speaks %s', async (language, button, line) => {
    await act(() => setLanguage(language));
    installNativeDouble({ get_dictation_status: () => status() });
    render(<VoiceSettings />);
    await settle();
    expect(screen.getByRole('button', { name: button })).toBeInTheDocument();
    expect(screen.getByText(line)).toBeInTheDocument();
  });
});

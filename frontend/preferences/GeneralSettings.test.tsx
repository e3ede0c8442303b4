// The look-and-feel tab against a scripted host bridge, and the trusted
// workspaces card against a recorded server.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
} from '../shell/api/fetchDouble.testing';
import { installNativeDouble, removeNativeDouble } from '../shell/bridge/nativeDouble.testing';
import { initI18n, languageKey, setLanguage } from '../shell/i18n';
import { textSizeKey, themeKey } from '../shell/theme';
import { GeneralSettings, UpdateCheckButton } from './GeneralSettings';
import { TrustedWorkspacesCard } from './TrustedWorkspacesCard';

function later<T>() {
  let resolve!: (value: T) => void;
  let reject!: (reason: unknown) => void;
  const promise = new Promise<T>((yes, no) => {
    resolve = yes;
    reject = no;
  });
  return { promise, resolve, reject };
}

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await setLanguage('en');
  // Start with nothing saved: no theme, text size or language.
  window.localStorage.clear();
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
});

afterEach(() => {
  cleanup();
  removeNativeDouble();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('GeneralSettings', () => {
  it('applies and stores the theme at once; "Auto" removes the stored choice', () => {
    render(<GeneralSettings />);
    const themes = screen.getAllByRole('radiogroup', { name: 'Appearance' })[0];
    expect(
      within(themes)
        .getAllByRole('radio')
        .map((r) => r.textContent),
    ).toEqual(['Light', 'Dark', 'Auto']);
    fireEvent.click(within(themes).getByRole('radio', { name: 'Dark' }));
    expect(document.documentElement).toHaveAttribute('data-theme', 'dark');
    expect(window.localStorage.getItem(themeKey)).toBe('dark');
    expect(within(themes).getByRole('radio', { name: 'Dark' })).toHaveAttribute(
      'aria-checked',
      'true',
    );
    fireEvent.click(within(themes).getByRole('radio', { name: 'Auto' }));
    expect(window.localStorage.getItem(themeKey)).toBeNull();
  });

  it('sets the text size by its buttons', () => {
    render(<GeneralSettings />);
    fireEvent.click(screen.getByTestId('text-size-large'));
    expect(window.localStorage.getItem(textSizeKey)).toBe('large');
    expect(screen.getByTestId('text-size-large')).toHaveAttribute('aria-checked', 'true');
  });

  it('switches the language at once and "System" clears the saved one', async () => {
    render(<GeneralSettings />);
    const list = screen.getByRole('combobox', { name: 'Interface language' }) as HTMLSelectElement;
    expect(list.value).toBe('system');
    expect(
      within(list)
        .getAllByRole('option')
        .map((o) => o.getAttribute('value')),
    ).toEqual(['system', 'en', 'zh', 'es', 'de', 'fr', 'ar']);
    expect(within(list).getByRole('option', { name: 'Deutsch' })).toHaveAttribute('lang', 'de');
    fireEvent.change(list, { target: { value: 'de' } });
    await waitFor(() => expect(i18next.language).toBe('de'));
    expect(window.localStorage.getItem(languageKey)).toBe('de');
    fireEvent.change(screen.getByRole('combobox', { name: 'Sprache der Oberfläche' }), {
      target: { value: 'system' },
    });
    await waitFor(() => expect(i18next.language).toBe('en'));
    expect(window.localStorage.getItem(languageKey)).toBeNull();
    expect(list.value).toBe('system');
  });

  it('draws no host cards and sends no command outside the desktop shell', () => {
    render(<GeneralSettings />);
    expect(screen.queryByText('Always-on')).toBeNull();
    expect(screen.queryByText('App updates')).toBeNull();
  });

  it('shows what the host reports after a change, not the click', async () => {
    const autostart = false;
    const host = installNativeDouble({
      get_autostart: () => autostart,
      get_keep_awake: () => true,
      // The host keeps start at login off whatever it is asked.
      set_autostart: () => autostart,
      set_keep_awake: (args) => {
        if (args?.enabled === false) throw 'refused';
        return true;
      },
      check_for_update: () => null,
    });
    render(<GeneralSettings />);
    const login = screen.getByTestId('settings-open-at-login') as HTMLInputElement;
    const awake = screen.getByTestId('settings-keep-awake') as HTMLInputElement;
    await waitFor(() => expect(awake.checked).toBe(true));
    expect(login.checked).toBe(false);
    fireEvent.click(login);
    await waitFor(() =>
      expect(host.calls.filter((c) => c.command === 'set_autostart')).toEqual([
        { command: 'set_autostart', args: { enabled: true } },
      ]),
    );
    await act(async () => {});
    expect(login.checked).toBe(false);
    expect(await screen.findByTestId('settings-host-failed')).toHaveTextContent(
      "That didn't go through. Try again.",
    );
    // A switch-off the host refused is read again: keep-awake is still on,
    // and the page says the change did not go through.
    fireEvent.click(awake);
    await waitFor(() =>
      expect(host.calls.filter((c) => c.command === 'set_keep_awake')).toHaveLength(1),
    );
    await waitFor(() => expect(awake).toBeEnabled());
    expect(awake.checked).toBe(true);
    expect(screen.getByTestId('settings-host-failed')).toHaveTextContent(
      "That didn't go through. Try again.",
    );
    expect(screen.getByText('App updates')).toBeInTheDocument();
  });

  it('sends one change for a double click while the host answers', async () => {
    const pending = later<boolean>();
    const host = installNativeDouble({
      get_autostart: () => false,
      get_keep_awake: () => false,
      set_autostart: () => pending.promise,
      check_for_update: () => null,
    });
    render(<GeneralSettings />);
    const login = screen.getByTestId('settings-open-at-login') as HTMLInputElement;
    await act(async () => {});
    fireEvent.click(login);
    expect(login).toBeDisabled();
    fireEvent.click(login);
    await act(async () => pending.resolve(true));
    expect(login.checked).toBe(true);
    expect(login).toBeEnabled();
    expect(host.calls.filter((c) => c.command === 'set_autostart')).toHaveLength(1);
    expect(screen.queryByTestId('settings-host-failed')).toBeNull();
  });
});

describe('UpdateCheckButton', () => {
  it('makes one host call for two fast presses and then says it is the latest', async () => {
    const pending = later<null>();
    const host = installNativeDouble({ check_for_update: () => pending.promise });
    render(<UpdateCheckButton />);
    const button = screen.getByTestId('settings-update-check');
    fireEvent.click(button);
    fireEvent.click(button);
    expect(button).toBeDisabled();
    expect(button).toHaveTextContent('Checking…');
    await act(async () => pending.resolve(null));
    expect(host.calls.filter((c) => c.command === 'check_for_update')).toHaveLength(1);
    expect(screen.getByRole('status')).toHaveTextContent("You're on the latest version.");
  });

  it('offers the found version and stays downloading after its press unless that fails', async () => {
    let install: () => unknown = () => null;
    installNativeDouble({
      check_for_update: () => ({ version: '2.0.1', notes: '', url: '' }),
      install_update: () => install(),
    });
    render(<UpdateCheckButton />);
    fireEvent.click(screen.getByTestId('settings-update-check'));
    const view = await screen.findByTestId('settings-update-install');
    expect(view).toHaveTextContent('View version 2.0.1');
    fireEvent.click(view);
    await act(async () => {});
    expect(screen.getByTestId('settings-update-check')).toBeDisabled();
    expect(screen.getByRole('status')).toHaveTextContent(
      "Downloading — Tavrel Dazaze restarts by itself when it's ready.",
    );
    cleanup();

    install = () => {
      throw 'no network';
    };
    render(<UpdateCheckButton />);
    fireEvent.click(screen.getByTestId('settings-update-check'));
    fireEvent.click(await screen.findByTestId('settings-update-install'));
    expect(await screen.findByText("Couldn't check right now.")).toBeInTheDocument();
    expect(screen.getByTestId('settings-update-check')).toBeEnabled();
  });

  it('reports a failed check and lets it be repeated', async () => {
    installNativeDouble({
      check_for_update: () => {
        throw 'offline';
      },
    });
    render(<UpdateCheckButton />);
    fireEvent.click(screen.getByTestId('settings-update-check'));
    expect(await screen.findByText("Couldn't check right now.")).toBeInTheDocument();
    expect(screen.getByTestId('settings-update-check')).toBeEnabled();
  });
});

describe('TrustedWorkspacesCard', () => {
  it('lists the folders with their allowances and revokes one after confirmation', async () => {
    let trusted = [
      { workspace: '/home/me/site', requested_commands: ['npm test', 'make'], exists: false },
      { workspace: '/home/me/notes', requested_commands: [], exists: true },
    ];
    const http = installFetchDouble((request) => {
      if (request.url.endsWith('/v1/workspaces/trusted')) return { body: { workspaces: trusted } };
      if (request.url.endsWith('/v1/workspaces/trust')) {
        trusted = trusted.filter((w) => w.workspace !== (request.body as { path: string }).path);
        return { body: { ok: true } };
      }
      return { body: {} };
    });
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValue(true);
    render(<TrustedWorkspacesCard />);
    expect(screen.getByText('Loading…')).toBeInTheDocument();
    expect(
      await screen.findByText('2 project command allowances · Folder unavailable'),
    ).toBeInTheDocument();
    expect(
      screen.getByText('No project command allowances currently declared'),
    ).toBeInTheDocument();

    const revoke = screen.getAllByRole('button', { name: 'Revoke' });
    fireEvent.click(revoke[0]);
    expect(confirm).toHaveBeenCalledWith('Revoke command trust for /home/me/site?');
    expect(http.requests.some((r) => r.url.endsWith('/v1/workspaces/trust'))).toBe(false);
    fireEvent.click(revoke[0]);
    await waitFor(() => expect(screen.queryByText('/home/me/site')).toBeNull());
    expect(http.requests.find((r) => r.url.endsWith('/v1/workspaces/trust'))?.body).toEqual({
      path: '/home/me/site',
      trusted: false,
    });
  });

  it.each([
    ['500 {detail}', { status: 500, body: { detail: 'Disk full.' } }],
    ['non-JSON 500', { status: 500, text: 'broken' }],
    ['network failure', 'network'],
  ] as const)('says a list that cannot be read (%s) could not be read', async (_form, failure) => {
    installFetchDouble(() => {
      if (failure === 'network') throw new TypeError('Failed to fetch');
      return failure;
    });
    render(<TrustedWorkspacesCard />);
    expect(await screen.findByTestId('trusted-workspaces-unread')).toHaveTextContent(
      "Couldn't load this. Try again.",
    );
    expect(screen.queryByText('No workspaces are trusted.')).toBeNull();
    expect(screen.queryByText('Loading…')).toBeNull();
  });

  it('keeps the folders last read when the read after a refused revoke fails', async () => {
    let fail = false;
    installFetchDouble((request) => {
      if (fail) return { status: 500, body: { detail: 'Disk full.' } };
      if (request.url.endsWith('/v1/workspaces/trusted'))
        return { body: { workspaces: [{ workspace: '/home/me/site' }] } };
      return { body: {} };
    });
    vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<TrustedWorkspacesCard />);
    const revoke = await screen.findByRole('button', { name: 'Revoke' });
    fail = true;
    fireEvent.click(revoke);
    expect(await screen.findByText('Disk full.')).toBeInTheDocument();
    expect(await screen.findByTestId('trusted-workspaces-unread')).toHaveTextContent(
      "Couldn't load a fresh view; this may be out of date.",
    );
    expect(screen.getByText('/home/me/site')).toBeInTheDocument();
  });
});

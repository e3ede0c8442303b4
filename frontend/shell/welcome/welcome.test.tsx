import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetchDouble, useTestServerGlobals } from '../api/fetchDouble.testing';
import { announceUpdate, type UpdateInfo } from '../bridge';
import { installNativeDouble } from '../bridge/nativeDouble.testing';
import { initI18n } from '../i18n';
import { UpdateBanner } from './UpdateBanner';
import { WelcomeDialog } from './WelcomeDialog';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
beforeEach(() => useTestServerGlobals());
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.useRealTimers();
  delete window.__FERNWICK_NATIVE__;
});

describe('the welcome', () => {
  it.each([
    ['the close button', { name: 'Close' }, null],
    ['the primary button', { name: 'Explore examples' }, null],
    ['choosing a model', { name: /Choose your AI/ }, 'models'],
    ['connecting a phone', { name: /Connect your phone/ }, 'connections'],
  ])('%s saves the flag, then finishes with its choice', async (_, button, choice) => {
    const { requests } = installFetchDouble(() => ({ body: { ok: true } }));
    const done = vi.fn();
    render(<WelcomeDialog onDone={done} />);
    await userEvent.click(screen.getByRole('button', button));
    await vi.waitFor(() => expect(done).toHaveBeenCalledWith(choice));
    expect(requests.map((r) => [r.method, r.url.replace(/^.*\/v1/, '/v1'), r.body])).toEqual([
      ['POST', '/v1/settings/onboarded', { value: true }],
    ]);
  });

  it('finishes on Escape after saving, without closing itself first', async () => {
    installFetchDouble(() => ({ body: { ok: true } }));
    const done = vi.fn();
    render(<WelcomeDialog onDone={done} />);
    const cancel = new Event('cancel', { cancelable: true });
    act(() => void screen.getByTestId('welcome-dialog').dispatchEvent(cancel));
    expect(cancel.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(done).toHaveBeenCalledWith(null));
  });

  it.each([
    ['the server is unreachable', () => Promise.reject(new TypeError('Failed to fetch'))],
    ['the server refuses', () => ({ status: 500, body: { detail: 'nope' } })],
  ])('stays open with the retry line when %s', async (_, answer) => {
    installFetchDouble(answer as never);
    const done = vi.fn();
    render(<WelcomeDialog onDone={done} />);
    await userEvent.click(screen.getByRole('button', { name: /Choose your AI/ }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'Could not save your preference. Please try again.',
    );
    expect(done).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Explore examples' })).toBeEnabled();
  });

  it('ignores a second press while saving and says it is preparing', async () => {
    let answer: (value: unknown) => void = () => {};
    const { requests } = installFetchDouble(
      () => new Promise((r) => (answer = () => r({ body: { ok: true } }))) as never,
    );
    const done = vi.fn();
    render(<WelcomeDialog onDone={done} />);
    fireEvent.click(screen.getByRole('button', { name: 'Explore examples' }));
    fireEvent.click(screen.getByRole('button', { name: /Choose your AI/ }));
    expect(await screen.findByRole('button', { name: /Preparing…/ })).toBeDisabled();
    answer(null);
    await vi.waitFor(() => expect(done).toHaveBeenCalledTimes(1));
    expect(done).toHaveBeenCalledWith(null);
    expect(requests).toHaveLength(1);
  });
});

describe('the update banner', () => {
  const release = (version: string, notes = 'Fixes.'): UpdateInfo => ({
    version,
    notes,
    url: `https://example.test/worker/${version}`,
  });

  it('checks 2 s after start and shows a newer release; "Later" hides it through later checks', async () => {
    // The clock moves only when the test moves it, so a busy machine cannot
    // carry it past the first check early.
    vi.useFakeTimers();
    const native = installNativeDouble({ check_for_update: () => release('1.0.7') });
    render(<UpdateBanner />);
    await act(() => vi.advanceTimersByTimeAsync(1999));
    expect(screen.queryByTestId('update-banner')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(screen.getByText('Tavrel Dazaze v1.0.7 is available.')).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Later' }));
    expect(screen.queryByTestId('update-banner')).toBeNull();
    await act(() => vi.advanceTimersByTimeAsync(1_800_000));
    expect(native.calls.filter((c) => c.command === 'check_for_update')).toHaveLength(2);
    expect(screen.queryByTestId('update-banner')).toBeNull();
    // An announcement (the version label's manual check) shows it again.
    act(() => announceUpdate(release('1.0.7')));
    expect(screen.getByTestId('update-banner')).toBeVisible();
  });

  it('replaces a shown release by a newer one and resets its state', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    let latest = release('1.0.7');
    installNativeDouble({
      check_for_update: () => latest,
      install_update: () => Promise.reject('UPDATE_NETWORK'),
    });
    render(<UpdateBanner />);
    await act(() => vi.advanceTimersByTimeAsync(2000));
    fireEvent.click(await screen.findByRole('button', { name: 'View update' }));
    expect(await screen.findByText("Couldn't open the update page. Please retry.")).toBeVisible();
    latest = release('1.0.8', '');
    await act(() => vi.advanceTimersByTimeAsync(1_800_000));
    expect(await screen.findByText('Tavrel Dazaze v1.0.8 is available.')).toBeVisible();
    expect(screen.queryByText("Couldn't open the update page. Please retry.")).toBeNull();
    expect(screen.queryByText('What’s new')).toBeNull();
  });

  it('reads "Opening update…" while the page opens, then offers it again', async () => {
    let finish: () => void = () => {};
    installNativeDouble({ install_update: () => new Promise<void>((r) => (finish = r)) });
    render(<UpdateBanner />);
    act(() => announceUpdate(release('1.0.7')));
    fireEvent.click(await screen.findByRole('button', { name: 'View update' }));
    expect(screen.getByRole('button', { name: 'Opening update…' })).toBeDisabled();
    expect(screen.getByRole('button', { name: 'Later' })).toBeDisabled();
    await act(async () => finish());
    expect(await screen.findByRole('button', { name: 'View update' })).toBeEnabled();
    expect(screen.getByText('What’s new')).toBeVisible();
  });

  it('ignores announcements without a proper version or notes', async () => {
    installNativeDouble({});
    render(<UpdateBanner />);
    act(() => {
      window.dispatchEvent(
        new CustomEvent('tavrel:update-available', { detail: { version: '1.0', notes: '' } }),
      );
      window.dispatchEvent(
        new CustomEvent('tavrel:update-available', { detail: { version: '1.0.9' } }),
      );
    });
    expect(screen.queryByTestId('update-banner')).toBeNull();
  });

  it('never checks and never shows in a plain browser', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    render(<UpdateBanner />);
    await act(() => vi.advanceTimersByTimeAsync(3_700_000));
    act(() => announceUpdate(release('1.0.7')));
    expect(screen.queryByTestId('update-banner')).toBeNull();
  });
});

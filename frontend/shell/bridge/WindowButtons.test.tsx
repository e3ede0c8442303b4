import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { initI18n, setLanguage } from '../i18n';
import { LegalLinks, legalSiteBase } from './LegalLinks';
import { WindowButtons } from './WindowButtons';
import { installNativeDouble, removeNativeDouble } from './nativeDouble.testing';

beforeAll(async () => {
  await initI18n();
});

afterEach(() => {
  cleanup();
  removeNativeDouble();
  delete window.__TAVREL_NATIVE_WINDOW__;
  delete window.webkit;
  delete window.__ZEL_PLATFORM__;
  vi.restoreAllMocks();
});

describe('WindowButtons', () => {
  it('renders nothing in a plain browser', () => {
    const { container } = render(<WindowButtons />);
    expect(container).toBeEmptyDOMElement();
  });

  it('offers minimize, maximize and close in that order inside the shell', async () => {
    window.__ZEL_PLATFORM__ = 'windows';
    const native = installNativeDouble();
    render(<WindowButtons />);
    const group = screen.getByRole('region', { name: 'Window controls' });
    expect(group).toHaveAttribute('data-platform', 'windows');
    const buttons = screen.getAllByRole('button');
    expect(buttons.map((button) => button.getAttribute('aria-label'))).toEqual([
      'Minimize',
      'Maximize or restore',
      'Close window',
    ]);
    expect(buttons.map((button) => button.getAttribute('title'))).toEqual([
      'Minimize',
      'Maximize or restore',
      'Close window',
    ]);
    expect(buttons[2]).toHaveClass('dazaze-window-close');
    for (const button of buttons)
      expect(button.querySelector('svg')).toHaveAttribute('width', '16');

    const user = userEvent.setup();
    await user.click(buttons[0]);
    await user.click(buttons[1]);
    await user.click(buttons[2]);
    expect(native.window.minimize).toHaveBeenCalledTimes(1);
    expect(native.window.toggleMaximize).toHaveBeenCalledTimes(1);
    expect(native.window.close).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows a note when an action fails and clears it on the next click', async () => {
    const native = installNativeDouble();
    native.window.toggleMaximize.mockRejectedValueOnce('refused');
    render(<WindowButtons />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Maximize or restore' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Window action unavailable.');
    // The note sits before the buttons.
    expect(
      screen.getByRole('region', { name: 'Window controls' }).firstElementChild,
    ).toHaveAttribute('role', 'alert');
    await user.click(screen.getByRole('button', { name: 'Minimize' }));
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('shows the note when the shell offers no window object', async () => {
    installNativeDouble({}, { window: false });
    render(<WindowButtons />);
    await userEvent.setup().click(screen.getByRole('button', { name: 'Close window' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Window action unavailable.');
  });

  it('posts the action by name to an embedding host that asked for the buttons', async () => {
    const posted: unknown[] = [];
    window.__TAVREL_NATIVE_WINDOW__ = true;
    window.webkit = {
      messageHandlers: { dazazeWindow: { postMessage: (message) => posted.push(message) } },
    };
    render(<WindowButtons />);
    const user = userEvent.setup();
    await user.click(screen.getByRole('button', { name: 'Minimize' }));
    await user.click(screen.getByRole('button', { name: 'Maximize or restore' }));
    await user.click(screen.getByRole('button', { name: 'Close window' }));
    expect(posted).toEqual(['minimize', 'maximize', 'close']);

    delete window.webkit;
    await user.click(screen.getByRole('button', { name: 'Minimize' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Window action unavailable.');
  });
});

describe('LegalLinks', () => {
  afterEach(async () => {
    await act(() => setLanguage('en'));
  });

  it.each([
    ['en', `${legalSiteBase}/privacy`, `${legalSiteBase}/terms`],
    ['de', `${legalSiteBase}/de/privacy`, `${legalSiteBase}/de/terms`],
  ] as const)(
    'in %s opens the legal pages through the opener',
    async (language, privacy, terms) => {
      const native = installNativeDouble();
      await act(() => setLanguage(language));
      render(<LegalLinks />);
      const group = screen.getByRole('group');
      const [first, second] = screen.getAllByRole('button');
      const user = userEvent.setup();
      await user.click(first);
      await user.click(second);
      expect(native.opener.openUrl.mock.calls).toEqual([[privacy], [terms]]);
      if (language === 'en') {
        expect(group).toHaveAccessibleName('Legal documents');
        expect(first).toHaveTextContent('Privacy Policy');
        expect(second).toHaveTextContent('Terms of Use');
      }
    },
  );
});

import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { installNativeDouble } from '../bridge/nativeDouble.testing';
import { initI18n } from '../i18n';
import { WorkingIndicator } from '../session/WorkingIndicator';
import { AutomationToast, type AutomationToastData } from './AutomationToast';
import { TopBar, type TopBarProps } from './TopBar';

beforeAll(async () => {
  // jsdom has no pointer events; a mouse event carries the same button.
  if (!('PointerEvent' in window))
    Object.defineProperty(window, 'PointerEvent', {
      value: class extends MouseEvent {},
      configurable: true,
    });
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  delete window.__FERNWICK_NATIVE__;
});

describe('the working indicator', () => {
  it('says it prepares the reply, then after 30 s that it takes longer, with the time since it appeared', () => {
    vi.useFakeTimers();
    render(<WorkingIndicator />);
    const line = screen.getByTestId('working');
    const status = screen.getByRole('status');
    expect(line).toHaveTextContent('Preparing your reply… 0:00');
    act(() => void vi.advanceTimersByTime(29_000));
    expect(line).toHaveTextContent('Preparing your reply… 0:29');
    // The live region holds the state alone: the ticking clock is not read out.
    expect(status).toHaveTextContent(/^Preparing your reply…$/);
    act(() => void vi.advanceTimersByTime(1_000));
    expect(line).toHaveTextContent(/^Still working\./);
    expect(screen.getByRole('status')).toHaveTextContent(/^Still working\.[^0-9]*$/);
    act(() => void vi.advanceTimersByTime(1_000));
    expect(line).toHaveTextContent(/0:31$/);
  });

  it('shows its label alone when it has one', () => {
    render(<WorkingIndicator label="Compacting context…" />);
    expect(screen.getByRole('status')).toHaveTextContent(/^Compacting context…$/);
  });
});

describe('the automation toast', () => {
  const toast = (serial: number, title: string | null): AutomationToastData => ({
    serial,
    title,
    arrivedAt: new Date(2026, 11, 19, 9, 5).getTime(),
    sessionId: `run-${serial}`,
    workspace: null,
    agent: 'trelvin',
  });

  it('closes 5 s after it appeared; a newer one replaces it and starts its own time', () => {
    vi.useFakeTimers();
    const onClose = vi.fn();
    const onView = vi.fn();
    const { rerender } = render(
      <AutomationToast toast={toast(1, 'Nightly')} onClose={onClose} onView={onView} />,
    );
    expect(screen.getByRole('status')).toHaveTextContent('Nightly · 9:05 run');
    act(() => void vi.advanceTimersByTime(3000));
    rerender(<AutomationToast toast={toast(2, null)} onClose={onClose} onView={onView} />);
    expect(screen.getByRole('status')).toHaveTextContent('Automation · 9:05 run');
    act(() => void vi.advanceTimersByTime(4999));
    expect(onClose).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'View run ›' }));
    expect(onView).toHaveBeenCalledWith(expect.objectContaining({ sessionId: 'run-2' }));
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('the top bar', () => {
  const props = (extra: Partial<TopBarProps> = {}): TopBarProps => ({
    sidebarCollapsed: false,
    agent: 'code',
    switching: false,
    switchError: false,
    onSwitchAgent: vi.fn(),
    onShowSidebar: vi.fn(),
    onNewSession: vi.fn(),
    onSearch: vi.fn(),
    title: 'Quarterly report',
    titleDim: false,
    showRailToggle: true,
    railHidden: true,
    onToggleRail: vi.fn(),
    artifactCount: 2,
    ...extra,
  });

  it('moves the window on a primary press of its free areas, never on its buttons or a secondary press', async () => {
    const native = installNativeDouble({ start_window_drag: () => true });
    render(<TopBar {...props()} />);
    const drags = () => native.calls.filter((c) => c.command === 'start_window_drag').length;
    fireEvent.pointerDown(screen.getByTestId('main-title'), { button: 0 });
    await vi.waitFor(() => expect(drags()).toBe(1));
    fireEvent.pointerDown(screen.getByTestId('main-title'), { button: 2 });
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Build' }), { button: 0 });
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Show side panel' }), { button: 0 });
    await new Promise((r) => setTimeout(r, 10));
    expect(drags()).toBe(1);
  });

  it('marks the current agent, disables the tabs while switching and shows a failed switch', () => {
    const p = props({ switching: true, switchError: true });
    render(<TopBar {...p} />);
    const group = screen.getByRole('group', { name: 'Dazaze navigation' });
    expect(group).toBeVisible();
    expect(screen.getByRole('button', { name: 'Build' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'Ask' })).toBeDisabled();
    expect(screen.getByRole('alert')).toHaveTextContent(
      'Couldn’t switch modes. Update the app or try again.',
    );
  });

  it('offers the results while the rail is hidden, and the sidebar buttons while it is collapsed', () => {
    const p = props({ sidebarCollapsed: true });
    render(<TopBar {...p} />);
    fireEvent.click(screen.getByRole('button', { name: 'Results 2' }));
    expect(p.onToggleRail).toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Show sidebar' }));
    fireEvent.click(screen.getByRole('button', { name: 'Search' }));
    expect(
      [p.onShowSidebar, p.onSearch].map((f) => (f as ReturnType<typeof vi.fn>).mock.calls.length),
    ).toEqual([1, 1]);
    expect(screen.queryByRole('group', { name: 'Dazaze navigation' })).toBeNull();
  });
});

import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../i18n';
import { ViewFault } from './ViewFault';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

let broken = true;
function Fragile() {
  if (broken) throw new Error('The socket address is not valid.');
  return <p>drawn</p>;
}

describe('a fault in a view', () => {
  it('stays in its view, with a reload and the way home, and the rest still draws', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    broken = true;
    const onHome = vi.fn(() => {
      broken = false;
    });
    render(
      <div>
        <nav>sidebar</nav>
        <ViewFault place="view" onHome={onHome}>
          <Fragile />
        </ViewFault>
      </div>,
    );
    expect(screen.getByText('sidebar')).toBeInTheDocument();
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent('This part of the window stopped working.');
    expect(alert).toHaveTextContent('The socket address is not valid.');
    expect(screen.getByRole('button', { name: 'Reload' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back to home' }));
    expect(onHome).toHaveBeenCalledTimes(1);
    expect(screen.getByText('drawn')).toBeInTheDocument();
  });

  it('clears when the user goes to another place', () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    broken = true;
    const { rerender } = render(
      <ViewFault place="view" resetKey="session:a/b">
        <Fragile />
      </ViewFault>,
    );
    expect(screen.getByTestId('view-fault')).toBeInTheDocument();
    broken = false;
    rerender(
      <ViewFault place="view" resetKey="session:s2">
        <Fragile />
      </ViewFault>,
    );
    expect(screen.queryByTestId('view-fault')).toBeNull();
    expect(screen.getByText('drawn')).toBeInTheDocument();
  });
});

// The page finds tab views by their exported names, and shows a note (or
// the page's own stand-in) for a view that is not there.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { forwardRef, memo } from 'react';
import { initI18n, setLanguage } from '../shell/i18n';
import { findTabView, TabView, viewIn } from './tabViews';

beforeAll(async () => {
  await initI18n();
  await setLanguage('en');
});

afterEach(cleanup);

function Glance() {
  return null;
}
const Remembered = memo(Glance);
const Forwarded = forwardRef<HTMLDivElement>(function Forwarded() {
  return null;
});

describe('tab views', () => {
  it('takes the first component of that name, plain, memoised or forwarded', () => {
    const loaded = {
      '../connections/b.tsx': { ConnectionGlance: Glance },
      '../connections/a.tsx': {
        ConnectionGlance: 'not a component',
        MachineConnectors: Remembered,
      },
      '../machines/c.tsx': { MachinesPage: Forwarded },
    };
    expect(viewIn(loaded, 'ConnectionGlance')).toBe(Glance);
    expect(viewIn(loaded, 'MachineConnectors')).toBe(Remembered);
    expect(viewIn(loaded, 'MachinesPage')).toBe(Forwarded);
    expect(viewIn(loaded, 'PhoneConnections')).toBeNull();
    expect(findTabView('NoSuchSettingsView')).toBeNull();
  });

  it('shows the note, or the given stand-in, for a view that does not exist', () => {
    const missing = 'NoSuchSettingsView' as 'MachinesPage';
    const { rerender } = render(<TabView name={missing} props={{}} />);
    expect(screen.getByTestId('settings-pending')).toHaveTextContent(
      'This section is not available yet.',
    );
    rerender(<TabView name={missing} props={{}} fallback={<p>stand-in</p>} />);
    expect(screen.getByText('stand-in')).toBeInTheDocument();
    expect(screen.queryByTestId('settings-pending')).toBeNull();
  });
});

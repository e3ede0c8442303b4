// A tab whose view is not built shows a note, or the page's own stand-in.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { initI18n, setLanguage } from '../shell/i18n';
import { TabView } from './tabViews';

beforeAll(async () => {
  await initI18n();
  await setLanguage('en');
});

afterEach(cleanup);

describe('tab views', () => {
  it('shows the note, or the given stand-in, for a view that does not exist', () => {
    const props = { machine: { id: 'm1' }, onConfigure: () => {} };
    const { rerender } = render(<TabView name="MachineConnectors" props={props} />);
    expect(screen.getByTestId('settings-pending')).toHaveTextContent(
      'This section is not available yet.',
    );
    rerender(<TabView name="MachineConnectors" props={props} fallback={<p>stand-in</p>} />);
    expect(screen.getByText('stand-in')).toBeInTheDocument();
    expect(screen.queryByTestId('settings-pending')).toBeNull();
  });
});

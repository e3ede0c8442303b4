// A tab whose view is not built shows a note, or the page's own stand-in.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { initI18n, setLanguage } from '../shell/i18n';
import { TabView, type TabViewName } from './tabViews';

beforeAll(async () => {
  await initI18n();
  await setLanguage('en');
});

afterEach(cleanup);

describe('tab views', () => {
  it('shows the note, or the given stand-in, for a view that does not exist', () => {
    // Every view of the table is built now, so a name outside it stands for
    // one that is not.
    const name = 'UnbuiltView' as TabViewName;
    const props = { machine: { id: 'm1' }, onConfigure: () => {} } as never;
    const { rerender } = render(<TabView name={name} props={props} />);
    expect(screen.getByTestId('settings-pending')).toHaveTextContent(
      'This section is not available yet.',
    );
    rerender(<TabView name={name} props={props} fallback={<p>stand-in</p>} />);
    expect(screen.getByText('stand-in')).toBeInTheDocument();
    expect(screen.queryByTestId('settings-pending')).toBeNull();
  });
});

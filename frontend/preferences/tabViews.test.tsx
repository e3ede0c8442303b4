// The page finds tab views by their exported names in this folder, and
// shows a note (or the page's own stand-in) for a view that is not there.
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { initI18n, setLanguage } from '../shell/i18n';
import { GeneralSettings } from './GeneralSettings';
import { findTabView, TabView } from './tabViews';

beforeAll(async () => {
  await initI18n();
  await setLanguage('en');
});

afterEach(cleanup);

describe('tab views', () => {
  it('finds an exported view by its name and nothing for an unknown name', () => {
    expect(findTabView('GeneralSettings')).toBe(GeneralSettings);
    expect(findTabView('NoSuchSettingsView')).toBeNull();
  });

  it('shows the note, or the given stand-in, for a view that does not exist', () => {
    const missing = 'NoSuchSettingsView' as 'AccountTab';
    const { rerender } = render(<TabView name={missing} props={{}} />);
    expect(screen.getByTestId('settings-pending')).toHaveTextContent(
      'This section is not available yet.',
    );
    rerender(<TabView name={missing} props={{}} fallback={<p>stand-in</p>} />);
    expect(screen.getByText('stand-in')).toBeInTheDocument();
    expect(screen.queryByTestId('settings-pending')).toBeNull();
  });
});

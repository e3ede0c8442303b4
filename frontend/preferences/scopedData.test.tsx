import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { clearScopedCache, ScopedUnreachable, useScopedData, type ScopedData } from './scopedData';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => clearScopedCache());
afterEach(cleanup);

// A loader whose answers the test hands out one by one.
function controlledLoader() {
  const pending: Array<{ resolve: (v: string) => void; reject: (e: Error) => void }> = [];
  const loader = () =>
    new Promise<string>((resolve, reject) => {
      pending.push({ resolve, reject });
    });
  return { loader, pending };
}

let seen: ScopedData<string>;
function Probe({ scope, loader }: { scope: string; loader: () => Promise<string> }) {
  seen = useScopedData(scope, loader);
  return <span>{seen.data ?? 'none'}</span>;
}

describe('useScopedData', () => {
  it('shows a key’s cached data at once when it is visited again, then the fresh data', async () => {
    const { loader, pending } = controlledLoader();
    const view = render(<Probe scope="a" loader={loader} />);
    expect(seen.loading).toBe(true);
    await act(async () => pending[0].resolve('first'));
    expect(seen).toMatchObject({ data: 'first', loading: false, cachedAt: null });

    view.rerender(<Probe scope="b" loader={loader} />);
    expect(screen.getByText('none')).toBeTruthy();
    await act(async () => pending[1].resolve('other'));

    view.rerender(<Probe scope="a" loader={loader} />);
    expect(seen.data).toBe('first');
    expect(seen.loading).toBe(true);
    expect(typeof seen.cachedAt).toBe('number');
    await act(async () => pending[2].resolve('second'));
    expect(seen).toMatchObject({ data: 'second', cachedAt: null, loading: false });
  });

  it('keeps the data shown when a refresh fails, and drops an answer for a key it has left', async () => {
    const { loader, pending } = controlledLoader();
    const view = render(<Probe scope="a" loader={loader} />);
    await act(async () => pending[0].resolve('kept'));
    act(() => {
      void seen.refresh();
    });
    await act(async () => pending[1].reject(new Error('offline')));
    expect(seen.data).toBe('kept');
    expect(seen.error).toBeInstanceOf(Error);

    act(() => {
      void seen.refresh();
    });
    view.rerender(<Probe scope="b" loader={loader} />);
    await act(async () => pending[2].resolve('late'));
    expect(seen.data).toBeNull();
    await act(async () => pending[3].resolve('b data'));
    expect(seen.data).toBe('b data');
  });

  it('names the machine that did not answer', () => {
    render(<ScopedUnreachable machineName="studio" />);
    expect(screen.getByRole('alert').textContent).toBe(
      "⌂ studio didn't answer — it may be offline. The list will refresh when it reconnects.",
    );
  });
});

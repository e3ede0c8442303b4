// The page-wide cache of machine-scoped data: an answer that arrives after
// the view has moved to another scope is kept for that scope, and the notes
// carry the cache time as hours and two-digit minutes.
import { act, cleanup, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initI18n } from '../shell/i18n';
import {
  cacheStamp,
  ScopedCachedNote,
  scopedDataCache,
  ScopedRefreshFailed,
  useScopedData,
} from './scopedData';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
beforeEach(() => scopedDataCache.clear());
afterEach(cleanup);

function Probe({ scope, loader }: { scope: string; loader: () => Promise<string> }) {
  const { data, cachedAt } = useScopedData(scope, loader);
  return (
    <span data-testid="probe">{`${data ?? 'none'}|${cachedAt === null ? 'fresh' : 'cached'}`}</span>
  );
}

// Shows what the loader of memory, skills and personas shows: the data, and
// either the cached note while loading or the failure once a refresh failed.
function Notes({ loader }: { loader: () => Promise<string[]> }) {
  const { data, cachedAt, loading, error, refresh } = useScopedData('memory:local', loader);
  return (
    <div>
      <span data-testid="entries">{data === null ? 'none' : data.join(',') || 'empty'}</span>
      {loading && cachedAt !== null && <ScopedCachedNote at={cachedAt} />}
      {!loading && error !== null && <ScopedRefreshFailed />}
      <button type="button" onClick={refresh}>
        refresh
      </button>
    </div>
  );
}

describe('scoped data', () => {
  it('drops an answer older than the newest request: a late read does not bring back a deleted entry', async () => {
    const pending: Array<(value: string[]) => void> = [];
    const loader = () => new Promise<string[]>((resolve) => pending.push(resolve));
    render(<Notes loader={loader} />);
    // A refresh after a delete, while the first read still waits.
    act(() => screen.getByRole('button', { name: 'refresh' }).click());
    await act(async () => pending[1](['m2']));
    expect(screen.getByTestId('entries')).toHaveTextContent('m2');
    // The first read answers last, from before the delete of m1.
    await act(async () => pending[0](['m1', 'm2']));
    expect(screen.getByTestId('entries')).toHaveTextContent(/^m2$/);
    expect(scopedDataCache.get('memory:local')?.data).toEqual(['m2']);
    // Nor does an old failure count after a newer success.
    act(() => screen.getByRole('button', { name: 'refresh' }).click());
    act(() => screen.getByRole('button', { name: 'refresh' }).click());
    await act(async () => pending[3](['m3']));
    expect(screen.getByTestId('entries')).toHaveTextContent('m3');
  });

  it('replaces the cached note by an error when the fresh load fails', async () => {
    scopedDataCache.set('memory:local', { data: ['old'], at: Date.now() });
    let fail: (reason: unknown) => void = () => undefined;
    render(<Notes loader={() => new Promise<string[]>((_, reject) => (fail = reject))} />);
    expect(screen.getByTestId('entries')).toHaveTextContent('old');
    expect(screen.getByTestId('scoped-cached')).toBeInTheDocument();
    await act(async () => fail(new TypeError('Failed to fetch')));
    expect(screen.queryByTestId('scoped-cached')).toBeNull();
    expect(screen.getByTestId('scoped-refresh-failed')).toHaveTextContent(/load a fresh view/);
    expect(screen.getByTestId('entries')).toHaveTextContent('old');
  });

  it('keeps a late answer for the scope it belongs to, and shows it there at once', async () => {
    const pending: Array<(value: string) => void> = [];
    const loader = () => new Promise<string>((resolve) => pending.push(resolve));
    const view = render(<Probe scope="connectors:a" loader={loader} />);
    view.rerender(<Probe scope="connectors:b" loader={loader} />);
    await act(async () => pending[0]('late a'));
    expect(screen.getByTestId('probe')).toHaveTextContent('none|fresh');
    expect(scopedDataCache.get('connectors:a')?.data).toBe('late a');

    view.rerender(<Probe scope="connectors:a" loader={loader} />);
    expect(screen.getByTestId('probe')).toHaveTextContent('late a|cached');
    await act(async () => pending[2]('new a'));
    expect(screen.getByTestId('probe')).toHaveTextContent('new a|fresh');
  });

  it('writes the cache time with two-digit minutes', () => {
    const at = new Date(2026, 0, 5, 9, 7).getTime();
    expect(cacheStamp(at)).toMatch(/9.07/);
    render(<ScopedCachedNote at={at} />);
    expect(screen.getByTestId('scoped-cached')).toHaveTextContent(
      `Showing the view from ${cacheStamp(at)} — loading fresh…`,
    );
  });
});

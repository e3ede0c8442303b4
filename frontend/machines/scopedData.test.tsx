// The page-wide cache of machine-scoped data: an answer that arrives after
// the view has moved to another scope is kept for that scope, and the notes
// carry the cache time as hours and two-digit minutes.
import { act, cleanup, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initI18n } from '../shell/i18n';
import { cacheStamp, ScopedCachedNote, scopedDataCache, useScopedData } from './scopedData';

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

describe('scoped data', () => {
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

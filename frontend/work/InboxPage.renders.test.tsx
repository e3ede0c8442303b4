// What a reload of the inbox redraws: an answer equal to the last one redraws
// no card; one changed item redraws that card only.
import { afterEach, beforeAll, beforeEach, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { installFetchDouble, useTestServerGlobals } from '../shell/api/fetchDouble.testing';
import { InboxPage } from './InboxPage';

const drawn: string[] = [];
vi.mock('../conversation', async (importOriginal) => {
  const actual = await importOriginal<typeof import('../conversation')>();
  return {
    ...actual,
    InboxItemCard: (props: Parameters<typeof actual.InboxItemCard>[0]) => {
      drawn.push(props.item.id);
      return actual.InboxItemCard(props);
    },
  };
});

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
beforeEach(() => {
  useTestServerGlobals();
  drawn.length = 0;
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const item = (id: string, title: string) => ({
  id,
  kind: 'notice',
  state: 'pending',
  title,
  created_at: `2026-01-0${id.length}`,
  session_id: `s-${id}`,
  session_title: `Session ${id}`,
});

it('redraws only the cards whose item changed when the list is loaded again', async () => {
  let items = ['a', 'bb', 'ccc'].map((id) => item(id, `title ${id}`));
  installFetchDouble((request) => {
    if (new URL(request.url).pathname === '/v1/inbox') return { body: { items } };
    return { body: {} };
  });
  render(<InboxPage onOpenSession={() => {}} />);
  await screen.findByText('title ccc');
  expect(new Set(drawn)).toEqual(new Set(['a', 'bb', 'ccc']));
  const reload = async () => {
    drawn.length = 0;
    await act(async () => {
      fireEvent.click(screen.getByRole('tab', { name: /to review/i }));
      await new Promise((r) => setTimeout(r, 50));
    });
  };

  // The same answer (new objects with the same content).
  items = items.map((entry) => ({ ...entry }));
  await reload();
  expect(drawn).toEqual([]);

  items = [items[0], { ...items[1], title: 'title bb, changed' }, items[2]];
  await reload();
  expect(await screen.findByText('title bb, changed')).toBeVisible();
  // (A card may draw twice as its own state settles; no other card draws.)
  expect(new Set(drawn)).toEqual(new Set(['bb']));
});

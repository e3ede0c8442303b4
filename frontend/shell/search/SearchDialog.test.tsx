import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { initI18n } from '../i18n';
import type { ListedSession } from '../sidebar/sessionList';
import { SearchDialog } from './SearchDialog';
import {
  agentShortName,
  contextLabel,
  searchSessions,
  type SearchPersona,
} from './searchModel';

beforeAll(async () => {
  await initI18n();
});

afterEach(cleanup);

const personas: SearchPersona[] = [
  { id: 'trelvin', name: 'Fernwick', requires_folder: true },
  { id: 'code', name: 'Builder Fernwick', requires_folder: true },
  { id: 'chat', name: 'Ask' },
];

const sessions: ListedSession[] = [
  { session_id: 'r1', title: 'Budget review', agent: 'chat', updated_at: '2026-12-10' },
  {
    session_id: 'r2',
    title: 'Release notes',
    agent: 'code',
    workspace: '/home/me/app',
    updated_at: '2026-12-12',
  },
  {
    session_id: 'p1',
    title: 'Pinned plan',
    agent: 'trelvin',
    pinned: true,
    updated_at: '2026-01-01',
  },
  { session_id: 'r3', title: '', agent: 'trelvin', updated_at: '2026-12-11' },
  { session_id: 'a1', title: 'Budget archive', agent: 'chat', archived: true },
  { session_id: '__run__x', title: 'Budget run', agent: 'trelvin' },
];

describe('search model', () => {
  it.each([
    ['Fernwick', 'trelvin', 'Fernwick'],
    ['Anything', 'trelvin', 'Fernwick'],
    ['Builder Fernwick', 'code', 'Builder'],
    ['Builder FERNWICK ', 'code', 'Builder'],
    ['Fernwick', 'custom', 'Fernwick'],
    ['Superfernwick', 'custom', 'Superfernwick'],
    [null, 'chat', 'chat'],
    [null, null, ''],
  ])('shortens the agent name %j of %j to %j', (name, agent, expected) => {
    expect(agentShortName(name, agent)).toBe(expected);
  });

  it('labels a folder session by its folder only when its persona needs one', () => {
    expect(contextLabel(sessions[1], personas)).toBe('app');
    expect(contextLabel(sessions[1])).toBe('code');
    expect(contextLabel(sessions[0], personas)).toBe('Ask');
    expect(contextLabel(sessions[3], personas)).toBe('Fernwick');
  });

  it('groups pinned before recent, newest first, with one running position', () => {
    const groups = searchSessions(sessions, '', personas);
    expect(groups.pinned.map((row) => [row.session.session_id, row.position])).toEqual([['p1', 1]]);
    expect(groups.recent.map((row) => [row.session.session_id, row.position])).toEqual([
      ['r2', 2],
      ['r3', 3],
      ['r1', 4],
    ]);
  });

  it.each([
    ['  BUDGET ', ['r1']],
    ['app', ['r2']],
    ['fernwick', ['p1', 'r3']],
    ['r3', ['r3']],
    ['nothing like it', []],
  ])('finds %j in titles, ids of untitled sessions and context labels', (query, expected) => {
    expect(
      searchSessions(sessions, query, personas).all.map((row) => row.session.session_id),
    ).toEqual(expected);
  });
});

function renderDialog() {
  const onSelect = vi.fn();
  const onClose = vi.fn();
  render(
    <SearchDialog sessions={sessions} personas={personas} onSelect={onSelect} onClose={onClose} />,
  );
  return { onSelect, onClose, user: userEvent.setup(), input: screen.getByRole('combobox') };
}

const highlighted = () =>
  screen.getAllByRole('option').find((row) => row.getAttribute('aria-selected') === 'true');

describe('SearchDialog', () => {
  it('opens with the field focused, the groups and the position hints', () => {
    const { input } = renderDialog();
    expect(input).toHaveFocus();
    expect(input).toHaveAttribute('placeholder', 'Search chats');
    expect(screen.getByText('Esc')).toBeInTheDocument();
    expect(
      within(screen.getByRole('group', { name: 'Pinned chats' })).getAllByRole('option'),
    ).toHaveLength(1);
    expect(
      within(screen.getByRole('group', { name: 'Recent chats' })).getAllByRole('option'),
    ).toHaveLength(3);
    expect(
      screen.getAllByRole('option').map((row) => row.querySelector('kbd')?.textContent),
    ).toEqual(['⌘1', '⌘2', '⌘3', '⌘4']);
    expect(screen.queryByText('Budget archive')).toBeNull();
    expect(screen.queryByText('Budget run')).toBeNull();
    expect(highlighted()).toHaveTextContent('Pinned plan');
  });

  it('moves the highlight with the arrows, stopping at the ends, and opens it with Enter', async () => {
    const { user, onSelect, onClose } = renderDialog();
    await user.keyboard('{ArrowUp}');
    expect(highlighted()).toHaveTextContent('Pinned plan');
    await user.keyboard('{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}');
    expect(highlighted()).toHaveTextContent('Budget review');
    await user.keyboard('{ArrowUp}{Enter}');
    expect(onSelect).toHaveBeenCalledWith('r3', null, 'trelvin', null);
    expect(onClose).toHaveBeenCalled();
  });

  it('puts the highlight back on the first row when the query changes', async () => {
    const { user } = renderDialog();
    await user.keyboard('{ArrowDown}{ArrowDown}');
    expect(highlighted()).toHaveTextContent('Untitled task');
    await user.keyboard('e');
    expect(highlighted()).toHaveTextContent('Pinned plan');
  });

  it('highlights the row under the pointer and opens it on a click', async () => {
    const { user, onSelect } = renderDialog();
    const row = screen.getByText('Release notes').closest('[role=option]')!;
    fireEvent.mouseMove(row);
    expect(highlighted()).toBe(row);
    await user.click(row);
    expect(onSelect).toHaveBeenCalledWith('r2', '/home/me/app', 'code', null);
  });

  it.each([
    ['{Control>}2{/Control}', 'r2'],
    ['{Meta>}1{/Meta}', 'p1'],
  ])('opens a row by its position with %s', async (keys, expected) => {
    const { user, onSelect } = renderDialog();
    await user.keyboard(keys);
    expect(onSelect.mock.calls.map((call) => call[0])).toEqual([expected]);
  });

  it('does nothing for a position past the end', async () => {
    const { user, onSelect, onClose } = renderDialog();
    await user.keyboard('budget');
    expect(screen.getAllByRole('option')).toHaveLength(1);
    await user.keyboard('{Control>}3{/Control}');
    expect(onSelect).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('says so when nothing matches, and Enter then opens nothing', async () => {
    const { user, onSelect } = renderDialog();
    await user.keyboard('zzz{Enter}');
    expect(screen.getByText('No chats found.')).toBeInTheDocument();
    expect(onSelect).not.toHaveBeenCalled();
  });

  it('ignores keys while an input method is composing', () => {
    const { input, onSelect, onClose } = renderDialog();
    fireEvent.keyDown(input, { key: 'ArrowDown', isComposing: true });
    expect(highlighted()).toHaveTextContent('Pinned plan');
    fireEvent.keyDown(input, { key: 'Enter', isComposing: true });
    fireEvent.keyDown(input, { key: 'Enter', keyCode: 229 });
    fireEvent.keyDown(input, { key: 'Escape', isComposing: true });
    expect(onSelect).not.toHaveBeenCalled();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onSelect).toHaveBeenCalledWith('p1', null, 'trelvin', null);
  });

  it('closes on Escape and on the backdrop', async () => {
    const { user, onClose } = renderDialog();
    await user.keyboard('{Escape}');
    expect(onClose).toHaveBeenCalledTimes(1);
    await user.click(screen.getByTestId('search-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('labels sessions by agent short name without personas', () => {
    render(<SearchDialog sessions={sessions} onSelect={() => {}} onClose={() => {}} />);
    const row = screen.getByText('Release notes').closest('[role=option]')!;
    expect(row.querySelector('.ocean-search-context')).toHaveTextContent('code');
  });
});

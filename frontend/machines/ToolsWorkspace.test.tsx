// The tools menu and the tools area: where each entry leads, the filters and
// the search, and the back button of a sub-page.
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { ToolsWorkspace } from './ToolsWorkspace';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

function renderArea(page = 'menu') {
  const props = { onPage: vi.fn(), onSettings: vi.fn(), onOpenView: vi.fn() };
  render(<ToolsWorkspace page={page} {...props} />);
  return props;
}

const entryTitles = () =>
  Array.from(document.querySelectorAll('.dazaze-tools-grid button strong')).map(
    (title) => title.textContent,
  );

describe('ToolsWorkspace', () => {
  it.each([
    ['Creation Studio', 'onPage', 'studio'],
    ['Offline translation', 'onPage', 'translation'],
    ['AI models', 'onSettings', 'models'],
    ['Web & tools', 'onSettings', 'customization'],
    ['Connected apps', 'onSettings', 'connectors'],
    ['Tavrel Dazaze', 'onPage', 'worker'],
    ['OpenCode', 'onPage', 'opencode'],
    ['Routines', 'onOpenView', 'scheduled'],
    ['Needs your input', 'onOpenView', 'inbox'],
    ['Activity', 'onOpenView', 'audit'],
  ] as const)('"%s" calls %s with "%s" and nothing else', (title, handler, target) => {
    const props = renderArea();
    fireEvent.click(screen.getByText(title, { selector: 'strong' }));
    expect(props[handler]).toHaveBeenCalledExactlyOnceWith(target);
    for (const other of ['onPage', 'onSettings', 'onOpenView'] as const)
      if (other !== handler) expect(props[other]).not.toHaveBeenCalled();
  });

  it('lists every entry in order, and the groups filter them', () => {
    renderArea();
    expect(entryTitles()).toEqual([
      'Creation Studio',
      'Offline translation',
      'AI models',
      'Skills',
      'Personal instructions',
      'Tavrel Dazaze',
      'OpenCode',
      'DS Harness',
      'Hermes Agent',
      'Connected apps',
      'Routines',
      'Needs your input',
      'Web & tools',
      'Activity',
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Work' }));
    expect(screen.getByRole('button', { name: 'Work' })).toHaveAttribute('aria-pressed', 'true');
    expect(screen.getByRole('button', { name: 'All' })).toHaveAttribute('aria-pressed', 'false');
    expect(entryTitles()).toEqual(['Routines', 'Needs your input', 'Activity']);
    fireEvent.click(screen.getByRole('button', { name: 'Connections' }));
    expect(entryTitles()).toEqual([
      'Tavrel Dazaze',
      'OpenCode',
      'DS Harness',
      'Hermes Agent',
      'Connected apps',
    ]);
  });

  it.each([
    ['PHONE', ['Tavrel Dazaze']],
    ['harness', ['DS Harness']],
    ['nothing like this', []],
  ])('a search for "%s" looks at titles and details', (search, titles) => {
    renderArea();
    fireEvent.change(screen.getByRole('searchbox', { name: 'Search tools' }), {
      target: { value: search },
    });
    expect(entryTitles()).toEqual(titles);
    expect(screen.queryByText('No matching tools.') !== null).toBe(titles.length === 0);
  });

  it('a search and a group filter apply together', () => {
    renderArea();
    fireEvent.click(screen.getByRole('button', { name: 'AI tools' }));
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'connect' } });
    expect(entryTitles()).toEqual(['AI models']);
  });

  it('the studio page has a back button to the menu and names itself in the address', () => {
    const props = renderArea('studio');
    expect(window.location.hash).toBe('#/tools/studio');
    // The shell holds the page's one main landmark; the area is no second one.
    expect(screen.queryByRole('main')).toBeNull();
    const area = screen.getByTestId('tools-page');
    expect(within(area).getByRole('heading', { level: 1 })).toHaveTextContent('Creation Studio');
    fireEvent.click(screen.getByRole('button', { name: 'Tools menu' }));
    expect(props.onPage).toHaveBeenCalledWith('menu');
  });

  it('the translation page opens inside the area and leads back to the menu', () => {
    const props = renderArea('translation');
    expect(window.location.hash).toBe('#/tools/translation');
    expect(
      within(screen.getByTestId('tools-page')).getByRole('heading', { level: 1 }),
    ).toHaveTextContent('Offline translation');
    expect(document.querySelector('.offline-translation')).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Tools menu' }));
    expect(props.onPage).toHaveBeenCalledWith('menu');
  });

  it('a connection page opens on its own service and leads back to the menu', () => {
    const props = renderArea('dsh');
    expect(window.location.hash).toBe('#/tools/dsh');
    expect(screen.getByRole('tab', { name: 'DS Harness' })).toHaveAttribute(
      'aria-selected',
      'true',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Tools menu' }));
    expect(props.onPage).toHaveBeenCalledWith('menu');
  });

  it('the menu has no back button and its address is the tools address', () => {
    renderArea('menu');
    expect(window.location.hash).toBe('#/tools');
    expect(document.querySelector('.dazaze-tools-back')).toBeNull();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Tools menu');
  });
});

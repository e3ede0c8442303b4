import { useRef, useState } from 'react';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { moveInMenu, useMenuEscape } from './menu';

// A menu button with its menu, and optionally a submenu opened from it.
function Menu({ name, withSubmenu = false }: { name: string; withSubmenu?: boolean }) {
  const [open, setOpen] = useState(false);
  const [sub, setSub] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useMenuEscape(open, () => (setOpen(false), setSub(false)), button, menu);
  return (
    <div>
      <button ref={button} type="button" onClick={() => setOpen((o) => !o)}>
        {name}
      </button>
      {open && (
        <div role="menu" aria-label={name} ref={menu} onKeyDown={moveInMenu}>
          <button type="button" role="menuitem" onClick={() => setSub(true)}>
            {name} one
          </button>
          <button type="button" role="menuitem" disabled>
            {name} off
          </button>
          <button type="button" role="menuitem">
            {name} two
          </button>
        </div>
      )}
      {open && withSubmenu && sub && <Submenu name={name} onBack={() => setSub(false)} />}
    </div>
  );
}

// A menu whose item closes it, as most menus' items do.
function ClosingMenu() {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useMenuEscape(open, () => setOpen(false), button, menu);
  return (
    <>
      <button ref={button} type="button" onClick={() => setOpen(true)}>
        Sort
      </button>
      {open && (
        <div role="menu" ref={menu}>
          <button type="button" role="menuitem" onClick={() => setOpen(false)}>
            By name
          </button>
        </div>
      )}
    </>
  );
}

function Submenu({ name, onBack }: { name: string; onBack: () => void }) {
  const root = useRef<HTMLDivElement>(null);
  useMenuEscape(true, onBack, undefined, root, { submenu: true });
  return (
    <div role="menu" aria-label={`${name} more`} ref={root}>
      <button type="button" role="menuitem">
        {name} deeper
      </button>
    </div>
  );
}

afterEach(cleanup);

describe('menus', () => {
  it('open on their first item, skip disabled items with the arrows and wrap', () => {
    render(<Menu name="Files" />);
    fireEvent.click(screen.getByRole('button', { name: 'Files' }));
    expect(screen.getByRole('menuitem', { name: 'Files one' })).toHaveFocus();
    const menu = screen.getByRole('menu', { name: 'Files' });
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(screen.getByRole('menuitem', { name: 'Files two' })).toHaveFocus();
    fireEvent.keyDown(menu, { key: 'ArrowDown' });
    expect(screen.getByRole('menuitem', { name: 'Files one' })).toHaveFocus();
    fireEvent.keyDown(menu, { key: 'End' });
    expect(screen.getByRole('menuitem', { name: 'Files two' })).toHaveFocus();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByRole('button', { name: 'Files' })).toHaveFocus();
  });

  it('give the focus back to their button when a chosen item closes them', () => {
    render(<ClosingMenu />);
    fireEvent.click(screen.getByRole('button', { name: 'Sort' }));
    const item = screen.getByRole('menuitem', { name: 'By name' });
    expect(item).toHaveFocus();
    fireEvent.click(item);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(screen.getByRole('button', { name: 'Sort' })).toHaveFocus();
  });

  it('are open one at a time, and close on a press outside', () => {
    render(
      <>
        <Menu name="Files" />
        <Menu name="Mode" />
        <p>elsewhere</p>
      </>,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Files' }));
    fireEvent.click(screen.getByRole('button', { name: 'Mode' }));
    expect(screen.getAllByRole('menu').map((m) => m.getAttribute('aria-label'))).toEqual(['Mode']);
    fireEvent.pointerDown(screen.getByText('elsewhere'));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('keep their parent open while a submenu is used, and Escape closes the submenu first', () => {
    render(<Menu name="Attach" withSubmenu />);
    fireEvent.click(screen.getByRole('button', { name: 'Attach' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Attach one' }));
    fireEvent.pointerDown(screen.getByRole('menuitem', { name: 'Attach deeper' }));
    expect(screen.getAllByRole('menu')).toHaveLength(2);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.getAllByRole('menu').map((m) => m.getAttribute('aria-label'))).toEqual([
      'Attach',
    ]);
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

// Keyboard behaviour shared by the page's menus: Escape closes the menu when
// it is the topmost layer and gives the focus back to its button; the arrow
// keys, Home and End move between its items; only one menu is open at a
// time, and a press outside the menu and its button closes it.
import { useEffect, useRef, type KeyboardEvent, type RefObject } from 'react';
import { useEscapeLayer } from './escapeLayers';

const itemSelector =
  '[role="menuitem"], [role="menuitemradio"], [role="menuitemcheckbox"], [role="option"]';

function items(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(itemSelector)].filter(
    (el) => !(el as HTMLButtonElement).disabled && el.getAttribute('aria-disabled') !== 'true',
  );
}

// Moves the focus within the menu for the arrow keys, Home and End; true
// when the key was one of them.
export function moveInMenu(event: KeyboardEvent<HTMLElement>): boolean {
  const list = items(event.currentTarget);
  if (list.length === 0) return false;
  const at = list.indexOf(document.activeElement as HTMLElement);
  let next: number;
  switch (event.key) {
    case 'ArrowDown':
      next = at < 0 ? 0 : (at + 1) % list.length;
      break;
    case 'ArrowUp':
      next = at < 0 ? list.length - 1 : (at - 1 + list.length) % list.length;
      break;
    case 'Home':
      next = 0;
      break;
    case 'End':
      next = list.length - 1;
      break;
    default:
      return false;
  }
  event.preventDefault();
  list[next].focus();
  return true;
}

// Focuses the first item of a menu that has just opened.
export function focusFirstItem(menu: HTMLElement | null) {
  if (menu) items(menu)[0]?.focus();
}

// The close function of the menu that is open now, so that opening another
// one closes it first.
let closeOpenMenu: (() => void) | null = null;
// The submenus open now: a press inside one is no press outside its parent.
const openSubmenus = new Set<HTMLElement>();

// Keeps one menu open at a time: while `open`, this menu is the open one,
// and opening it closes the one that was open before.
export function useOneOpenMenu(open: boolean, close: () => void) {
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (!open) return;
    const mine = () => closeRef.current();
    const other = closeOpenMenu;
    closeOpenMenu = mine;
    other?.();
    return () => {
      if (closeOpenMenu === mine) closeOpenMenu = null;
    };
  }, [open]);
}

// Escape closes the open menu (when it is the topmost layer) and focuses its
// button again; with `menu`, the menu's first item takes the focus when it
// opens, so that the arrow keys go on from there, and a press outside the
// menu and its button closes it. Opening a menu closes any other open one.
// A `submenu` opened from an open menu leaves both to that menu: it neither
// closes its parent nor watches presses outside itself.
export function useMenuEscape(
  open: boolean,
  close: () => void,
  opener?: RefObject<HTMLElement | null>,
  menu?: RefObject<HTMLElement | null>,
  { submenu = false }: { submenu?: boolean } = {},
) {
  const closeRef = useRef(close);
  closeRef.current = close;
  useEffect(() => {
    if (open && menu) focusFirstItem(menu.current);
  }, [open, menu]);
  useOneOpenMenu(open && !submenu, close);
  useEffect(() => {
    if (!open || !submenu || !menu?.current) return;
    const element = menu.current;
    openSubmenus.add(element);
    return () => {
      openSubmenus.delete(element);
    };
  }, [open, submenu, menu]);
  // A menu that closes with the focus inside it (an item was chosen, and
  // went away with the menu) gives the focus back to its button rather than
  // letting it fall to the page's body. What the item opened (a dialog, a
  // view with its heading) takes the focus from there as it would anyway.
  useEffect(() => {
    if (!open) return;
    const button = opener?.current;
    return () => {
      const active = document.activeElement;
      if ((active === null || active === document.body) && button?.isConnected) button.focus();
    };
  }, [open, opener]);
  useEffect(() => {
    if (!open || submenu) return;
    const outside = (event: PointerEvent) => {
      const target = event.target as Node;
      if (!menu?.current || menu.current.contains(target)) return;
      if ([...openSubmenus].some((element) => element.contains(target))) return;
      if (opener?.current?.contains(target)) return;
      closeRef.current();
    };
    document.addEventListener('pointerdown', outside);
    return () => document.removeEventListener('pointerdown', outside);
  }, [open, menu, opener, submenu]);
  useEscapeLayer(open, () => {
    close();
    opener?.current?.focus();
  });
}

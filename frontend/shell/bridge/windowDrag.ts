import type { PointerEvent as ReactPointerEvent } from 'react';
import { isDesktopShell } from './environment';
import { startWindowDrag } from './commands';

// Presses on these elements belong to the element; everything else on the top
// bar moves the window.
export const noDragSelector =
  "button, a, input, textarea, select, label, [role='button'], [role='menuitem'], [role='link'], [contenteditable='true']";

type PressLike = { button: number; target: EventTarget | null };

export function shouldStartWindowDrag(press: PressLike): boolean {
  if (press.button !== 0) return false;
  const target = press.target;
  // A press on text lands on a text node, which has no closest(); its parent
  // element decides.
  const element =
    target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  if (!element) return false;
  return element.closest(noDragSelector) === null;
}

// The pointer-down handler of the top bar's side areas, title and action area.
export function handleTopBarPointerDown(press: PressLike | ReactPointerEvent<Element>): void {
  if (!isDesktopShell()) return;
  if (!shouldStartWindowDrag(press)) return;
  void startWindowDrag();
}

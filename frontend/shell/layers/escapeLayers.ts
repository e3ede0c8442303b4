// The page's layers that Escape closes: dialogs, full-pane views laid over
// the session (the team view, the team chat), popups and menus. They form one
// stack in the order they opened; Escape closes the topmost one only, so that
// a dialog opened from the team view goes away without taking the team view
// with it. A control that uses Escape for itself (a rename field, a list of
// suggestions) handles it first and prevents its default; the stack then
// leaves the key alone.
import { useEffect, useRef } from 'react';

// A layer's handler may answer false to leave the key unused (an Escape
// typed into one of its fields, say); nothing else closes then.
type Layer = { close: (event: KeyboardEvent) => boolean | void };

const stack: Layer[] = [];
let listening = false;

function onKeyDown(event: KeyboardEvent) {
  if (event.key !== 'Escape' || event.defaultPrevented || event.isComposing) return;
  const top = stack[stack.length - 1];
  if (!top) return;
  // The key is spent on this layer: no other listener closes anything more,
  // and a native dialog underneath is not cancelled by the browser as well.
  event.stopImmediatePropagation();
  if (top.close(event) === false) return;
  event.preventDefault();
}

function listen() {
  if (listening || typeof document === 'undefined') return;
  // Bubbling phase on the document: controls inside a layer see the key first.
  document.addEventListener('keydown', onKeyDown);
  listening = true;
}

// Adds a layer while `open` is true; Escape calls `onEscape` when it is the
// topmost layer. The handler may change between renders.
export function useEscapeLayer(open: boolean, onEscape: (event: KeyboardEvent) => boolean | void) {
  const handler = useRef(onEscape);
  handler.current = onEscape;
  useEffect(() => {
    if (!open) return;
    const layer: Layer = { close: (event) => handler.current(event) };
    stack.push(layer);
    listen();
    return () => {
      const at = stack.lastIndexOf(layer);
      if (at >= 0) stack.splice(at, 1);
    };
  }, [open]);
}

// How many layers are open (for tests and for views that need to know
// whether anything lies over them).
export function openLayerCount(): number {
  return stack.length;
}

// The window's layout state that survives a reload, and the title-bar
// variant the page draws.
import { readStored, writeStored } from '../storage';

export const railHiddenKey = 'fernwick:rail-hidden:v1';
export const navCollapsedKey = 'fernwick:nav-collapsed:v1';

// The rail starts hidden: only a stored "0" shows it.
export function readRailHidden(): boolean {
  return readStored(railHiddenKey) !== '0';
}

export function writeRailHidden(hidden: boolean): void {
  writeStored(railHiddenKey, hidden ? '1' : '0');
}

// The sidebar starts expanded: only a stored "1" collapses it.
export function readNavCollapsed(): boolean {
  return readStored(navCollapsedKey) === '1';
}

export function writeNavCollapsed(collapsed: boolean): void {
  writeStored(navCollapsedKey, collapsed ? '1' : '0');
}

export interface TitleBarVariant {
  overlay: boolean;
  macos26: boolean;
  // Outside the shell the "overlay" flag also draws imitation window buttons.
  imitationButtons: boolean;
}

// The overlay title bar: inside the shell on macOS, with the query flag
// "native", or outside the shell with the flag "overlay"; the macOS 26
// variant from the OS version or "overlay=26".
export function titleBarVariant(input: {
  shell: boolean;
  macos: boolean;
  osMajor: number;
  search: string;
}): TitleBarVariant {
  const query = new URLSearchParams(input.search);
  const overlayFlag = !input.shell && query.has('overlay');
  const overlay = (input.shell && input.macos) || query.has('native') || overlayFlag;
  const macos26 = overlay && (input.osMajor >= 26 || query.get('overlay') === '26');
  return { overlay, macos26, imitationButtons: overlayFlag };
}

import { useCallback, useEffect, useState } from 'react';
import { readStored, writeStored } from '../storage';

export type Theme = 'light' | 'dark' | 'auto';

export const themeKey = 'pellgrave-theme';
export const themeChangedEvent = 'pellgrave:theme-pref';
export const darkSchemeQuery = '(prefers-color-scheme: dark)';

// A choice that storage refused to keep still holds for this page's life.
let unsavedTheme: Theme | null = null;

export function readTheme(): Theme {
  if (unsavedTheme) return unsavedTheme;
  const stored = readStored(themeKey);
  return stored === 'light' || stored === 'dark' ? stored : 'auto';
}

function systemMediaQuery(): MediaQueryList | null {
  try {
    return typeof window.matchMedia === 'function' ? window.matchMedia(darkSchemeQuery) : null;
  } catch {
    return null;
  }
}

export function applyTheme(theme: Theme): void {
  const dark = theme === 'dark' || (theme === 'auto' && systemMediaQuery()?.matches === true);
  document.documentElement.setAttribute('data-theme', dark ? 'dark' : 'light');
}

export function setTheme(theme: Theme): void {
  unsavedTheme = writeStored(themeKey, theme === 'auto' ? null : theme) ? null : theme;
  applyTheme(theme);
  window.dispatchEvent(new Event(themeChangedEvent));
}

let followingSystem = false;

// Applies the saved choice and keeps "auto" in step with the system scheme.
// A fixed choice is left alone when the system changes.
export function initTheme(): void {
  applyTheme(readTheme());
  if (followingSystem) return;
  const query = systemMediaQuery();
  if (!query) return;
  followingSystem = true;
  const follow = () => {
    if (readTheme() === 'auto') applyTheme('auto');
  };
  if (typeof query.addEventListener === 'function') query.addEventListener('change', follow);
  else if (typeof query.addListener === 'function') query.addListener(follow);
}

// Every view that shows the choice holds a copy and refreshes it on the change
// event, so two views (the settings and a quick toggle) stay in step.
export function useTheme(): { theme: Theme; setTheme: (theme: Theme) => void } {
  const [theme, setCurrent] = useState<Theme>(readTheme);
  useEffect(() => {
    const refresh = () => setCurrent(readTheme());
    refresh();
    window.addEventListener(themeChangedEvent, refresh);
    return () => window.removeEventListener(themeChangedEvent, refresh);
  }, []);
  const choose = useCallback((next: Theme) => setTheme(next), []);
  return { theme, setTheme: choose };
}

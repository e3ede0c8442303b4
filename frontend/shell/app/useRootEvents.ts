// The root's keyboard shortcuts and the page events of the other parts.
// The handlers are the root's newest ones (through stable callbacks), so
// the listeners are added once and always act on the current session.
import { useEffect } from 'react';
import { apiUnauthorizedEvent } from '../api';
import { useStableCallbacks } from '../useStableCallbacks';

export type RootEventHandlers = {
  toggleSidebar: () => void;
  openSettings: (tab?: string) => void;
  unauthorized: () => void;
  openOnboarding: () => void;
  showRail: () => void;
  // "zel-open-task": a board item of a session was asked for.
  openTask: (detail: { sessionId?: string; id?: number } | undefined) => void;
};

type PageEvents = [name: string, act: (on: RootEventHandlers, event: Event) => void][];

// The page events the other parts send, and what the root does on each.
const pageEvents: PageEvents = [
  [apiUnauthorizedEvent, (on) => on.unauthorized()],
  ['fernwick:open-settings', (on) => on.openSettings('appearance')],
  ['fernwick:open-onboarding', (on) => on.openOnboarding()],
  ['zel-open-artifact', (on) => on.showRail()],
  ['zel-open-board', (on) => on.showRail()],
  [
    'zel-open-task',
    (on, event) =>
      on.openTask((event as CustomEvent).detail as { sessionId?: string; id?: number } | undefined),
  ],
];

export function useRootEvents(handlers: RootEventHandlers): void {
  const on = useStableCallbacks(handlers);
  useEffect(() => {
    // Ctrl or Cmd with "b" toggles the sidebar, with "," opens the settings.
    const onKey = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey)) return;
      if (event.key.toLowerCase() === 'b') {
        event.preventDefault();
        on.toggleSidebar();
      } else if (event.key === ',') {
        event.preventDefault();
        on.openSettings();
      }
    };
    const listeners = pageEvents.map(
      ([name, act]) => [name, (event: Event) => act(on, event)] as const,
    );
    window.addEventListener('keydown', onKey);
    for (const [name, listener] of listeners) window.addEventListener(name, listener);
    return () => {
      window.removeEventListener('keydown', onKey);
      for (const [name, listener] of listeners) window.removeEventListener(name, listener);
    };
  }, [on]);
}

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
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [on]);

  useEffect(() => {
    const onUnauthorized = () => on.unauthorized();
    const onOpenSettings = () => on.openSettings('appearance');
    const onOnboarding = () => on.openOnboarding();
    const onArtifact = () => on.showRail();
    const onBoard = () => on.showRail();
    const onTask = (event: Event) =>
      on.openTask((event as CustomEvent).detail as { sessionId?: string; id?: number } | undefined);
    window.addEventListener(apiUnauthorizedEvent, onUnauthorized);
    window.addEventListener('fernwick:open-settings', onOpenSettings);
    window.addEventListener('fernwick:open-onboarding', onOnboarding);
    window.addEventListener('zel-open-artifact', onArtifact);
    window.addEventListener('zel-open-board', onBoard);
    window.addEventListener('zel-open-task', onTask);
    return () => {
      window.removeEventListener(apiUnauthorizedEvent, onUnauthorized);
      window.removeEventListener('fernwick:open-settings', onOpenSettings);
      window.removeEventListener('fernwick:open-onboarding', onOnboarding);
      window.removeEventListener('zel-open-artifact', onArtifact);
      window.removeEventListener('zel-open-board', onBoard);
      window.removeEventListener('zel-open-task', onTask);
    };
  }, [on]);
}

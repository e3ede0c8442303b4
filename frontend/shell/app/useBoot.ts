// The page's boot against the local server: the wait for its health answer
// (asked again until it answers when it was away), then everything the page
// needs once it is there, the start route followed and the last session
// restored; and the start screen, which stays until the boot is done, the
// Markdown renderer is in and the first session has connected (or a moment
// has passed).
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import {
  accepted,
  fetchCapabilities,
  fetchHealth,
  fetchSettings,
  setDeploymentMode,
  setWalletEnabled,
  type ApiAnswer,
} from '../api';
import { startUsageTracking } from '../analytics';
import { isDesktopShell } from '../bridge';
import { loadMarkdownEngine } from '../markdown';
import {
  getApproveCode,
  initialSessionId,
  initialSessionMachine,
  initialSettingsTab,
  initialToolsPage,
} from '../routes';
import { waitForHealth } from './boot';
import type { RootLists } from './useRootLists';
import type { Navigation } from './useSessionNavigation';

export const splashAfterBootMs = 1500;

// The steps of the boot, marked for the start-up benchmark, which prints
// where the time goes between the page's start and its booted view.
function markBoot(step: string) {
  try {
    performance.mark(`tavrel:boot:${step}`);
  } catch {
    // Marks are a measurement aid only.
  }
}
// After a boot that found no server, how often its health is asked for again,
// and how long each of those requests may take.
export const bootRecoveryDelayMs = 2000;
export const bootRecoveryTimeoutMs = 3000;

export interface BootInputs {
  lists: Pick<RootLists, 'lists' | 'refreshPersonas' | 'setCloudMode'>;
  go: Pick<
    Navigation['go'],
    'atStartPlace' | 'openSettingsTab' | 'openTools' | 'restoreAtStart' | 'showFolderGate'
  >;
  applySettings: (answer: ApiAnswer) => void;
  setModel: (model: string) => void;
  openWelcome: () => void;
}

export function useBoot({ lists, go, applySettings, setModel, openWelcome }: BootInputs) {
  const [booting, setBooting] = useState(true);
  const [restoring, setRestoring] = useState(false);
  const [healthy, setHealthy] = useState<boolean | null>(null);

  // A layout effect, so the first health request leaves before the boot
  // screen is painted rather than after.
  useLayoutEffect(() => {
    let cancelled = false;
    const stopTracking = startUsageTracking();
    const { lists: source, refreshPersonas, setCloudMode } = lists;
    // Everything the boot does once the server has answered its health
    // request: at the first start, or when a server that was away at the
    // start comes back (`recovering`), so that a failed boot still ends
    // complete — settings, personas, capabilities, the welcome check and the
    // session named in the address.
    const finishBoot = async (
      health: Awaited<ReturnType<typeof fetchHealth>>,
      recovering: boolean,
    ) => {
      // After an outage the page has been in use: the start route is
      // followed only while the user has not gone elsewhere meanwhile.
      const untouched = () => !recovering || go.atStartPlace();
      const followRoute = untouched();
      markBoot('health');
      setHealthy(true);
      // The settings answer serves both the welcome check and the settings
      // refresh; it, the personas and this computer's lists are asked for
      // while the capabilities are. The capabilities and the lists are asked
      // for first: the restore waits for them, the rest only the boot's end,
      // and the webview opens only a few connections to one server at once.
      const capabilitiesRead = fetchCapabilities();
      let localSessionsIn = () => {};
      const localSessionsRead = new Promise<void>((resolve) => (localSessionsIn = resolve));
      const listsLoaded = source.refresh(false, localSessionsIn);
      // A refused read is no answer: it neither opens the welcome (the
      // user may well have been welcomed) nor stands for the settings.
      const settingsAnswer = fetchSettings()
        .then(accepted)
        .catch(() => null);
      const personasLoaded = refreshPersonas();
      const capabilities = await capabilitiesRead;
      if (cancelled) return;
      markBoot('capabilities');
      setDeploymentMode(capabilities.mode);
      setWalletEnabled(capabilities.wallet);
      const cloud = capabilities.mode === 'cloud';
      setCloudMode(cloud);
      if (!followRoute) {
        // The user's own place stays.
      } else if (getApproveCode()) go.openSettingsTab('machines');
      else if (initialToolsPage) go.openTools(initialToolsPage);
      else if (initialSettingsTab) go.openSettingsTab(initialSettingsTab);
      if (typeof health.model === 'string' && health.model) setModel(health.model);
      if (isDesktopShell())
        void settingsAnswer.then((answer) => {
          if (!cancelled && answer && answer.onboarded !== true) openWelcome();
        });
      // The hosted page lists its machines itself: the lists are asked for
      // again without the cloud machines. Otherwise the restore needs only
      // this computer's sessions, unless the start route names a session
      // they do not hold, which may be another machine's: then the machines
      // are waited for too.
      if (cloud) await source.refresh(true);
      else {
        await localSessionsRead;
        // A route that names the session's computer is held only by that
        // computer's list: this computer's session of the same id is not it.
        const named = initialSessionId;
        const held = source
          .snapshot()
          .sessions.some(
            (s) =>
              s.session_id === named &&
              (!initialSessionMachine || (s.machine ?? '') === initialSessionMachine),
          );
        if (named && !held) await listsLoaded;
      }
      if (cancelled) return;
      markBoot('lists');
      if (followRoute && untouched()) await go.restoreAtStart(() => cancelled, setRestoring);
      if (cancelled) return;
      markBoot('restored');
      const answer = await settingsAnswer;
      if (answer) applySettings(answer);
      await personasLoaded;
      if (cancelled) return;
      markBoot('done');
      setBooting(false);
    };
    void (async () => {
      const health = await waitForHealth({
        attempt: (ms) => fetchHealth(ms),
        cancelled: () => cancelled,
      });
      if (cancelled) return;
      if (health) {
        await finishBoot(health, false);
        return;
      }
      setHealthy(false);
      go.showFolderGate();
      setBooting(false);
      // The page is shown without the server; its health is asked for again
      // until it answers, and the boot is then finished.
      for (;;) {
        await new Promise((resolve) => setTimeout(resolve, bootRecoveryDelayMs));
        if (cancelled) return;
        try {
          const back = await fetchHealth(bootRecoveryTimeoutMs);
          if (cancelled) return;
          await finishBoot(back, true);
          return;
        } catch {
          // Still away: asked again after the delay.
        }
      }
    })();
    return () => {
      cancelled = true;
      stopTracking();
    };
    // The boot runs once, when the root is first shown; what it calls is
    // stable or reads the newest state itself.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once, at the first draw
  }, []);

  return { bootDone: !booting, restoring, healthy };
}

// The start screen's end: `splashDone` once the boot is done, the Markdown
// renderer is in, and the session connected, the folder gate shows, or
// `splashAfterBootMs` passed. `showApp` then marks the page as booted for the
// desktop tests and the start-up benchmark.
export function useSplash({
  bootDone,
  healthy,
  connected,
  folderGate,
  unauthorized,
  whileConnecting,
}: {
  bootDone: boolean;
  healthy: boolean | null;
  connected: boolean;
  folderGate: boolean;
  unauthorized: boolean;
  // Work for the first view that is done while the start screen waits for
  // the session to connect: asked for once, then one piece per task, so that
  // the session's opening is taken as soon as it comes; what is left once the
  // start screen ends is left to the first view.
  whileConnecting?: () => Array<() => void>;
}) {
  const [splashOver, setSplashOver] = useState(false);
  const connecting = useRef(whileConnecting);
  connecting.current = whileConnecting;
  const connectingRan = useRef(false);
  // The Markdown renderer is a chunk of its own. It is fetched while the boot
  // waits for the server, and the first view is not drawn before it is in (or
  // has failed to come), so that restored messages never flash as raw text.
  const [markdownIn, setMarkdownIn] = useState(false);
  useEffect(() => {
    let current = true;
    const settle = () => {
      if (current) setMarkdownIn(true);
    };
    loadMarkdownEngine().then(settle, settle);
    return () => {
      current = false;
    };
  }, []);
  // The start screen ends in the very drawing in which the session connects
  // (or the folder gate shows), rather than one drawing later from an
  // effect, and stays ended from then on.
  const ready = bootDone && markdownIn && (connected || folderGate);
  const splashDone = splashOver || ready;
  const marked = useRef(false);
  if (ready && !marked.current) {
    // A measurement aid only, once: the moment the start screen may end.
    marked.current = true;
    markBoot('splash-done');
  }
  useEffect(() => {
    if (ready && !splashOver) setSplashOver(true);
  }, [ready, splashOver]);
  useEffect(() => {
    if (!bootDone || splashDone || !markdownIn) return;
    const timer = setTimeout(() => setSplashOver(true), splashAfterBootMs);
    let meanwhile: ReturnType<typeof setTimeout> | null = null;
    let pieces: Array<() => void> | null = null;
    const next = () => {
      meanwhile = null;
      try {
        if (!pieces) {
          connectingRan.current = true;
          pieces = connecting.current?.() ?? [];
        }
        pieces.shift()?.();
      } catch {
        // It only saves the first view some work; that view does it itself.
      }
      if (pieces?.length) meanwhile = setTimeout(next);
    };
    if (!connectingRan.current) meanwhile = setTimeout(next);
    return () => {
      clearTimeout(timer);
      if (meanwhile) clearTimeout(meanwhile);
    };
  }, [bootDone, splashDone, markdownIn]);

  const showApp = bootDone && splashDone && !unauthorized;
  // The desktop tests and the start-up benchmark wait for this mark: the
  // health answer has come and the first view has been drawn.
  useEffect(() => {
    if (!showApp) return;
    const frame = requestAnimationFrame(() => {
      document.documentElement.dataset.booted = healthy ? 'connected' : 'failed';
      if (healthy) {
        try {
          performance.mark('tavrel:booted');
        } catch {
          // Marks are a measurement aid only.
        }
      }
    });
    return () => cancelAnimationFrame(frame);
  }, [showApp, healthy]);
  return { splashDone };
}

// The page's one analytics instance over browser storage, the system clock
// and the analytics endpoint of the maker's cloud service, and the tracking
// loop that the application root starts once.
import { isDesktopShell, platform } from '../bridge';
import { currentLanguage } from '../i18n';
import {
  createUsageAnalytics,
  featureFromHash,
  usageLimits,
  usagePreferenceEvent,
  type UsageStorage,
} from './usageAnalytics';
import { readStored, writeStored } from '../storage';

// The analytics service lives on the API host of the maker's cloud service;
// the host is a build setting shared with the host program.
export const analyticsEndpoint = `https://${__TAVREL_CLOUD_HOST__}/v1/analytics/events`;

// A refused write is skipped.
const browserStorage: UsageStorage = {
  get: readStored,
  set: (key, value) => {
    writeStored(key, value);
  },
  remove: (key) => {
    writeStored(key, null);
  },
};

const hex = (bytes: Uint8Array) =>
  Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');

// A version-4 UUID, from the platform when it offers one.
export function randomUuid(): string {
  const api = globalThis.crypto;
  if (api && typeof api.randomUUID === 'function') return api.randomUUID();
  const bytes = new Uint8Array(16);
  api.getRandomValues(bytes);
  bytes[6] = (bytes[6] & 0x0f) | 0x40;
  bytes[8] = (bytes[8] & 0x3f) | 0x80;
  const h = hex(bytes);
  return `${h.slice(0, 8)}-${h.slice(8, 12)}-${h.slice(12, 16)}-${h.slice(16, 20)}-${h.slice(20)}`;
}

export function analyticsPlatform(): string {
  const name = platform();
  if (name === 'windows') return 'windows';
  if (name === 'linux') return 'ubuntu';
  return 'macos';
}

// One request to the analytics service. It carries no credentials, cookies
// or referrer, and never the local server's access token; a redirect counts
// as a failure, and the request is abandoned after 6 s.
export async function sendToAnalytics(method: 'POST' | 'DELETE', body: unknown): Promise<boolean> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), usageLimits.requestTimeoutMs);
  try {
    const response = await fetch(analyticsEndpoint, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body),
      credentials: 'omit',
      referrerPolicy: 'no-referrer',
      cache: 'no-store',
      redirect: 'error',
      keepalive: true,
      signal: controller.signal,
    });
    return response.ok;
  } finally {
    clearTimeout(timer);
  }
}

export const usageAnalytics = createUsageAnalytics({
  storage: browserStorage,
  now: () => Date.now(),
  uuid: randomUuid,
  permitted: isDesktopShell,
  sharingAllowed: () =>
    typeof navigator === 'undefined' || (navigator as { doNotTrack?: string }).doNotTrack !== '1',
  metadata: () => ({
    platform: analyticsPlatform(),
    version: __APP_VERSION__,
    locale: currentLanguage(),
  }),
  send: sendToAnalytics,
});

export async function setUsageConsent(yes: boolean): Promise<void> {
  const change = usageAnalytics.consent(yes);
  window.dispatchEvent(new Event(usagePreferenceEvent));
  await change;
}

function currentFragment(): string {
  try {
    return window.location.hash;
  } catch {
    return '';
  }
}

// The tracking loop: start, screens, active time from recent input while the
// page is visible and focused, and the periodic flush. Answers its stop
// operation; outside the desktop shell it does nothing at all.
export function startUsageTracking(
  analytics = usageAnalytics,
  shell = isDesktopShell(),
): () => void {
  if (!shell) return () => {};
  let lastInput = Date.now();
  let lastSample = Date.now();
  let active = 0;

  const report = () => {
    const seconds = Math.min(usageLimits.reportMaxSeconds, Math.floor(active));
    if (seconds > 0) analytics.track('app_active', { active_seconds: seconds });
    active = 0;
  };
  const screen = () =>
    analytics.track('screen_view', { feature: featureFromHash(currentFragment()) });
  const onInput = () => {
    lastInput = Date.now();
  };
  const sample = () => {
    const now = Date.now();
    if (
      analytics.enabled() &&
      document.visibilityState === 'visible' &&
      document.hasFocus() &&
      now - lastInput < usageLimits.recentInputMs
    ) {
      active += Math.min(usageLimits.sampleMaxSeconds, Math.max(0, (now - lastSample) / 1000));
    }
    lastSample = now;
    if (active >= usageLimits.reportAtSeconds) report();
  };
  const leave = () => {
    report();
    void analytics.flush();
  };
  const onPreference = () => {
    active = 0;
    lastInput = Date.now();
    lastSample = Date.now();
    screen();
  };

  const sampler = setInterval(sample, usageLimits.sampleEveryMs);
  const flusher = setInterval(() => void analytics.flush(), usageLimits.flushEveryMs);
  const passive = { passive: true } as const;
  window.addEventListener('pointerdown', onInput, passive);
  window.addEventListener('keydown', onInput, passive);
  window.addEventListener('hashchange', screen);
  window.addEventListener('blur', leave);
  window.addEventListener('pagehide', leave);
  document.addEventListener('visibilitychange', leave);
  window.addEventListener(usagePreferenceEvent, onPreference);

  analytics.track('app_open');
  screen();
  void analytics.pendingDelete();

  return () => {
    report();
    void analytics.flush();
    clearInterval(sampler);
    clearInterval(flusher);
    window.removeEventListener('pointerdown', onInput);
    window.removeEventListener('keydown', onInput);
    window.removeEventListener('hashchange', screen);
    window.removeEventListener('blur', leave);
    window.removeEventListener('pagehide', leave);
    document.removeEventListener('visibilitychange', leave);
    window.removeEventListener(usagePreferenceEvent, onPreference);
  };
}

import { nativeApi } from './native';

export type Platform = 'macos' | 'windows' | 'linux';

// The page runs inside the desktop shell exactly when the host's global script
// object is present; the hosted dashboard runs the same page without it.
export function isDesktopShell(): boolean {
  return nativeApi() !== undefined;
}

export function platformFromUserAgent(userAgent: string): Platform {
  const agent = userAgent.toLowerCase();
  // "mac" is tested first: some Windows agents mention neither, but no Mac
  // agent mentions "win" without also saying "mac".
  if (agent.includes('mac')) return 'macos';
  if (agent.includes('win')) return 'windows';
  return 'linux';
}

export function platform(): Platform {
  const injected = typeof window !== 'undefined' ? window.__ZEL_PLATFORM__ : undefined;
  if (typeof injected === 'string' && injected !== '') return injected as Platform;
  return platformFromUserAgent(typeof navigator !== 'undefined' ? navigator.userAgent : '');
}

export function isMacOS(): boolean {
  return platform() === 'macos';
}

export function osMajorVersion(): number {
  const version = typeof window !== 'undefined' ? window.__ZEL_OS_VERSION__ : undefined;
  if (typeof version !== 'string') return 0;
  const head = version.split('.')[0].trim();
  if (!/^\d+$/.test(head)) return 0;
  return Number.parseInt(head, 10);
}

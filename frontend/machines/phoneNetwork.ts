// Which kind of network an address of this computer belongs to: a Tailscale
// tailnet (its MagicDNS names or the 100.64.0.0/10 block it hands out) or,
// for everything else, the local Wi-Fi.
export type NetworkKind = 'wifi' | 'tailscale';

const magicDnsSuffix = '.ts.net';

export function networkKind(address: string): NetworkKind {
  let host: string;
  try {
    host = new URL(address).hostname.toLowerCase();
  } catch {
    return 'wifi';
  }
  if (host.endsWith(magicDnsSuffix)) return 'tailscale';
  const parts = host.split('.');
  if (parts.length === 4 && parts[0] === '100' && /^\d+$/.test(parts[1])) {
    const second = Number(parts[1]);
    if (second >= 64 && second <= 127) return 'tailscale';
  }
  return 'wifi';
}

// The kind that a fresh status suggests: the remembered one, else Wi-Fi when
// any address is on it, else Tailscale when there is any address at all.
export function chooseKind(
  addresses: readonly string[],
  remembered: NetworkKind | null,
): NetworkKind {
  if (remembered) return remembered;
  if (addresses.some((address) => networkKind(address) === 'wifi')) return 'wifi';
  return addresses.length > 0 ? 'tailscale' : 'wifi';
}

// Whole seconds left of a code's validity, never below zero.
export function remainingSeconds(expires: number, nowMs: number): number {
  return Math.max(0, Math.ceil(expires - nowMs / 1000));
}

// The address to keep after a fresh list: the current one while it is still
// listed, else the first one listed, else none.
export function keepAddress(current: string, addresses: readonly string[]): string {
  return addresses.includes(current) ? current : (addresses[0] ?? '');
}

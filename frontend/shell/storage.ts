// The page's one way into browser storage. Storage can be missing or refuse
// access (private modes, sandboxed frames, a full quota); such failures never
// stop the page: a failed read counts as absent and a failed write is skipped.

// The storage itself, or null where the page may not use it.
export function localStore(): Storage | null {
  try {
    return typeof window === 'undefined' ? null : window.localStorage;
  } catch {
    return null;
  }
}

export function readStored(key: string): string | null {
  try {
    return localStore()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

// Writes the value, or removes the key for null; answers whether the write
// went through.
export function writeStored(key: string, value: string | null): boolean {
  try {
    const store = localStore();
    if (!store) return false;
    if (value === null) store.removeItem(key);
    else store.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

// The loader that machine-scoped views share. Each scope (for example the
// connectors of one machine) keeps its last answer in a page-wide cache, so
// returning to a machine shows what it answered before at once, marked with
// the time of that answer, while a fresh load runs.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { shortTime } from '../shell/text/clock';
import './scopedData.css';

export interface ScopedEntry {
  data: unknown;
  at: number;
}

/** Page-wide cache of the last answer of every scope; never cleared. */
export const scopedDataCache = new Map<string, ScopedEntry>();

export interface ScopedData<T> {
  data: T | null;
  cachedAt: number | null;
  loading: boolean;
  error: unknown;
  // Settles once the refresh's answer was taken (or dropped as stale).
  refresh: () => Promise<void>;
}

interface Shown<T> {
  data: T | null;
  cachedAt: number | null;
  loading: boolean;
  error: unknown;
}

function shownFromCache<T>(key: string): Shown<T> {
  const cached = scopedDataCache.get(key);
  return {
    data: cached ? (cached.data as T) : null,
    cachedAt: cached ? cached.at : null,
    loading: true,
    error: null,
  };
}

// The newest request of every scope across the page, so that an answer
// older than the newest one neither shows nor overwrites the cache.
const newestRequest = new Map<string, number>();
let requestCount = 0;

export function useScopedData<T>(key: string, loader: () => Promise<T>): ScopedData<T> {
  const [shown, setShown] = useState<Shown<T>>(() => shownFromCache<T>(key));
  const currentKey = useRef(key);
  const loaderRef = useRef(loader);
  loaderRef.current = loader;

  const load = useCallback((forKey: string, keepShown: boolean): Promise<void> => {
    const request = ++requestCount;
    newestRequest.set(forKey, request);
    // A refresh of the shown scope keeps what is shown while it runs; a new
    // scope starts from its cache.
    setShown((before) =>
      keepShown ? { ...before, loading: true, error: null } : shownFromCache<T>(forKey),
    );
    const isNewest = () => newestRequest.get(forKey) === request;
    return loaderRef.current().then(
      (data) => {
        // A late answer (a refresh that started before a delete answered,
        // say) must not bring back what a newer answer removed.
        if (!isNewest()) return;
        scopedDataCache.set(forKey, { data, at: Date.now() });
        // An answer for a scope that is no longer shown only fills the cache.
        if (currentKey.current !== forKey) return;
        setShown({ data, cachedAt: null, loading: false, error: null });
      },
      (error: unknown) => {
        if (!isNewest() || currentKey.current !== forKey) return;
        setShown((before) => ({ ...before, loading: false, error: error ?? 'failed' }));
      },
    );
  }, []);

  useEffect(() => {
    currentKey.current = key;
    void load(key, false);
  }, [key, load]);

  const refresh = useCallback(() => load(currentKey.current, true), [load]);
  return { ...shown, refresh };
}

function Spinner() {
  return <span className="scoped-spinner" aria-hidden="true" />;
}

export function ScopedLoading({ what }: { what: string }) {
  const { t } = useTranslation();
  return (
    <p className="scoped-status" data-testid="scoped-loading" role="status">
      <Spinner />
      {t('machines.status.loading', { what })}
    </p>
  );
}

/** The cache time as a local time with the hour and two-digit minutes. */
export function cacheStamp(at: number): string {
  return shortTime(new Date(at));
}

export function ScopedCachedNote({ at }: { at: number }) {
  const { t } = useTranslation();
  return (
    <p className="scoped-status scoped-cached" data-testid="scoped-cached" role="status">
      <Spinner />
      {t('machines.status.cached', { stamp: cacheStamp(at) })}
    </p>
  );
}

export function ScopedUnreachable({ machineName }: { machineName: string }) {
  const { t } = useTranslation();
  return (
    <p className="scoped-status scoped-unreachable" data-testid="scoped-unreachable" role="alert">
      {t('machines.status.unreachable', { name: machineName })}
    </p>
  );
}

// Shown when this computer's own list could not be read and none is known:
// the view says so instead of showing no entries, or a spinner for ever.
export function ScopedLoadFailed() {
  const { t } = useTranslation();
  return (
    <p className="scoped-status scoped-unreachable" data-testid="scoped-load-failed" role="alert">
      {t('outcome.load_failed')}
    </p>
  );
}

// Shown in place of the cached note when the fresh load failed: what is
// shown may be out of date, and the view no longer waits.
export function ScopedRefreshFailed() {
  const { t } = useTranslation();
  return (
    <p
      className="scoped-status scoped-unreachable"
      data-testid="scoped-refresh-failed"
      role="alert"
    >
      {t('outcome.refresh_failed')}
    </p>
  );
}

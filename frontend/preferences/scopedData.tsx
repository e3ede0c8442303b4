// Data of a settings view that belongs to one machine (or this computer),
// kept per scope key for the life of the page: coming back to a machine shows
// what was loaded last at once while fresh data loads behind it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import './scopedData.css';

interface CacheEntry {
  data: unknown;
  at: number;
}

const cache = new Map<string, CacheEntry>();

// Tests start from an empty cache.
export function clearScopedCache(): void {
  cache.clear();
}

export interface ScopedData<T> {
  data: T | null;
  cachedAt: number | null;
  loading: boolean;
  error: unknown;
  refresh: () => void;
}

export function useScopedData<T>(key: string, loader: () => Promise<T>): ScopedData<T> {
  const initial = cache.get(key);
  const [state, setState] = useState<Omit<ScopedData<T>, 'refresh'>>({
    data: (initial?.data as T) ?? null,
    cachedAt: initial ? initial.at : null,
    loading: true,
    error: null,
  });
  const loaderRef = useRef(loader);
  loaderRef.current = loader;
  const keyRef = useRef(key);
  keyRef.current = key;

  const load = useCallback(() => {
    const forKey = keyRef.current;
    const cached = cache.get(forKey);
    setState((previous) => ({
      data: cached ? (cached.data as T) : previous.data,
      cachedAt: cached ? cached.at : null,
      loading: true,
      error: null,
    }));
    loaderRef.current().then(
      (data) => {
        // An answer for a key the view has left belongs to no one.
        if (keyRef.current !== forKey) return;
        cache.set(forKey, { data, at: Date.now() });
        setState({ data, cachedAt: null, loading: false, error: null });
      },
      (error: unknown) => {
        if (keyRef.current !== forKey) return;
        setState((previous) => ({ ...previous, loading: false, error }));
      },
    );
  }, []);

  useEffect(() => {
    const cached = cache.get(key);
    setState({
      data: (cached?.data as T) ?? null,
      cachedAt: cached ? cached.at : null,
      loading: true,
      error: null,
    });
    load();
  }, [key, load]);

  return { ...state, refresh: load };
}

export function ScopedLoading({ what }: { what: string }) {
  const { t } = useTranslation();
  return (
    <p className="scoped-status" role="status">
      <span className="scoped-spinner" aria-hidden="true" />
      {t('machines.status.loading', { what })}
    </p>
  );
}

export function ScopedCachedNote({ at }: { at: number }) {
  const { t } = useTranslation();
  const stamp = new Date(at).toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  return <p className="scoped-status scoped-cached">{t('machines.status.cached', { stamp })}</p>;
}

export function ScopedUnreachable({ machineName }: { machineName: string }) {
  const { t } = useTranslation();
  return (
    <p className="scoped-status scoped-unreachable" role="alert">
      {t('machines.status.unreachable', { name: machineName })}
    </p>
  );
}

import { useEffect, useState } from 'react';

declare global {
  interface Window {
    __FERNWICK_HTTP__?: string;
    __FERNWICK_WS__?: string;
    __FERNWICK_API_TOKEN__?: string;
    __ZEL_PLATFORM__?: string;
  }
}

type Probe = { state: 'waiting' } | { state: 'connected'; version: string } | { state: 'failed'; reason: string };

// Minimal start page: proves the globals, the token and the local server line up.
export function BootProbe() {
  const [probe, setProbe] = useState<Probe>({ state: 'waiting' });
  useEffect(() => {
    let cancelled = false;
    const base = window.__FERNWICK_HTTP__ ?? 'http://127.0.0.1:8765';
    const token = window.__FERNWICK_API_TOKEN__ ?? '';
    const attempt = async (left: number): Promise<void> => {
      try {
        const res = await fetch(`${base}/v1/health`, { headers: { 'X-Quillmarsh-Token': token } });
        if (!res.ok) throw new Error(`HTTP ${res.status}`);
        const body = (await res.json()) as { version?: string };
        if (!cancelled) setProbe({ state: 'connected', version: String(body.version ?? '') });
      } catch (err) {
        if (cancelled) return;
        if (left > 0) {
          setTimeout(() => void attempt(left - 1), 500);
        } else {
          setProbe({ state: 'failed', reason: String(err) });
        }
      }
    };
    void attempt(40);
    return () => {
      cancelled = true;
    };
  }, []);
  useEffect(() => {
    document.documentElement.dataset.booted = probe.state;
  }, [probe.state]);
  return (
    <main style={{ fontFamily: 'sans-serif', padding: 32 }}>
      <h1>Tavrel Dazaze</h1>
      <p data-testid="server-state">
        {probe.state === 'waiting' && 'Connecting to the local server…'}
        {probe.state === 'connected' && `Connected to the local server ${probe.version}`}
        {probe.state === 'failed' && `Could not reach the local server: ${probe.reason}`}
      </p>
      <p>Platform: {window.__ZEL_PLATFORM__ ?? 'browser'}</p>
    </main>
  );
}

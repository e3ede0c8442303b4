// Loads the Markdown renderer on demand and tells the views when it is in.
// Until then a view draws its text plain; once the renderer is in, every later
// view draws with it at once.
import { useEffect, useState } from 'react';

export type MarkdownEngine = typeof import('./markdownEngine');

let engine: MarkdownEngine | null = null;
let loading: Promise<MarkdownEngine> | null = null;

// Starts the load (once) and resolves when the renderer is in. A failed load
// is tried again by the next call.
export function loadMarkdownEngine(): Promise<MarkdownEngine> {
  if (!loading) {
    const started = import('./markdownEngine').then((module) => {
      engine = module;
      return module;
    });
    loading = started;
    started.catch(() => {
      if (loading === started) loading = null;
    });
  }
  return loading;
}

// Parses texts ahead of their first drawing, when the renderer is in (see
// `parseAhead` in markdownEngine.ts); without it, nothing.
export function parseMarkdownAhead(texts: readonly string[]): void {
  engine?.parseAhead(texts);
}

// The renderer when it is in, else null; a view that finds it missing starts
// the load and draws again when it arrives.
export function useMarkdownEngine(): MarkdownEngine | null {
  const [ready, setReady] = useState(engine);
  useEffect(() => {
    if (ready) return;
    let current = true;
    loadMarkdownEngine().then(
      (module) => {
        if (current) setReady(module);
      },
      // The text stays drawn plain; the next view tries again.
      () => {},
    );
    return () => {
      current = false;
    };
  }, [ready]);
  return ready;
}

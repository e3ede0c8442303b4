import { useCallback, useEffect, useRef, useState } from 'react';
import { readArtifact } from '../shell/api';
import type { ArtifactContent } from './ArtifactViewer';

// The read answer for the entry open in the viewer. It is cleared and read
// again whenever the session or the entry's path changes; an answer that
// arrives after such a change, or after the entry was closed, is dropped.
// `reload` reads the same entry again and resolves when its answer is in.
export function useArtifactContent(sessionId: string, path: string | null) {
  const [content, setContent] = useState<ArtifactContent | null>(null);
  const serial = useRef(0);
  const read = useCallback(async () => {
    const mine = ++serial.current;
    if (path === null) return;
    let answer: ArtifactContent;
    try {
      answer = (await readArtifact(sessionId, path)) as ArtifactContent;
    } catch (failure) {
      answer = { error: failure instanceof Error ? failure.message : String(failure) };
    }
    if (mine === serial.current) setContent(answer);
  }, [sessionId, path]);
  useEffect(() => {
    setContent(null);
    void read();
    return () => {
      serial.current += 1;
    };
  }, [read]);
  return { content, reload: read };
}

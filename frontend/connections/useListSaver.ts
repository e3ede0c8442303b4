// Saving a whole list (mail filters, hidden fields) while the page keeps
// polling. The list the user edited is the truth on screen until the server
// holds it: every edit changes that local list, one save runs at a time and
// always sends the latest list, and a failed save keeps the list and says so
// instead of letting the next refresh quietly take the edit back.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useMountedRef } from '../shell/useMountedRef';
import { answerFailure, shownError } from '../shell/api';

export interface ListSaver {
  // What the editor shows: the local list while it is not saved yet, else
  // the server's.
  values: string[];
  saving: boolean;
  // The reason of the last failed save ('' when it gave none), or null.
  error: string | null;
  change: (list: string[]) => void;
  retry: () => void;
}

const keyOf = (list: readonly string[]) => JSON.stringify(list);

export function useListSaver(
  serverValues: string[],
  save: (list: string[]) => Promise<unknown>,
  onChanged: () => void,
): ListSaver {
  const serverKey = keyOf(serverValues);
  const [local, setLocal] = useState<string[] | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const mounted = useMountedRef();
  const next = useRef<string[] | null>(null);
  const running = useRef(false);
  // The server's list as it stood when the last save succeeded; a record
  // that differs from it is the first one that can hold the saved list.
  const settledAt = useRef<string | null>(null);
  const serverKeyRef = useRef(serverKey);
  serverKeyRef.current = serverKey;
  const saveRef = useRef(save);
  saveRef.current = save;
  const changedRef = useRef(onChanged);
  changedRef.current = onChanged;

  const pump = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setSaving(true);
    let failure: string | null = null;
    while (next.current) {
      const list = next.current;
      next.current = null;
      try {
        failure = answerFailure(await saveRef.current(list));
      } catch (cause) {
        failure = shownError(cause, '');
      }
      if (!mounted.current) return;
    }
    running.current = false;
    setSaving(false);
    setError(failure);
    settledAt.current = failure === null ? serverKeyRef.current : null;
    changedRef.current();
  }, [mounted]);

  const change = useCallback(
    (list: string[]) => {
      setLocal(list);
      setError(null);
      settledAt.current = null;
      next.current = list;
      void pump();
    },
    [pump],
  );

  // The local list gives way once a record holds it, or once a record
  // newer than the last successful save arrives (the server may have
  // normalised what it stored).
  useEffect(() => {
    if (local === null || saving || error !== null) return;
    if (
      serverKey === keyOf(local) ||
      (settledAt.current !== null && serverKey !== settledAt.current)
    ) {
      setLocal(null);
      settledAt.current = null;
    }
  }, [serverKey, local, saving, error]);

  const retry = useCallback(() => {
    if (local) change(local);
  }, [local, change]);

  return { values: local ?? serverValues, saving, error, change, retry };
}

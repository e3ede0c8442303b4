// This computer's channel subscriptions as the connected apps pages show
// them, read again whenever a page says something changed.
import { useCallback, useEffect, useState } from 'react';
import { fetchSubscriptions } from '../shell/api';
import { listOf, type ChannelSubscription } from './model';

export function useChannelSubscriptions(connector: string) {
  const [subs, setSubs] = useState<ChannelSubscription[]>([]);
  // A list that cannot be read is not an empty list: the last one read
  // stays, and the page says the list may be out of date.
  const [failed, setFailed] = useState(false);
  // Counts the reloads asked for, so a page can read its other records
  // again along with the list.
  const [generation, setGeneration] = useState(0);
  useEffect(() => {
    let cancelled = false;
    fetchSubscriptions()
      .then((list) => {
        if (cancelled) return;
        setSubs(listOf<ChannelSubscription>(list).filter(Boolean));
        setFailed(false);
      })
      .catch(() => {
        if (!cancelled) setFailed(true);
      });
    return () => {
      cancelled = true;
    };
  }, [connector, generation]);
  const reload = useCallback(() => setGeneration((n) => n + 1), []);
  return { subs, failed, generation, reload };
}

// The automation toast: each "automation_run_started" frame of the
// server-wide events socket, which is open while the root is shown, replaces
// the toast shown.
import { useCallback, useEffect, useState } from 'react';
import { openEventsSocket, readEventsFrame } from '../api';
import type { AutomationToastData } from './AutomationToast';

export function useAutomationToast() {
  const [toast, setToast] = useState<AutomationToastData | null>(null);
  useEffect(() => {
    let serial = 0;
    const stop = openEventsSocket((value) => {
      const frame = readEventsFrame(value);
      if (!frame) return;
      serial += 1;
      setToast({
        serial,
        title: frame.data.task_title ?? null,
        arrivedAt: Date.now(),
        sessionId: frame.data.session_id ?? null,
        workspace: frame.data.workspace ?? null,
        agent: frame.data.agent,
      });
    });
    return stop;
  }, []);
  const closeToast = useCallback(() => setToast(null), []);
  return { toast, setToast, closeToast };
}

// The inbox and the attendance of the open session, read on the
// controller's poll while the session view shows, and at once after an
// answer or a reconnect.
import { useCallback, useRef } from 'react';
import { fetchAttendance, fetchInbox } from '../api';
import { shareUnchanged } from '../shareUnchanged';
import { withInbox } from './sessionState';
import type { ControllerState } from './sessionModel';
import type { SessionCore } from './useSessionCore';

export const inboxPollMs = 4000;

export function useSessionInbox({ update, generation, sessionRef }: SessionCore) {
  const pollSeq = useRef(0);
  const loadInbox = useCallback(
    async (onlyPending = false) => {
      const seq = ++pollSeq.current;
      const at = generation.current;
      const { sessionId: id, machine: onMachine } = sessionRef.current;
      try {
        const [inbox, attendance] = await Promise.all([
          fetchInbox(id, onlyPending ? 'pending' : null, onMachine),
          onlyPending ? Promise.resolve(null) : fetchAttendance(id, onMachine).catch(() => null),
        ]);
        if (seq !== pollSeq.current || at !== generation.current) return;
        // A poll that answers what the last one did changes nothing, so the
        // root does not render again every few seconds for nothing.
        update((s) => {
          const next = withInbox(s, inbox) as ControllerState;
          const handled = sameSet(next.handled, s.handled) ? s.handled : next.handled;
          const pendingInbox = shareUnchanged(s.pendingInbox, next.pendingInbox);
          const shownAttendance = attendance ?? s.attendance;
          if (
            handled === s.handled &&
            pendingInbox === s.pendingInbox &&
            next.items === s.items &&
            shownAttendance === s.attendance
          )
            return s;
          return {
            ...next,
            handled,
            pendingInbox,
            attendance: shownAttendance,
          };
        });
      } catch {
        // The last known requests stay shown.
      }
    },
    [update, generation, sessionRef],
  );
  return loadInbox;
}

function sameSet<T>(a: ReadonlySet<T>, b: ReadonlySet<T>): boolean {
  if (a === b) return true;
  if (a.size !== b.size) return false;
  for (const value of a) if (!b.has(value)) return false;
  return true;
}

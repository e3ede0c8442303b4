// The open session's state at the heart of the session controller: the one
// place it changes (`update`, so the controller always reads the newest
// state synchronously), the one place it starts over for another session,
// and the generation that lets answers for an older session be dropped.
import {
  startTransition,
  useCallback,
  useMemo,
  useRef,
  useState,
  type MutableRefObject,
} from 'react';
import { setSessionMachine } from '../api';
import { initialControllerState, type ControllerState } from './sessionModel';

export interface OpenSession {
  sessionId: string;
  machine: string | null;
}

export interface SessionCore {
  update: (change: (s: ControllerState) => ControllerState, urgent?: boolean) => void;
  // Grows with every session change; answers for an older one are dropped.
  generation: MutableRefObject<number>;
  // The session the state belongs to.
  sessionRef: MutableRefObject<OpenSession>;
  // The newest state, ahead of the render that shows it.
  stateRef: MutableRefObject<ControllerState>;
}

// Tool calls already answered or finished, by machine and session, for the
// page's whole life: reopening a session never shows their requests again.
const handledCalls = new Map<string, ReadonlySet<string>>();
const handledKey = (machine: string | null, session: string) => `${machine ?? 'local'}:${session}`;

// The one place a session's state starts over: answers for an older session
// are dropped from now on (the generation grows), and the state is emptied
// but for what the page already knows of the session's handled calls.
function restartSession(
  refs: Omit<SessionCore, 'update'>,
  id: string,
  onMachine: string | null,
): ControllerState {
  refs.generation.current += 1;
  refs.sessionRef.current = { sessionId: id, machine: onMachine };
  setSessionMachine(id, onMachine);
  const fresh = initialControllerState(handledCalls.get(handledKey(onMachine, id)));
  refs.stateRef.current = fresh;
  return fresh;
}

export function useSessionCore(sessionId: string, machine: string | null) {
  const [state, setViewState] = useState<ControllerState>(() =>
    initialControllerState(handledCalls.get(handledKey(machine, sessionId))),
  );
  const stateRef = useRef(state);
  const sessionRef = useRef<OpenSession>({ sessionId, machine });
  const generation = useRef(0);

  // Every change of the session state goes through here, so the controller
  // always reads the newest state synchronously and updaters have no side
  // effects.
  const update = useCallback((change: (s: ControllerState) => ControllerState, urgent = true) => {
    const before = stateRef.current;
    const next = change(before);
    if (next === before) return;
    stateRef.current = next;
    if (next.handled !== before.handled) {
      const { machine: m, sessionId: id } = sessionRef.current;
      handledCalls.set(handledKey(m, id), next.handled);
    }
    if (urgent) setViewState(next);
    else startTransition(() => setViewState(next));
  }, []);
  const core: SessionCore = useMemo(() => ({ update, generation, sessionRef, stateRef }), [update]);

  // Opens the state of another session: emptied, with what the page already
  // knows of its handled calls.
  const beginSession = useCallback((id: string, onMachine: string | null) => {
    setViewState(restartSession({ generation, sessionRef, stateRef }, id, onMachine));
  }, []);

  if (sessionRef.current.sessionId !== sessionId || sessionRef.current.machine !== machine) {
    // A session change that did not come through beginSession (the root set
    // the id itself): start that session's state now.
    restartSession({ generation, sessionRef, stateRef }, sessionId, machine);
  }
  return { core, current: stateRef.current, beginSession };
}

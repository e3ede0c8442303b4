// The lists the root shows and passes on: this computer's and the remote
// machines' sessions, the recent folders, the machines (all read by
// SessionLists, every few seconds) and the personas. A change of the
// personas elsewhere on the page reads the personas and the lists again.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import {
  fetchPersonas,
  personasChangedEvent,
  type Machine,
  type Session,
  type Workspace,
} from '../api';
import type { PersonaRecord } from '../session';
import { usePoll } from '../usePoll';
import { shareUnchanged } from '../shareUnchanged';
import { SessionLists } from './sessionLists';

export const listsRefreshMs = 5000;

// True when the listed session is the one with this id on this machine
// (null = this computer).
export function isSession(
  session: { session_id: string; machine?: string | null },
  id: string,
  machine: string | null,
): boolean {
  return session.session_id === id && (session.machine || null) === machine;
}

export function useRootLists() {
  const [sessions, setSessions] = useState<Session[]>([]);
  const [sessionsUnread, setSessionsUnread] = useState(false);
  const [recentWorkspaces, setRecentWorkspaces] = useState<Workspace[]>([]);
  const [machineList, setMachineList] = useState<Machine[]>([]);
  const [personas, setPersonas] = useState<PersonaRecord[] | null>(null);
  const [cloudMode, setCloudModeShown] = useState(false);
  // The deployment mode as the boot read it, already before the root draws
  // again: the boot's own refresh right after reading it asks with it.
  const cloudModeRead = useRef(false);
  const setCloudMode = useCallback((cloud: boolean) => {
    cloudModeRead.current = cloud;
    setCloudModeShown(cloud);
  }, []);

  const lists = useMemo(
    () =>
      new SessionLists((snapshot) => {
        // The lists are asked for every few seconds and mostly answer the
        // same: an equal answer keeps the lists, and the root does not render.
        setSessions((previous) => shareUnchanged(previous, snapshot.sessions));
        setSessionsUnread(snapshot.sessionsUnread);
        setRecentWorkspaces((previous) => shareUnchanged(previous, snapshot.workspaces));
        setMachineList((previous) => shareUnchanged(previous, snapshot.machines));
      }),
    [],
  );
  useEffect(() => () => lists.stop(), [lists]);
  const refreshLists = useCallback(() => lists.refresh(cloudModeRead.current), [lists]);
  // The first refresh is the boot's, once the server answers; from the
  // start, the lists are refreshed every 5 s.
  usePoll(refreshLists, listsRefreshMs, true, { restartKey: refreshLists, immediate: false });

  const refreshPersonas = useCallback(async () => {
    try {
      setPersonas((await fetchPersonas()) as PersonaRecord[]);
    } catch {
      // The last list stays.
    }
  }, []);
  // The first personas come with the boot.
  useEffect(() => {
    const onPersonas = () => {
      void refreshPersonas();
      void refreshLists();
    };
    window.addEventListener(personasChangedEvent, onPersonas);
    return () => window.removeEventListener(personasChangedEvent, onPersonas);
  }, [refreshPersonas, refreshLists]);

  return {
    lists,
    sessions,
    sessionsUnread,
    recentWorkspaces,
    machineList,
    personas,
    setPersonas,
    refreshPersonas,
    cloudMode,
    setCloudMode,
    refreshLists,
  };
}

export type RootLists = ReturnType<typeof useRootLists>;

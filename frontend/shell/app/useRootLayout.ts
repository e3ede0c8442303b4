// The window's layout around the views: the sidebar (collapsed, or peeking
// out under the pointer), the right rail (hidden or shown, with the number
// of the session's files), and the team view or team chat the rail shows.
import { useCallback, useEffect, useRef, useState } from 'react';
import { fetchArtifacts } from '../api';
import type { WorkerFilter } from '../../conversation/teamModel';
import { readNavCollapsed, readRailHidden, writeNavCollapsed, writeRailHidden } from './layout';

// Where the team view was asked to open.
export interface TeamPlace {
  item?: number | null;
  workerId?: string | null;
  filter?: WorkerFilter | null;
}

export function useRootLayout({
  sessionView,
  agent,
  sessionId,
  bootDone,
  refreshKey,
}: {
  sessionView: boolean;
  agent: string;
  sessionId: string;
  bootDone: boolean;
  // Raised by the session controller when the session's files may have changed.
  refreshKey: number;
}) {
  const [sidebarCollapsed, setSidebarCollapsed] = useState(readNavCollapsed);
  const [peek, setPeek] = useState(false);
  const [railHidden, setRailHidden] = useState(readRailHidden);
  const [artifactCount, setArtifactCount] = useState(0);
  // Raised by the home desk: the right rail then opens its access panel.
  const [accessKey, setAccessKey] = useState(0);

  useEffect(() => {
    if (!sessionView || agent !== 'trelvin' || !bootDone) {
      setArtifactCount(0);
      return;
    }
    let alive = true;
    fetchArtifacts(sessionId).then(
      (list) => alive && setArtifactCount(list.length),
      () => alive && setArtifactCount(0),
    );
    return () => {
      alive = false;
    };
  }, [sessionView, agent, sessionId, bootDone, refreshKey]);

  // While the rail shows a file or the team view, the side navigation folds
  // away to make room, and comes back as it was once the rail closes them.
  const navBeforePreview = useRef<boolean | null>(null);
  const onRailPreview = useCallback((open: boolean) => {
    if (open) {
      setSidebarCollapsed((collapsed) => {
        navBeforePreview.current = collapsed;
        return true;
      });
    } else if (navBeforePreview.current !== null) {
      const restored = navBeforePreview.current;
      navBeforePreview.current = null;
      setSidebarCollapsed(restored);
    }
  }, []);
  const setRail = useCallback((hidden: boolean) => {
    setRailHidden(hidden);
    writeRailHidden(hidden);
  }, []);
  // The team view of the open session, and where it was asked to open; each
  // opening gets a new key so that the view starts again from that place.
  const [teamOpen, setTeamOpen] = useState<(TeamPlace & { key: number }) | null>(null);
  const openTeam = useCallback(
    (at: TeamPlace) => {
      setRail(false);
      setTeamOpen((previous) => ({ key: (previous?.key ?? 0) + 1, ...at }));
    },
    [setRail],
  );
  useEffect(() => setTeamOpen(null), [sessionId]);
  // The team chat beside the lead session, shown where the team view shows.
  const [teamChatOpen, setTeamChatOpen] = useState(false);
  useEffect(() => setTeamChatOpen(false), [sessionId]);
  const openTeamChat = useCallback(() => {
    setRail(false);
    setTeamOpen(null);
    setTeamChatOpen(true);
  }, [setRail]);
  const toggleSidebar = useCallback(() => {
    setSidebarCollapsed((collapsed) => {
      writeNavCollapsed(!collapsed);
      return !collapsed;
    });
    setPeek(false);
  }, []);
  const openAccess = useCallback(() => {
    setRail(false);
    setAccessKey((k) => k + 1);
  }, [setRail]);

  return {
    sidebarCollapsed,
    peek,
    setPeek,
    toggleSidebar,
    railHidden,
    setRail,
    onRailPreview,
    artifactCount,
    accessKey,
    openAccess,
    teamOpen,
    openTeam,
    closeTeam: useCallback(() => setTeamOpen(null), []),
    teamChatOpen,
    openTeamChat,
    closeTeamChat: useCallback(() => setTeamChatOpen(false), []),
  };
}

export type RootLayout = ReturnType<typeof useRootLayout>;

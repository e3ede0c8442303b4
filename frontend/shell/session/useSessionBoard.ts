// The board of the open session and the summary of its team, read again
// when the session, its refresh key or its running turn changes.
import { useCallback, useEffect, useState } from 'react';
import { accepted, fetchBoard, fetchTeamSummary, type ApiAnswer } from '../api';
import { shareUnchanged } from '../shareUnchanged';
import type { SessionCore } from './useSessionCore';

const boardKey = (machine: string | null, session: string) => `${machine ?? ''}/${session}`;

export function useSessionBoard(
  { generation, sessionRef }: SessionCore,
  {
    sessionId,
    machine,
    agent,
    boardWanted,
    teamId,
    sessionView,
    refreshKey,
    running,
  }: {
    sessionId: string;
    machine: string | null;
    agent: string;
    boardWanted: boolean;
    teamId: string | null;
    sessionView: boolean;
    refreshKey: number;
    running: boolean;
  },
) {
  const [board, setBoard] = useState<{ session: string; board: ApiAnswer } | null>(null);
  const loadBoard = useCallback(async () => {
    const { sessionId: id, machine: onMachine } = sessionRef.current;
    // Kept by (computer, id): a box's session may share its id with one here.
    const key = boardKey(onMachine, id);
    const at = generation.current;
    try {
      // A refused read is no board: read as one, it would show no work.
      const answer = accepted(await fetchBoard(id));
      if (at !== generation.current) return;
      setBoard((previous) => {
        const kept = previous?.session === key ? previous.board : null;
        const board = shareUnchanged(kept, answer);
        return previous && board === kept ? previous : { session: key, board };
      });
    } catch {
      // A failed read keeps the session's board last read; another
      // session's is never shown for it.
      if (at === generation.current)
        setBoard((previous) => (previous?.session === key ? previous : null));
    }
  }, [generation, sessionRef]);
  useEffect(() => {
    if (!boardWanted) {
      setBoard(null);
      return;
    }
    void loadBoard();
    // The session, its agent, the refresh key and the turn's end read the
    // board again.
  }, [boardWanted, sessionId, machine, agent, refreshKey, running, loadBoard]);

  const [teamSummary, setTeamSummary] = useState<ApiAnswer | null>(null);
  useEffect(() => {
    if (!teamId || !sessionView) {
      setTeamSummary(null);
      return;
    }
    const at = generation.current;
    fetchTeamSummary(sessionId, teamId).then(
      (summary) => {
        if (at === generation.current)
          setTeamSummary((previous) => shareUnchanged(previous, summary));
      },
      () => {
        if (at === generation.current) setTeamSummary(null);
      },
    );
    // The refresh key and the turn's end read the summary again.
  }, [teamId, sessionView, sessionId, machine, refreshKey, running, generation]);

  return {
    board: board && board.session === boardKey(machine, sessionId) ? board.board : null,
    teamSummary,
    loadBoard,
  };
}

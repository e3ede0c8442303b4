import { createContext } from 'react';

export type ChipBoardItem = {
  id: number;
  title?: string | null;
  state?: string | null;
  waiting?: unknown;
};
export type ChipBoard = { space?: string | null; items?: ChipBoardItem[] | null };

// The open session's board, provided by the application root only while the
// board belongs to that session.
export type BoardContextValue = { board: ChipBoard | null; sessionId: string };

export const BoardContext = createContext<BoardContextValue>({ board: null, sessionId: '' });

export function taskDotClass(state: string | null | undefined, waiting: unknown): string {
  if (waiting || state === 'blocked') return 'board-dot blocked';
  if (state === 'in_progress') return 'board-dot work';
  if (state === 'review') return 'board-dot review';
  if (state === 'done') return 'board-dot done';
  return 'board-dot idle';
}

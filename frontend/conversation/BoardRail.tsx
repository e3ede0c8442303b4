// The session's board in the right rail is the work views' board rail.
export { BoardRail } from '../work/BoardRail';
export type { Board as RailBoard } from '../work/board';

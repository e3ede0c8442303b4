// Texts about the rows of a team board update come from the work views'
// board module, which owns the board's states and their texts.
export {
  boardActorName,
  boardStateText,
  summarizeBoardRows,
  type BoardUpdateRow,
} from '../work/board';

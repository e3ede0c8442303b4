export { SafeMarkdown, MarkdownLink, safeComponents, imageTarget } from './SafeMarkdown';
export {
  loadMarkdownEngine,
  parseMarkdownAhead,
  useMarkdownEngine,
  type MarkdownEngine,
} from './engine';
export {
  ChipMarkdown,
  TaskChip,
  ArtifactChip,
  BoardChip,
  isChipAddress,
  parseTaskId,
  decodeArtifactPath,
  artifactFileName,
} from './ChipMarkdown';
export { BoardContext, taskDotClass } from './BoardContext';
export type { BoardContextValue, ChipBoard, ChipBoardItem } from './BoardContext';

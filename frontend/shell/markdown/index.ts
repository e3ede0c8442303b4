export {
  SafeMarkdown,
  MarkdownLink,
  safeComponents,
  remarkPlugins,
  imageTarget,
} from './SafeMarkdown';
export {
  ChipMarkdown,
  TaskChip,
  ArtifactChip,
  BoardChip,
  chipUrlTransform,
  parseTaskId,
  decodeArtifactPath,
  artifactFileName,
} from './ChipMarkdown';
export { BoardContext, taskDotClass } from './BoardContext';
export type { BoardContextValue, ChipBoard, ChipBoardItem } from './BoardContext';

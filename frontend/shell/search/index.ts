export { SearchDialog } from './SearchDialog';
export type { SearchDialogProps } from './SearchDialog';
export {
  searchSessions,
  contextLabel,
  agentShortName,
  baseName,
  requiresFolder,
  normalizeQuery,
} from './searchModel';
export type { SearchPersona, SearchRow, SearchGroups } from './searchModel';

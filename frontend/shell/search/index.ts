export { SearchDialog } from './SearchDialog';
export type { SearchDialogProps } from './SearchDialog';
export {
  searchSessions,
  contextLabel,
  agentShortName,
  requiresFolder,
  normalizeQuery,
} from './searchModel';
export type { SearchPersona, SearchRow, SearchGroups } from './searchModel';

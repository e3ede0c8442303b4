// The page's whole road to the local server. Views import from here and
// never call fetch themselves. (The server's folder picker,
// `pickFolderViaServer`, is a module of its own so that it loads on demand.)
export * from './client';
export * from './ids';
export * from './media';
export * from './socket';
export * from './frames';
export * from './transcript';
export * from './types';
export { isObject, type JsonObject } from './read';
export {
  ApiError,
  type ApiAnswer,
  accepted,
  answerFailure,
  failedStatus,
  isFailedAnswer,
  serverFailureText,
  shownError,
} from './endpoints/request';
export * from './endpoints/health';
export * from './endpoints/workspaces';
export * from './endpoints/sessions';
export * from './endpoints/board';
export * from './endpoints/artifacts';
export * from './endpoints/mcp';
export * from './endpoints/cloudAccount';
export * from './endpoints/connectors';
export * from './endpoints/cloudOrg';
export * from './endpoints/preferences';
export * from './endpoints/personas';
export * from './endpoints/inbox';
export * from './endpoints/automations';
export * from './endpoints/machines';
export * from './endpoints/services';

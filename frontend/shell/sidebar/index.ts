export { Sidebar } from './Sidebar';
export type { SidebarProps, SidebarNavTarget } from './Sidebar';
export { VersionButton, updateErrorKey } from './VersionButton';
export {
  byUpdatedDesc,
  pinnedFirst,
  isInternalSession,
  sidebarSessions,
  sessionStatus,
} from './sessionList';
export type { ListedSession, SessionStatus } from './sessionList';

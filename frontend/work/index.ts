// Work organisation views that the application root mounts.
export { FolderGate } from './FolderGate';
export { SendFolderDialog } from './SendFolderDialog';
export { WorkspaceTrustDialog } from './WorkspaceTrustDialog';
export { HomeDesk } from './HomeDesk';
export { SessionSetupRow } from './SessionSetupRow';
export { RoutinesPage, type RoutineRunTarget } from './RoutinesPage';
export { InboxPage } from './InboxPage';

// Work organisation views that the application root mounts.
export { FolderGate } from './FolderGate';
export { SendFolderDialog } from './SendFolderDialog';
export { WorkspaceTrustDialog } from './WorkspaceTrustDialog';
export { HomeDesk } from './HomeDesk';
export { SessionSetupRow } from './SessionSetupRow';
export {
  RoutinesPage,
  RoutineDetail,
  NewRoutineForm,
  RoutinesLayout,
  type OpenRun,
} from './RoutinesPage';
export { SandboxChip } from './SandboxChip';
export { MachineFolderDialog } from './MachineFolderDialog';
export { WorkExamplesSection, ExampleArt, ExampleDialog } from './WorkExamples';
export { workExamples, exampleRoles, type WorkExample } from './workExamples';
export { groupPersonas, folderBaseName, sandboxSiteLabel } from './folders';
export * from './schedule';
export { InboxPage } from './InboxPage';

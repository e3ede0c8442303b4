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
export { groupPersonas, sandboxSiteLabel } from './folders';
export * from './schedule';
export { TeamStats, StatCard, stackedAreas } from './TeamStats';
export { TeamWorkerPane } from './TeamWorkerPane';
export { TeamChat } from './TeamChat';
export { InboxPage } from './InboxPage';
export { InboxSetup } from './InboxSetup';
export { BoardItemDetail } from './BoardItemDetail';
export { TeamView, TeamQuickLook, type TeamViewProps, type WorkerPaneInput } from './TeamView';
export { TeamTaskRow, TeamTotalsLine, TeamWaitingHeading } from './TeamTasks';
export { TeamWorkerList } from './TeamWorkerList';
export { TeamPendingRequests } from './TeamPendingRequests';
export { TeamTaskDetail } from './TeamTaskDetail';
export { DurationText, UsageBreakdown } from './teamUsage';

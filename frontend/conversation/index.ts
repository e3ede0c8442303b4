// The conversation views: the transcript, the composer, the approval, request
// and inbox cards, the right rail, the board and team models the work views
// build on, and the functions the shell shares about transcripts, tool calls
// and agents.
export * from './transcriptModel';
export { transcriptRows, turnLines, lastRetriableNotice } from './transcriptRows';
export type { TranscriptRow, TurnLine, TurnItem } from './transcriptRows';
export { TranscriptView, type TranscriptViewProps } from './TranscriptView';
export { TurnView } from './TurnView';
export {
  ToolStep,
  StepLineText,
  DecisionBadge,
  ApprovalOriginLabel,
  approvalOriginLabel,
} from './ToolStep';
export { MessageMeta } from './MessageMeta';
export { CollapsibleUserText, userTextFoldChars } from './CollapsibleUserText';
export { ThinkingBlock } from './ThinkingBlock';
export { McpNotice } from './McpNotice';
export {
  ConnectorMessageCard,
  TeamUpdate,
  TeamCreatedNote,
  messageAge,
  clockTime,
} from './teamCards';
export * from './board';
export { BoardRail } from './BoardRail';
export { PlanProposalCard } from './PlanProposalCard';
export { WorkItemsProposalCard, stripAcceptancePrefix } from './WorkItemsProposalCard';
export { TeamProposalCard, modelLabel, modelLabelWithId, mixedValue } from './TeamProposalCard';
export { ApproveRejectButtons, ExternalActionsList } from './proposalParts';
export {
  DirectoryRequestCard,
  ToolRequestCard,
  ConnectorRequestCard,
  normalizeOption,
  skipAnswer,
} from './requestCards';
export { InboxQuestionStepper, InboxQuestionOptions, questionsOf } from './QuestionCard';
export * from './toolCalls';
export { usePollWhileVisible } from './usePollWhileVisible';
export { Composer, type ComposerProps, type ComposerPrefill, type ComposerSkill } from './Composer';
export { ModeMenu } from './ModeMenu';
export * from './composerModes';
export * from './drafts';
export {
  attachmentKey,
  mergeAttachments,
  maxAttachments,
  maxAttachmentBytes,
  textFileExtensions,
  isPdfFile,
  readAttachment,
} from './attachments';
export { AttachMenu } from './AttachMenu';
export { AttachmentChip } from './Composer';
export { BindingMenu, type BindingKind } from './BindingMenu';
export { Dropdown, type DropdownOption, type DropdownProps } from './Dropdown';
export { ModelPicker, ProgressRing, modelShortName, modelOptions } from './ModelPicker';
export { ModelControls } from './ModelControls';
export { AuditLogPage, AuditEventCard, formatKeyValues, type AuditEvent } from './AuditLogPage';
export { voiceInputChangedEvent, isDictationReady } from './useDictation';
export { ApprovalCard, type ApprovalCardProps } from './ApprovalCard';
export {
  ApprovalActions,
  ApprovalTitle,
  ApprovalEscalationNote,
  SkillBundleDetails,
} from './ApprovalParts';
export { CollapsiblePreview } from './CollapsiblePreview';
export { WorkerDecisionCard } from './WorkerDecisionCard';
export {
  approvalScope,
  approvalButtonLabels,
  approvalButtons,
  siteHost,
  standingPermissions,
  parseWorkerDecision,
  workerCallKind,
  workerCallSummary,
  fileEditTools,
  messageTools,
  approvalVerbs,
  type RunTask,
} from './approvalRules';
export { GateSlot, openGate, useGateDelivery } from './GateSlot';
export { useFollowBottom } from './useFollowBottom';
export {
  ArtifactViewer,
  type ArtifactViewerProps,
  type ArtifactEntry,
  type ArtifactContent,
  type FolderEntry,
} from './ArtifactViewer';
export { PdfView, SpreadsheetView, CsvView, TableView } from './DocumentViews';
export {
  parseDelimited,
  formatBytes,
  maxTableRows,
  previewCspMeta,
  withPreviewCsp,
} from './artifactPreview';
export { RightRail, RailSection, TodoList, type RightRailProps } from './RightRail';
export { TeamRail, WorkerSearchField } from './TeamRail';
export * from './teamModel';
export { SessionAccessPanel, type SessionAccessPanelProps } from './SessionAccessPanel';
export { SessionSitesPanel } from './SessionSitesPanel';
export { AddFolderForm, RootRow, rootsChangedEvent, useSessionRoots } from './SessionRoots';
export {
  capitalize,
  channelConnector,
  connectorDisplay,
  connectorsByName,
  connectorTitle,
  stripHttpsPort,
  type ConnectorMap,
  type ConnectorRecord,
  type SessionRoot,
  type SessionSandbox,
} from './accessModel';
export { ChannelPicker, type RecentChannel } from './ChannelPicker';
export { InboxItemCard, type InboxItemCardProps } from './InboxItemCard';
export * from './inboxModel';

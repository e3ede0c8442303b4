// The connected apps views: the page of this computer's apps, the pieces
// other views embed (the connect form, the add-connection dialog, the tool
// switches) and the rules they share.
export { ConnectorSettings, connectorPanels, panelFor } from './ConnectorSettings';
export { ConnectorDetail, type PanelProps } from './ConnectorDetail';
export { SlackPanel } from './SlackPanel';
export { slackRelayState } from './slackModel';
export {
  ConnectionGlance,
  GlanceLocalListening,
  ParkedMessageRow,
  slackRelayText,
} from './ConnectionGlance';
export { SlackHowItWorks, type SlackWorkspace } from './SlackHowItWorks';
export { GmailPanel, GmailFilters } from './GmailPanel';
export { ValueListEditor } from './managedAccounts';
export { CalendarPanel } from './CalendarPanel';
export { GithubPanel, GithubInstallationPanel, githubRelayState } from './GithubPanel';
export { GithubConfigurations, type GithubConfigurationsProps } from './GithubConfigurations';
export { ConfigurationDialog } from './ConfigurationDialog';
export { SessionPicker } from './SessionPicker';
export {
  githubEventLabel,
  type CloudSubscription,
  type Configuration,
  type Holder,
} from './githubModel';
export { HubspotPanel, HubspotHiddenFields } from './HubspotPanel';
export {
  AccountRow,
  AvailableConnector,
  ConnectorAccounts,
  ConnectorCatalog,
  ConnectorStatusBadge,
  connectorStatusBadge,
} from './ConnectorCatalog';
export {
  AddConnectionModal,
  AddToSlackPane,
  CloudStatusPending,
  ConnectorConnectForm,
  HubspotAccessPane,
  InlineCloudSignIn,
  InstallGithubAppPane,
  ManagedOneClickPane,
  McpOneClickPane,
  SlackManualPane,
} from './ConnectForm';
export { McpPresetRows, McpServerDetail, McpServerList } from './McpServers';
export { AddMcpServerModal } from './AddMcpServerModal';
export { McpToolTrust } from './McpToolTrust';
export { McpStatusBadge, mcpStatusBadge } from './mcpPieces';
export {
  matchMcpPresets,
  mcpNameFromUrl,
  mcpPresets,
  mcpSummary,
  type McpPreset,
} from './mcpModel';
export {
  SavedFlash,
  ToolCountLine,
  ToolKindTag,
  ToolRow,
  ToolToggles,
  useSavedFlash,
} from './ToolToggles';
export {
  connectorStatus,
  connectorStatusText,
  formatRelativeTime,
  parkedMessageAge,
  personInitials,
  type Connector,
  type CloudStatus,
  type McpServer,
  type RelayStatus,
} from './model';

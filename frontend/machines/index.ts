// Models, machines and tools views that the application root mounts.
export { ToolsWorkspace } from './ToolsWorkspace';
export { ToolsMenu } from './ToolsMenu';
export { StudioPage } from './StudioPage';
export { TranslationPage } from './TranslationPage';
export { ModelPickerDialog } from './ModelPickerDialog';
export { ModelLibrary } from './ModelLibrary';
export type { ModelId } from './modelLibraryModel';
export { MachineKeysCard } from './MachineKeysCard';
export { MachineModelsPanel } from './MachineModelsPanel';
export { WalletChips } from './WalletChips';
export {
  groupModelsByProvider,
  keyRecordHash,
  modelKeyProviders,
  sealProfiles,
  sealToMachine,
  type DeployedKey,
  type KeyRecord,
} from './sealing';
export { MachineConnectors } from './MachineConnectors';
export { ApprovalChannelSelect } from './ApprovalChannelSelect';
export { MachinesPage } from './MachinesPage';
export { PhoneConnections } from './PhoneConnections';
export {
  ScopedCachedNote,
  ScopedLoadFailed,
  ScopedLoading,
  ScopedRefreshFailed,
  ScopedUnreachable,
  scopedDataCache,
  useScopedData,
  type ScopedData,
} from './scopedData';

// Settings and account views that the application root mounts.
export { SettingsPage, settingsTabKeys, type SettingsPageProps } from './SettingsPage';
export {
  settingsGroups,
  settingsCardClass,
  settingsTitleClass,
  settingsHintClass,
  settingsInputClass,
  settingsPrimaryButtonClass,
  settingsButtonClass,
  readStoredFlag,
  personasEnabled,
  type SettingsGroup,
  type SettingsTab,
} from './settingsNav';
export { PersonaDetail } from './PersonaDetail';
export { VoiceSettingsDialog } from './VoiceSettingsDialog';

// Settings and account views that the application root mounts.
export { SettingsPage, settingsTabs, type SettingsPageProps } from './SettingsPage';
export { PersonaDetail } from './PersonaDetail';
export { VoiceSettingsDialog } from './VoiceSettingsDialog';

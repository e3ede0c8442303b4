// The views and dialogs that the first view never shows are chunks of their
// own, loaded when they are first opened, so that the page starts with less
// script to read.
import { lazy } from 'react';

export const SettingsPage = lazy(() =>
  import('../../preferences/SettingsPage').then((m) => ({ default: m.SettingsPage })),
);
export const PersonaDetail = lazy(() =>
  import('../../preferences/PersonaDetail').then((m) => ({ default: m.PersonaDetail })),
);
export const VoiceSettingsDialog = lazy(() =>
  import('../../preferences/VoiceSettingsDialog').then((m) => ({
    default: m.VoiceSettingsDialog,
  })),
);
export const ToolsWorkspace = lazy(() =>
  import('../../machines/ToolsWorkspace').then((m) => ({ default: m.ToolsWorkspace })),
);
export const ModelPickerDialog = lazy(() =>
  import('../../machines/ModelPickerDialog').then((m) => ({ default: m.ModelPickerDialog })),
);
export const RoutinesPage = lazy(() =>
  import('../../work/RoutinesPage').then((m) => ({ default: m.RoutinesPage })),
);
export const InboxPage = lazy(() =>
  import('../../work/InboxPage').then((m) => ({ default: m.InboxPage })),
);
// The right rail starts hidden and the team views belong to team sessions
// only: they load beside the first view instead of ahead of it.
export const RightRail = lazy(() =>
  import('../../conversation/RightRail').then((m) => ({ default: m.RightRail })),
);
export const TeamChat = lazy(() =>
  import('../../work/TeamChat').then((m) => ({ default: m.TeamChat })),
);
export const TeamView = lazy(() =>
  import('../../work/TeamView').then((m) => ({ default: m.TeamView })),
);
export const TeamQuickLook = lazy(() =>
  import('../../work/TeamView').then((m) => ({ default: m.TeamQuickLook })),
);
export const AuditLogPage = lazy(() =>
  import('../../conversation/AuditLogPage').then((m) => ({ default: m.AuditLogPage })),
);

// The sidebar as the root shows it: the sessions and the navigation entries,
// marked for the view that shows, with the row menu's writes.
import type { Session } from '../api';
import { Sidebar } from '../sidebar';
import type { useSessionRowActions } from './useSessionRowActions';
import type { Navigation } from './useSessionNavigation';

export function RootSidebar({
  nav,
  sessions,
  sessionsUnread,
  rows,
  onPickSession,
  onCollapse,
  onPointerLeave,
}: {
  nav: Navigation;
  sessions: Session[];
  sessionsUnread: boolean;
  rows: ReturnType<typeof useSessionRowActions>;
  onPickSession: (
    id: string,
    folder: string | null,
    agent: string | null,
    machine: string | null,
  ) => void;
  onCollapse: () => void;
  onPointerLeave: () => void;
}) {
  const { view, settingsTab, go } = nav;
  return (
    <Sidebar
      sessions={sessions}
      sessionsUnread={sessionsUnread}
      activeSessionId={nav.sessionId}
      settingsOpen={view === 'settings'}
      agent={nav.agent}
      active={{
        routines: view === 'scheduled',
        inbox: view === 'inbox',
        tools: view === 'tools',
        devices: view === 'settings' && settingsTab === 'machines',
        apps: view === 'settings' && settingsTab === 'connectors',
        preferences:
          view === 'settings' && settingsTab !== 'machines' && settingsTab !== 'connectors',
      }}
      onNewSession={(id) => go.newSession(id)}
      activeMachine={nav.machine}
      onSelectSession={onPickSession}
      onRename={rows.renameRow}
      onPin={rows.pinRow}
      onArchive={rows.archiveRow}
      onDelete={rows.deleteRow}
      onOpenRoutines={() => nav.setView('scheduled')}
      onOpenInbox={() => nav.setView('inbox')}
      onOpenTools={() => go.openSettingsTab('tools')}
      onOpenDevices={() => go.openSettingsTab('machines')}
      onOpenApps={() => go.openSettingsTab('connectors')}
      onOpenPreferences={() => go.openSettingsTab('appearance')}
      onCollapse={onCollapse}
      onPointerLeave={onPointerLeave}
    />
  );
}

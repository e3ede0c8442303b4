// The top bar of the session view as the root fills it: the session's title
// (with the agent, model and folder in its tooltip), the agent tabs, the
// lead of a worker session, the sandbox chip and the rail toggle.
import { useTranslation } from 'react-i18next';
import type { Session } from '../api';
import { agentDisplayName } from '../agents';
import { sessionIsEmpty, type SessionController } from '../session';
import { baseName } from '../text/paths';
import { SandboxChip } from '../../work/SandboxChip';
import { modelLabel } from './rootSettings';
import { TopBar } from './TopBar';
import type { RootLayout } from './useRootLayout';
import { isSession } from './useRootLists';
import type { Navigation } from './useSessionNavigation';

export function SessionTopBar({
  nav,
  controller,
  layout,
  sessions,
  model,
  labels,
  personaName,
  leadId,
  onOpenTeamSession,
  onOpenSandboxSettings,
  onSearch,
}: {
  nav: Navigation;
  controller: SessionController;
  layout: RootLayout;
  sessions: Session[];
  model: string;
  labels: Record<string, string>;
  personaName: string | null;
  // The lead session a worker session follows.
  leadId: string | undefined;
  onOpenTeamSession: (id: string) => void;
  onOpenSandboxSettings: () => void;
  onSearch: () => void;
}) {
  const { t } = useTranslation();
  const { agent, workspace, sessionRecord, go } = nav;
  const inList = sessionRecord !== null;
  const title = inList && sessionRecord?.title ? sessionRecord.title : t('sidebar.new_session');
  const tooltipParts = [agentDisplayName(personaName, agent), modelLabel(model, labels)];
  if (nav.needsFolder && workspace)
    tooltipParts.push(nav.temporary ? t('root.temporary_space') : baseName(workspace));
  const titleTooltip =
    controller.state.items.length > 0 ? `${title}\n${tooltipParts.join(' · ')}` : undefined;
  const lead = leadId
    ? {
        // A team lives on one computer: the lead is on the worker's machine.
        available: sessions.some((s) => isSession(s, leadId, nav.machine)),
        onOpen: () => onOpenTeamSession(leadId),
      }
    : null;
  return (
    <TopBar
      sidebarCollapsed={layout.sidebarCollapsed}
      agent={agent}
      switching={nav.switching}
      switchError={nav.switchError}
      sandboxSlot={
        <SandboxChip info={controller.state.sandbox} onOpenSettings={onOpenSandboxSettings} />
      }
      onSwitchAgent={(next) => void go.switchFromTabs(next)}
      onShowSidebar={layout.toggleSidebar}
      onNewSession={() => go.newSession()}
      onSearch={onSearch}
      lead={lead}
      title={title}
      titleDim={!inList}
      titleTooltip={titleTooltip}
      titleHeading={
        !(agent === 'trelvin' && !controller.unopenable && sessionIsEmpty(controller.state))
      }
      showRailToggle={agent !== 'chat'}
      railHidden={layout.railHidden}
      onToggleRail={() => layout.setRail(!layout.railHidden)}
      artifactCount={layout.artifactCount}
    />
  );
}

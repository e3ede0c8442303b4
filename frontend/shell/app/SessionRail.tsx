// The right rail of the session view, with the team view or the team chat
// of the open session when one of them is open.
import { Suspense } from 'react';
import type { Session } from '../api';
import type { SessionController } from '../session';
import { ViewFault } from '../fault/ViewFault';
import { addWorkerUsage } from '../../conversation/transcriptModel';
import type { WorkerFilter } from '../../conversation/teamModel';
import { RightRail, TeamChat, TeamView } from './lazyViews';
import type { RootLayout } from './useRootLayout';
import type { SessionTeam } from './sessionTeam';

export interface SessionRailProps {
  controller: SessionController;
  layout: RootLayout;
  team: SessionTeam;
  active: boolean;
  sessionId: string;
  sessions: Session[];
  machine: string | null;
  machineName: string | null;
  personaId: string | null;
  projectScoped: boolean;
  workspace: string | null;
  branch: string | null;
  temporary: boolean;
  faultKey: string;
  // Opens another session of the team, on the team's machine.
  onOpenTeamSession: (id: string) => void;
  // Stable callbacks, so that the rail's rows stay drawn.
  on: {
    goHome: () => void;
    openConnectors: () => void;
    setSandbox: SessionController['setSandbox'];
    openSandboxSettings: () => void;
    openTeamChat: () => void;
    openTeamView: () => void;
    showWorkers: (filter: WorkerFilter | null) => void;
    showWorker: (worker: { session_id?: unknown }) => void;
    openBoardItem: (item: number) => void;
  };
}

export function SessionRail(props: SessionRailProps) {
  const { controller, layout, team, sessionId, on } = props;
  const { teamOpen } = layout;
  const teamView = teamOpen ? (
    <TeamView
      summary={controller.teamSummary}
      board={controller.board}
      initialItem={teamOpen.item ?? null}
      initialWorkerId={teamOpen.workerId ?? null}
      initialWorkerFilter={teamOpen.filter ?? null}
      openKey={teamOpen.key}
      sessionId={sessionId}
      sessions={props.sessions}
      machine={props.machine}
      machineName={props.machineName}
      onOpenFullSession={props.onOpenTeamSession}
      onClose={layout.closeTeam}
      onRefresh={controller.bumpRefresh}
    />
  ) : undefined;
  const teamChat =
    layout.teamChatOpen && team.teamId ? (
      <TeamChat teamId={team.teamId} sessionId={sessionId} onClose={layout.closeTeamChat} />
    ) : undefined;
  const toolNames = controller.state.items.flatMap((item) =>
    item.kind === 'tool' ? [item.name] : [],
  );
  return (
    <ViewFault place="rail" resetKey={props.faultKey} onHome={on.goHome}>
      <Suspense fallback={null}>
        <RightRail
          active={props.active}
          sessionId={sessionId}
          machine={props.machine}
          refreshKey={controller.refreshKey}
          toolNames={toolNames}
          todo={controller.state.todos}
          running={controller.state.running}
          onPreviewChange={layout.onRailPreview}
          personaId={props.personaId}
          projectScoped={props.projectScoped}
          workspace={props.workspace}
          branch={props.branch}
          scratchPrimary={props.temporary}
          onOpenIntegrations={on.openConnectors}
          sandbox={controller.state.sandbox}
          onSandbox={on.setSandbox}
          onOpenSandboxSettings={on.openSandboxSettings}
          openAccessKey={layout.accessKey}
          board={controller.board}
          isLead={team.leadsTeam}
          teamMembers={team.workers}
          teamSummary={controller.teamSummary}
          teamUsage={team.leadsTeam ? addWorkerUsage(controller.state.usage, team.workers) : null}
          teamView={teamView ?? teamChat}
          teamChatEnabled={team.leadTeam?.chat_enabled === true}
          teamChatUnread={team.leadTeam?.chat_unread ?? 0}
          onOpenTeamChat={on.openTeamChat}
          onOpenTeamView={on.openTeamView}
          onShowWorkers={on.showWorkers}
          onShowWorker={on.showWorker}
          onExpandBoard={on.openTeamView}
          onOpenBoardItem={on.openBoardItem}
        />
      </Suspense>
    </ViewFault>
  );
}

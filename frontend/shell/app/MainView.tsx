// The view in the main column: the session view, or one of the full-page
// views (tools, routines, settings, the audit log, the inbox, a persona's
// page). Every callback the session view and the inbox are handed is a
// stable one, so that their rows stay drawn while the root renders.
import { useTranslation } from 'react-i18next';
import type { Machine } from '../api';
import { baseName } from '../text/paths';
import { SessionMain, type PersonaRecord, type SessionController } from '../session';
import { HomeDesk } from '../../work/HomeDesk';
import { SessionSetupRow } from '../../work/SessionSetupRow';
import {
  AuditLogPage,
  InboxPage,
  PersonaDetail,
  RoutinesPage,
  SettingsPage,
  TeamQuickLook,
  ToolsWorkspace,
} from './lazyViews';
import { objectOr, type RootSettings } from './rootSettings';
import type { useModelChoice } from './useModelChoice';
import type { Navigation } from './useSessionNavigation';
import type { TeamPlace } from './useRootLayout';
import type { SessionTeam } from './sessionTeam';

export interface MainViewProps {
  nav: Navigation;
  controller: SessionController;
  personas: PersonaRecord[] | null;
  machineList: Machine[];
  cloudMode: boolean;
  bootDone: boolean;
  settings: RootSettings;
  model: string;
  choice: ReturnType<typeof useModelChoice>;
  team: SessionTeam;
  openTeam: (at: TeamPlace) => void;
  openAccess: () => void;
  // The settings changed elsewhere (a model chosen in them): read them again.
  refreshSettings: () => unknown;
  on: {
    backToRuns: () => void;
    openConnectors: () => void;
    pickModel: () => void;
    configureVoice: () => void;
    openMemory: () => void;
    openSessionFrom: (
      id: string,
      folder?: string | null,
      itemAgent?: string | null,
      onMachine?: string | null,
    ) => void;
  };
}

export function MainView(props: MainViewProps) {
  const { t } = useTranslation();
  const { nav, controller, choice, settings, model, team, on } = props;
  const { go, view, agent, sessionId, machine, workspace, temporary, needsFolder } = nav;
  const sessionRecord = nav.sessionRecord;
  // A session begun from the settings (ask about memory, build a skill),
  // with the composer filled in.
  const newSessionWith = (onMachine: string | null, text: string) => {
    go.newSession(undefined, onMachine);
    controller.prefillComposer(text);
  };

  if (view === 'tools')
    return (
      <ToolsWorkspace
        page={nav.toolsPage}
        onPage={nav.setToolsPage}
        onSettings={go.openSettingsTab}
        onOpenView={go.openView}
      />
    );
  if (view === 'scheduled')
    return (
      <RoutinesPage
        initialOpenId={nav.routineToOpen}
        onRunNow={(id, routineTitle) => go.runNow(id, routineTitle)}
        onOpenRun={(run, runWorkspace, runAgent, task) =>
          go.openRun(run, runWorkspace, runAgent, task)
        }
      />
    );
  if (view === 'settings')
    return (
      <SettingsPage
        key={nav.settingsTab}
        initialTab={nav.settingsTab}
        onModelSelected={(next) => {
          choice.selectModel(next);
          void props.refreshSettings();
        }}
        onBack={() => nav.setView('session')}
        onSandboxProviderChanged={(ids) => {
          if (ids.includes(sessionId)) go.reconnect();
        }}
        onOpenPersona={(id, onMachine) =>
          go.openPersona({ id, fromSettings: true, machine: onMachine })
        }
        onAskWorker={(onMachine) => newSessionWith(onMachine, t('misc.app.memory_prefill'))}
        onCreateSkill={(description, onMachine) =>
          newSessionWith(
            onMachine,
            description
              ? t('app.build_skill_prefill', { description })
              : t('app.build_skill_prefill_empty'),
          )
        }
      />
    );
  if (view === 'audit') return <AuditLogPage />;
  if (view === 'inbox')
    return <InboxPage onOpenSession={on.openSessionFrom} onManageApps={on.openConnectors} />;
  if (view === 'persona') {
    const place = nav.personaView;
    return (
      <PersonaDetail
        machine={
          place.machine
            ? (props.machineList.find((m) => m.id === place.machine) ?? { id: place.machine })
            : null
        }
        personaId={place.id ?? agent}
        onBack={() =>
          place.fromSettings ? go.openSettingsTab('personas') : nav.setView('session')
        }
        onOpenIntegrations={() => go.openSettingsTab('connectors')}
      />
    );
  }

  const { wanted, available, unavailable, labels, machineSettings, modelReady } = choice;
  const personas = props.personas;
  return (
    <SessionMain
      controller={controller}
      teamSlot={
        team.leadsTeam && controller.teamSummary ? (
          <TeamQuickLook
            summary={controller.teamSummary}
            machine={sessionRecord?.machine_name ?? null}
            onOpen={(item) => props.openTeam({ item: item ?? null })}
          />
        ) : undefined
      }
      sessionId={sessionId}
      agent={agent}
      workspace={workspace}
      machine={machine}
      machineOffline={nav.machineOffline}
      awaitingFolder={needsFolder && !workspace}
      bootDone={props.bootDone}
      cloudMode={props.cloudMode}
      hideReasoning={settings.hideReasoning}
      models={{
        model,
        models: wanted.length > 0 ? wanted : available,
        unavailableModels: unavailable,
        wantedModels: wanted,
        modelLabels: labels,
        modelConfig: machine
          ? objectOr<Record<string, unknown>>(machineSettings?.model_config, {})
          : settings.config,
        modelReady,
        modelsUnread: choice.modelsUnread,
        retryModels: choice.retryModels,
        contextWindow: settings.contextWindows[model],
        contextBar: settings.contextBar,
      }}
      runTask={nav.runTask}
      followsLead={team.team?.role === 'worker'}
      sleeping={
        sessionRecord?.liveness === 'sleeping' ? { until: sessionRecord.sleeping_until } : null
      }
      leadsTeam={team.leadsTeam}
      homeDesk={
        <HomeDesk
          sessionId={sessionId}
          onOpenSessionSettings={props.openAccess}
          onPrefill={(text) => controller.prefillComposer(text)}
        />
      }
      setupRow={
        personas ? (
          <SessionSetupRow
            personas={personas}
            agent={agent}
            showFolder={needsFolder && !props.cloudMode}
            folderName={
              workspace ? (temporary ? t('root.temporary_space') : baseName(workspace)) : null
            }
            machines={props.machineList}
            machine={machine}
            cloud={props.cloudMode}
            onPickMachine={(id) => go.newSession(agent, id)}
            onPickFernwick={go.pickPersona}
            onPickFolder={go.pickSetupFolder}
            onManage={() => go.openSettingsTab('personas')}
            onImport={() => {
              go.openSettingsTab('personas');
              setTimeout(() => window.dispatchEvent(new Event('zel-focus-import')), 250);
            }}
          />
        ) : null
      }
      onBackToRuns={on.backToRuns}
      onOpenConnectors={on.openConnectors}
      onPickModel={on.pickModel}
      onConfigureVoiceInput={on.configureVoice}
      onOpenMemory={on.openMemory}
      onModelChange={choice.selectModel}
    />
  );
}

// The dialogs over the page: the welcome, the model picker, the voice
// settings, the search, the command-trust question, the folder gate and the
// send-folder dialog.
import { Suspense } from 'react';
import type { Machine, Session } from '../api';
import { agentDisplayName } from '../agents';
import { SearchDialog } from '../search';
import type { PersonaRecord } from '../session';
import { WelcomeDialog } from '../welcome';
import { FolderGate } from '../../work/FolderGate';
import { SendFolderDialog } from '../../work/SendFolderDialog';
import { WorkspaceTrustDialog } from '../../work/WorkspaceTrustDialog';
import { ModelPickerDialog, VoiceSettingsDialog } from './lazyViews';
import type { useRootDialogs } from './useRootDialogs';
import type { Navigation } from './useSessionNavigation';

export interface RootDialogsProps {
  dialogs: ReturnType<typeof useRootDialogs>;
  nav: Navigation;
  sessions: Session[];
  personas: PersonaRecord[] | null;
  machineList: Machine[];
  personaName: string | null;
  // A model chosen in the picker: taken, and the settings read again.
  onModelSelected: (model: string) => void;
  // A session chosen in the search.
  onPickSession: (
    id: string,
    folder?: string | null,
    agent?: string | null,
    machine?: string | null,
  ) => void;
}

export function RootDialogs(props: RootDialogsProps) {
  const { dialogs, nav, machineList } = props;
  const { answer } = dialogs;
  const sessionView = nav.view === 'session';
  const searchPersonas = props.personas
    ? props.personas.map((p) => ({
        id: String(p.id),
        name: typeof p.name === 'string' ? p.name : null,
        requires_folder: p.requires_folder === true,
      }))
    : null;
  return (
    <>
      {dialogs.welcomeOpen && (
        <WelcomeDialog onDone={(choice) => void answer.welcomeDone(choice)} />
      )}
      <Suspense fallback={null}>
        {dialogs.modelPickerOpen && (
          <ModelPickerDialog
            onSelected={(next) => {
              props.onModelSelected(next);
              dialogs.setModelPickerOpen(false);
            }}
            onClose={() => dialogs.setModelPickerOpen(false)}
          />
        )}
        {dialogs.voiceOpen && <VoiceSettingsDialog onClose={() => dialogs.setVoiceOpen(false)} />}
      </Suspense>
      {dialogs.searchOpen && (
        <SearchDialog
          sessions={props.sessions}
          personas={searchPersonas}
          onSelect={props.onPickSession}
          onClose={() => dialogs.setSearchOpen(false)}
        />
      )}
      {dialogs.trustRequest && sessionView && (
        <WorkspaceTrustDialog
          request={dialogs.trustRequest}
          onClose={() => dialogs.setTrustRequest(null)}
        />
      )}
      {sessionView && nav.folderGate && nav.needsFolder && (
        <FolderGate
          create={nav.createMode}
          onChoose={nav.go.chooseGateFolder}
          onCancel={nav.go.cancelFolderGate}
        />
      )}
      {sessionView && dialogs.pendingSend && (
        <SendFolderDialog
          fernwickName={agentDisplayName(props.personaName, nav.agent)}
          machine={
            nav.machine
              ? (machineList.find((m) => m.id === nav.machine) ?? { id: nav.machine })
              : null
          }
          onPick={answer.sendFolderPick}
          onTemp={() => void answer.sendFolderTemp()}
          onCancel={answer.sendFolderCancel}
        />
      )}
    </>
  );
}

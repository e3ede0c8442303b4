// The root's dialogs: which of them is open, and what their answers do —
// the welcome's choice, the folder asked for by a message sent without one
// (a chosen folder or a temporary one), the command-trust question.
import { useState, type MutableRefObject } from 'react';
import { useTranslation } from 'react-i18next';
import { createTempWorkspace, fetchHealth, type ApiAnswer, type CommandTrust } from '../api';
import type { PendingMessage, SessionController } from '../session';
import { newSessionId } from '../session';
import { useStableCallbacks } from '../useStableCallbacks';
import type { WelcomeChoice } from '../welcome';
import type { Navigation } from './useSessionNavigation';

export interface RootDialogsInputs {
  controllerRef: MutableRefObject<SessionController | null>;
  go: Pick<Navigation['go'], 'openInFolder' | 'openSettingsTab'>;
  // The machine of the open session, where a temporary folder is made.
  machine: string | null;
  model: string;
  setModel: (model: string) => void;
  refreshLists: () => unknown;
  refreshSettings: () => unknown;
}

const pendingText = (message: PendingMessage) =>
  message.skill ? `/${message.skill} ${message.text}` : message.text;

export function useRootDialogs({
  controllerRef,
  go,
  machine,
  model,
  setModel,
  refreshLists,
  refreshSettings,
}: RootDialogsInputs) {
  const { t } = useTranslation();
  const [welcomeOpen, setWelcomeOpen] = useState(false);
  const [modelPickerOpen, setModelPickerOpen] = useState(false);
  const [voiceOpen, setVoiceOpen] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [trustRequest, setTrustRequest] = useState<CommandTrust | null>(null);
  // A message sent in a session that needs a folder and has none: the
  // send-folder dialog asks for one.
  const [pendingSend, setPendingSend] = useState<PendingMessage | null>(null);
  const controller = () => controllerRef.current!;

  const answer = useStableCallbacks({
    welcomeDone: async (choice: WelcomeChoice) => {
      setWelcomeOpen(false);
      try {
        const health = await fetchHealth();
        if (typeof health.model === 'string' && health.model) setModel(health.model);
      } catch {
        // The model stays.
      }
      void refreshSettings();
      if (choice === 'models') go.openSettingsTab('models');
      else if (choice === 'connections') go.openSettingsTab('machines');
    },
    sendFolderPick: (path: string, gitBranch: string | null) => {
      const message = pendingSend;
      setPendingSend(null);
      if (!message) return;
      const id = newSessionId();
      controller().setFirstMessage(id, { ...message, model });
      go.openInFolder(id, path, gitBranch, false);
      void refreshLists();
    },
    sendFolderTemp: async () => {
      const message = pendingSend;
      if (!message) return;
      const id = newSessionId();
      let made: ApiAnswer | null = null;
      try {
        made = await createTempWorkspace(id, true, machine);
      } catch {
        made = null;
      }
      setPendingSend(null);
      const c = controller();
      if (!made || made.ok !== true || typeof made.path !== 'string' || !made.path) {
        const error =
          typeof made?.error === 'string' && made.error ? made.error : t('app.temp_folder_failed');
        c.appendNotice('warn', error);
        c.prefillComposer(pendingText(message), message.attachments);
        return;
      }
      c.setFirstMessage(id, {
        ...message,
        model,
        notice: made.git === true ? t('app.temp_folder_created_git') : t('app.temp_folder_created'),
      });
      go.openInFolder(id, made.path, null, true);
    },
    sendFolderCancel: () => {
      const message = pendingSend;
      setPendingSend(null);
      if (message) controller().prefillComposer(pendingText(message), message.attachments);
    },
  });

  return {
    welcomeOpen,
    openWelcome: () => setWelcomeOpen(true),
    modelPickerOpen,
    setModelPickerOpen,
    voiceOpen,
    setVoiceOpen,
    searchOpen,
    setSearchOpen,
    trustRequest,
    setTrustRequest,
    pendingSend,
    setPendingSend,
    answer,
  };
}

// The sidebar row menu's writes. Each answers the failure's text (null when
// the server took the change), so that the sidebar can say so at the row.
// The list is read again either way and shows what the server holds.
import { useTranslation } from 'react-i18next';
import {
  accepted,
  deleteSession,
  renameSession,
  shownError,
  updateSession,
  type Session,
} from '../api';
import { useStableCallbacks } from '../useStableCallbacks';

export function useSessionRowActions({
  refreshLists,
  leaveIfOpen,
}: {
  refreshLists: () => unknown;
  // Leaves the open session when the row is that very session.
  leaveIfOpen: (session: Session) => void;
}) {
  const { t } = useTranslation();
  return useStableCallbacks({
    renameRow: async (session: Session, title: string): Promise<string | null> => {
      try {
        accepted(await renameSession(session.session_id, title, session.machine || null));
      } catch (reason) {
        return shownError(reason, t('sidebar.rename_failed'));
      }
      void refreshLists();
      return null;
    },
    pinRow: async (session: Session, pinned: boolean): Promise<string | null> => {
      try {
        accepted(await updateSession(session.session_id, { pinned }, session.machine || null));
      } catch (reason) {
        void refreshLists();
        return shownError(reason, t('sidebar.pin_failed'));
      }
      void refreshLists();
      return null;
    },
    archiveRow: async (session: Session, archived: boolean): Promise<string | null> => {
      try {
        accepted(await updateSession(session.session_id, { archived }, session.machine || null));
      } catch (reason) {
        void refreshLists();
        return shownError(reason, t('sidebar.move_failed'));
      }
      void refreshLists();
      if (archived) leaveIfOpen(session);
      return null;
    },
    // Deleting cannot be undone, so the user is asked first, with the task's name.
    deleteRow: async (session: Session): Promise<string | null> => {
      const name = session.title ? session.title : t('dazaze.untitled');
      if (!window.confirm(t('sidebar.delete_confirm', { title: name }))) return null;
      try {
        accepted(await deleteSession(session.session_id, session.machine || null));
      } catch (reason) {
        void refreshLists();
        return shownError(reason, t('sidebar.delete_failed'));
      }
      void refreshLists();
      leaveIfOpen(session);
      return null;
    },
  });
}

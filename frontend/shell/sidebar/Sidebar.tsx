import {
  memo,
  useEffect,
  useMemo,
  useRef,
  useState,
  type ReactElement,
  type FormEvent,
  type KeyboardEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import { appIconPath, Icon, type IconName } from '../icons/Icon';
import { SearchDialog } from '../search/SearchDialog';
import { sessionStatus, sidebarSessions, type ListedSession } from './sessionList';
import { VersionButton } from './VersionButton';
import { VirtualRows } from '../VirtualRows';
import { useStableCallbacks } from '../useStableCallbacks';
import { useEscapeLayer } from '../layers/escapeLayers';
import { focusFirstItem, moveInMenu, useOneOpenMenu } from '../layers/menu';
import '../writeError.css';

export type SidebarNavTarget = 'routines' | 'inbox' | 'tools' | 'devices' | 'apps' | 'preferences';

export type SidebarProps<S extends ListedSession = ListedSession> = {
  sessions: readonly S[];
  // This computer's sessions could not be read yet: the empty list says so.
  sessionsUnread?: boolean;
  activeSessionId: string;
  // The open session's machine (none = this computer): ids are unique only
  // per computer, so a row is the open one when both match.
  activeMachine?: string | null;
  settingsOpen: boolean;
  agent: string;
  // Which navigation entries show as the current page.
  active?: Partial<Record<SidebarNavTarget, boolean>>;
  onNewSession: (agent: string) => void;
  onSelectSession: (
    sessionId: string,
    workspace: string | null,
    agent: string | null,
    machine: string | null,
  ) => void;
  // Rename, pin, archive and delete may answer the failure's text (null or
  // nothing when the server took the change); the sidebar shows it at the row.
  onRename: (session: S, title: string) => RowWrite;
  onPin: (session: S, pinned: boolean) => RowWrite;
  onArchive: (session: S, archived: boolean) => RowWrite;
  // When given, the row menu also offers to delete the session.
  onDelete?: (session: S) => RowWrite;
  onOpenRoutines: () => void;
  onOpenInbox: () => void;
  onOpenTools: () => void;
  onOpenDevices: () => void;
  onOpenApps: () => void;
  onOpenPreferences: () => void;
  onCollapse: () => void;
  onPointerLeave?: () => void;
};

type RowWrite = void | Promise<string | null | void>;

// The row's own key: the same id may be listed by two computers.
function rowKeyOf(session: ListedSession): string {
  return `${session.machine || ''}/${session.session_id}`;
}

const statusKey = {
  offline: 'dazaze.offline',
  attention: 'dazaze.needs_you',
  working: 'dazaze.working',
} as const;

function NavEntry({
  icon,
  label,
  current,
  onClick,
}: {
  icon: IconName;
  label: string;
  current: boolean;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className="ocean-nav-item"
      aria-current={current ? 'page' : undefined}
      onClick={onClick}
    >
      <Icon name={icon} size={18} />
      <span>{label}</span>
    </button>
  );
}

function RenameForm({
  initial,
  onSave,
  onClose,
}: {
  initial: string;
  onSave: (title: string) => RowWrite;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState(initial);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);
  // The form stays open until the server took the new title, so a refused
  // rename keeps what was typed and says why.
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    const title = draft.trim();
    if (title === '') {
      onClose();
      return;
    }
    setBusy(true);
    setError(null);
    let failure: string | null | void;
    try {
      failure = await onSave(title);
    } catch {
      failure = t('sidebar.rename_failed');
    }
    setBusy(false);
    if (failure) {
      setError(failure);
      input.current?.focus();
      return;
    }
    onClose();
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    }
  };
  return (
    <form className="ocean-rename" onSubmit={(event) => void submit(event)}>
      <input
        ref={input}
        aria-label={t('dazaze.task_name')}
        aria-invalid={error ? true : undefined}
        value={draft}
        onChange={(event) => setDraft(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <button type="submit" disabled={busy} aria-busy={busy || undefined}>
        {t('common.save')}
      </button>
      {error && (
        <p className="write-error" role="alert" dir="auto">
          {error}
        </p>
      )}
    </form>
  );
}

type RowActions<S extends ListedSession> = {
  select: (session: S) => void;
  toggleMenu: (row: string) => void;
  startRename: (row: string) => void;
  closeRename: (row: string) => void;
  rename: (session: S, title: string) => RowWrite;
  pin: (session: S) => void;
  archive: (session: S) => void;
  remove: (session: S) => void;
};

type SessionRowProps<S extends ListedSession> = {
  session: S;
  active: boolean;
  menuOpen: boolean;
  renaming: boolean;
  // The failure of the row's last pin, archive or delete.
  error: string | null;
  canDelete: boolean;
  actions: RowActions<S>;
};

// One session of the list, drawn again only when its own data changes.
const SessionRow = memo(function SessionRow<S extends ListedSession>({
  session,
  active,
  menuOpen,
  renaming,
  error,
  canDelete,
  actions,
}: SessionRowProps<S>) {
  const { t } = useTranslation();
  const id = session.session_id;
  const row = rowKeyOf(session);
  const title = session.title ? session.title : t('dazaze.untitled');
  const status = sessionStatus(session);
  const rowClass = ['ocean-row', active && 'active', menuOpen && 'menu-open']
    .filter(Boolean)
    .join(' ');
  if (renaming) {
    return (
      <div role="listitem" className={rowClass}>
        <RenameForm
          initial={session.title ?? ''}
          onSave={(next) => actions.rename(session, next)}
          onClose={() => actions.closeRename(row)}
        />
      </div>
    );
  }
  return (
    <div role="listitem" className={rowClass} data-menu-session={row} data-session-id={id}>
      <button
        type="button"
        className="ocean-row-main"
        aria-current={active ? 'true' : undefined}
        onClick={() => actions.select(session)}
      >
        <Icon name={session.pinned ? 'pin' : 'file'} size={15} />
        <span className="ocean-row-title" dir="auto" title={title}>
          {title}
        </span>
        {status && (
          <span
            className={`ocean-dot ${status}`}
            role="img"
            aria-label={t(statusKey[status])}
            title={t(statusKey[status])}
          />
        )}
      </button>
      <button
        type="button"
        className="ocean-icon-button ocean-row-more"
        aria-label={t('dazaze.task_actions')}
        title={t('dazaze.task_actions')}
        aria-haspopup="menu"
        aria-expanded={menuOpen}
        onClick={() => actions.toggleMenu(row)}
      >
        <Icon name="moreHorizontal" size={16} />
      </button>
      {menuOpen && (
        <div
          className="ocean-row-menu"
          role="menu"
          aria-label={t('dazaze.task_actions')}
          onKeyDown={moveInMenu}
        >
          <button type="button" role="menuitem" onClick={() => actions.startRename(row)}>
            <Icon name="pencil" size={15} />
            {t('dazaze.rename')}
          </button>
          <button type="button" role="menuitem" onClick={() => actions.pin(session)}>
            <Icon name="pin" size={15} />
            {session.pinned ? t('dazaze.unpin') : t('dazaze.pin')}
          </button>
          <button type="button" role="menuitem" onClick={() => actions.archive(session)}>
            <Icon name="archive" size={15} />
            {session.archived ? t('dazaze.restore') : t('dazaze.archive')}
          </button>
          {canDelete && (
            <button type="button" role="menuitem" onClick={() => actions.remove(session)}>
              <Icon name="trash" size={15} />
              {t('sidebar.delete')}
            </button>
          )}
        </div>
      )}
      {error && (
        <p className="write-error" role="alert" dir="auto">
          {error}
        </p>
      )}
    </div>
  );
}) as <S extends ListedSession>(props: SessionRowProps<S>) => ReactElement;

export function Sidebar<S extends ListedSession>(props: SidebarProps<S>) {
  const { t } = useTranslation();
  const { sessions, activeSessionId, settingsOpen, agent, active = {} } = props;
  const activeMachine = props.activeMachine ?? null;
  const [archiveMode, setArchiveMode] = useState(false);
  const [searchOpen, setSearchOpen] = useState(false);
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const [renaming, setRenaming] = useState<string | null>(null);
  // When the rename form closes (saved or cancelled), the focus goes back to
  // the options button of its row, which opened it, rather than to the page.
  const refocus = useRef<string | null>(null);
  useEffect(() => {
    const row = refocus.current;
    if (renaming !== null || row === null) return;
    refocus.current = null;
    const li = document.querySelector(`[data-menu-session="${CSS.escape(row)}"]`);
    li?.querySelector<HTMLElement>('.ocean-row-more')?.focus();
  }, [renaming]);
  // The failure of the last pin, archive or delete, shown under its row.
  const [rowError, setRowError] = useState<{ row: string; text: string } | null>(null);
  const rowWrite = async (row: string, write: () => RowWrite, fallback: string) => {
    setRowError(null);
    let failure: string | null | void;
    try {
      failure = await write();
    } catch {
      failure = fallback;
    }
    if (failure) setRowError({ row, text: failure });
  };

  // A press anywhere outside the open menu, or Escape, closes it.
  useEffect(() => {
    if (menuFor === null) return;
    const onPointerDown = (event: PointerEvent) => {
      const target = event.target as Element | null;
      if (
        target &&
        target.closest?.(`[data-menu-session]`)?.getAttribute('data-menu-session') === menuFor
      )
        return;
      setMenuFor(null);
    };
    document.addEventListener('pointerdown', onPointerDown);
    return () => document.removeEventListener('pointerdown', onPointerDown);
  }, [menuFor]);
  // Opening a row's menu closes any other menu of the page.
  useOneOpenMenu(menuFor !== null, () => setMenuFor(null));
  // The menu's first item takes the focus when a menu opens.
  useEffect(() => {
    if (menuFor !== null) focusFirstItem(document.querySelector<HTMLElement>('.ocean-row-menu'));
  }, [menuFor]);
  useEscapeLayer(menuFor !== null, () => {
    const row = [...document.querySelectorAll('[data-menu-session]')].find(
      (node) => node.getAttribute('data-menu-session') === menuFor,
    );
    const opener = row?.querySelector<HTMLElement>('.ocean-row-more');
    setMenuFor(null);
    opener?.focus();
  });

  // The rows' actions keep their identity, so a render of the root (a
  // streamed delta, a poll) draws no row again whose own data is the same.
  const actions = useStableCallbacks<RowActions<S>>({
    select: (session) =>
      props.onSelectSession(
        session.session_id,
        session.workspace ?? null,
        session.agent ?? null,
        session.machine || null,
      ),
    toggleMenu: (row) => setMenuFor((open) => (open === row ? null : row)),
    startRename: (row) => {
      setMenuFor(null);
      setRenaming(row);
    },
    closeRename: (row) => {
      refocus.current = row;
      setRenaming(null);
    },
    rename: (session, title) => props.onRename(session, title),
    pin: (session) => {
      setMenuFor(null);
      void rowWrite(
        rowKeyOf(session),
        () => props.onPin(session, !session.pinned),
        t('sidebar.pin_failed'),
      );
    },
    archive: (session) => {
      setMenuFor(null);
      void rowWrite(
        rowKeyOf(session),
        () => props.onArchive(session, !session.archived),
        t('sidebar.move_failed'),
      );
    },
    remove: (session) => {
      setMenuFor(null);
      const remove = props.onDelete;
      if (remove)
        void rowWrite(rowKeyOf(session), () => remove(session), t('sidebar.delete_failed'));
    },
  });

  const listed = useMemo(() => sidebarSessions(sessions, archiveMode), [sessions, archiveMode]);
  // This computer's own sessions have never been read (the archive is a view
  // of what is known, and keeps its plain empty text).
  const unread = Boolean(props.sessionsUnread) && !archiveMode;

  const toggleArchive = () => {
    setArchiveMode((mode) => !mode);
    setMenuFor(null);
    setRenaming(null);
  };

  return (
    <aside className="ocean-sidebar" onPointerLeave={props.onPointerLeave}>
      <div className="ocean-brand">
        <img className="ocean-brand-icon" src={appIconPath} alt="" width={30} height={30} />
        <div className="ocean-brand-text">
          <span className="ocean-brand-name brand-wordmark">Tavrel</span>
          <span className="ocean-brand-sub">DAZAZE</span>
        </div>
        <button
          type="button"
          className="ocean-icon-button"
          aria-label={t('dazaze.collapse')}
          title={t('dazaze.collapse')}
          onClick={props.onCollapse}
        >
          <Icon name="sidebar" size={18} />
        </button>
      </div>

      <button type="button" className="ocean-new-task" onClick={() => props.onNewSession(agent)}>
        <Icon name="plus" size={16} />
        <span>{t('dazaze.new_task')}</span>
      </button>

      <nav className="ocean-nav" aria-label={t('dazaze.navigation')}>
        <NavEntry
          icon="clock"
          label={t('dazaze.routines')}
          current={Boolean(active.routines)}
          onClick={props.onOpenRoutines}
        />
        <NavEntry
          icon="inbox"
          label={t('dazaze.decisions')}
          current={Boolean(active.inbox)}
          onClick={props.onOpenInbox}
        />
        <NavEntry
          icon="wrench"
          label={t('tools_menu.title')}
          current={Boolean(active.tools)}
          onClick={props.onOpenTools}
        />
        <NavEntry
          icon="monitor"
          label={t('settingsx.tab.machines')}
          current={Boolean(active.devices)}
          onClick={props.onOpenDevices}
        />
        <NavEntry
          icon="plug"
          label={t('dazaze.apps')}
          current={Boolean(active.apps)}
          onClick={props.onOpenApps}
        />
      </nav>

      <div className="ocean-list-head">
        <span>{archiveMode ? t('dazaze.archive') : t('dazaze.your_work')}</span>
        <button
          type="button"
          className="ocean-icon-button"
          aria-label={t('dazaze.find')}
          title={t('dazaze.find')}
          onClick={() => setSearchOpen(true)}
        >
          <Icon name="search" size={15} />
        </button>
        <button
          type="button"
          className="ocean-icon-button"
          aria-label={archiveMode ? t('dazaze.show_recent') : t('dazaze.show_archive')}
          title={archiveMode ? t('dazaze.show_recent') : t('dazaze.show_archive')}
          aria-pressed={archiveMode}
          onClick={toggleArchive}
        >
          <Icon name={archiveMode ? 'arrowLeft' : 'archive'} size={15} />
        </button>
      </div>

      {/* Told above whatever is listed: a connected computer's rows may be
          there while this computer's own sessions are missing. */}
      {unread ? (
        <p className="ocean-empty" role="status">
          {t('dazaze.unread')}
        </p>
      ) : null}
      {listed.length === 0 ? (
        unread ? null : (
          <p className="ocean-empty">{t('dazaze.empty')}</p>
        )
      ) : (
        // The list scrolls in the sidebar and draws only the rows near what
        // it shows, so thousands of sessions cost a screenful of rows on
        // every render of the root.
        <div className="ocean-list">
          <VirtualRows
            className="ocean-list-rows"
            role="list"
            count={listed.length}
            estimateSize={32}
            overscan={10}
            rowKey={(index) => rowKeyOf(listed[index])}
            // A row being renamed keeps its form, and what was typed, while
            // the list scrolls away and back; so does a row's open menu.
            keep={listed.flatMap((session, index) => {
              const row = rowKeyOf(session);
              return row === renaming || row === menuFor ? [index] : [];
            })}
            renderRow={(index) => {
              const session = listed[index];
              const row = rowKeyOf(session);
              const machine = session.machine || null;
              return (
                <SessionRow
                  session={session}
                  active={
                    session.session_id === activeSessionId &&
                    machine === activeMachine &&
                    !settingsOpen
                  }
                  menuOpen={menuFor === row}
                  renaming={renaming === row}
                  error={rowError?.row === row ? rowError.text : null}
                  canDelete={Boolean(props.onDelete)}
                  actions={actions}
                />
              );
            }}
          />
        </div>
      )}

      <div className="ocean-footer">
        <NavEntry
          icon="sliders"
          label={t('dazaze.preferences')}
          current={Boolean(active.preferences)}
          onClick={props.onOpenPreferences}
        />
        <VersionButton />
      </div>

      {searchOpen && (
        <SearchDialog
          sessions={sessions}
          onSelect={(sessionId, workspace, sessionAgent, machine) =>
            props.onSelectSession(sessionId, workspace, sessionAgent, machine)
          }
          onClose={() => setSearchOpen(false)}
        />
      )}
    </aside>
  );
}

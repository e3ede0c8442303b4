// The panel at the right edge of a session view: what the running task does
// and produces. Its tabs show the to-do list, the result files, the shared
// folders, the session's access, its board and journal and a lead's team; a
// result or a folder opens in the viewer in place of the tabs, and the app
// shell can put the team view there instead.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type PointerEvent as ReactPointerEvent,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import {
  fetchArtifacts,
  fetchSessionRoots,
  fetchTeamJournal,
  revealArtifact,
  type JsonObject,
  type TodoEntry,
} from '../shell/api';
import { currentLanguage } from '../shell/i18n/i18n';
import { isRightToLeft } from '../shell/i18n/languages';
import { Icon } from '../shell/icons/Icon';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { formatBytes } from './artifactPreview';
import { ArtifactViewer, type ArtifactEntry } from './ArtifactViewer';
import { BoardRail } from './BoardRail';
import type { Board as RailBoard } from './board';
import type { SessionSandbox } from './accessModel';
import {
  artifactIcon,
  clampTeamWidth,
  entryFromPath,
  findResult,
  formatTimeOfDay,
  folderEntry,
  maxResults,
  readResults,
  rootName,
  teamWidthStep,
  type RootRecord,
} from './railModel';
import { SessionAccessPanel } from './SessionAccessPanel';
import { TeamRail } from './TeamRail';
import type { WorkerFilter } from './teamModel';
import type { TokenUsage } from './transcriptModel';
import { useArtifactContent } from './useArtifactContent';
import './rail.css';

export type RailTab = 'progress' | 'artifacts' | 'files' | 'access' | 'board' | 'team' | 'journal';

export interface JournalCase {
  case: string;
  entries: number;
}

export interface RightRailProps {
  active: boolean;
  teamView?: ReactNode;
  sessionId: string;
  // The computer that holds the session (null = this one): two computers may
  // use the same session id, and the rail's lists belong to one of them.
  machine?: string | null;
  refreshKey: number;
  toolNames?: readonly string[];
  todo: readonly TodoEntry[];
  running: boolean;
  onPreviewChange?: (open: boolean) => void;
  showArtifacts?: boolean;
  personaId?: string | null;
  projectScoped?: boolean;
  workspace?: string | null;
  branch?: string | null;
  scratchPrimary?: boolean;
  onOpenIntegrations?: () => void;
  sandbox?: SessionSandbox | null;
  onSandbox?: (sandbox: SessionSandbox) => void;
  onOpenSandboxSettings?: () => void;
  openAccessKey?: number;
  board?: RailBoard | null;
  onExpandBoard?: () => void;
  onOpenBoardItem?: (id: number) => void;
  openBoardKey?: number;
  isLead?: boolean;
  teamMembers?: readonly unknown[];
  teamSummary?: unknown;
  teamMachine?: string | null;
  teamChatEnabled?: boolean;
  teamChatUnread?: number;
  teamUsage?: TokenUsage | null;
  onOpenTeamChat?: () => void;
  onShowWorker?: (session: JsonObject) => void;
  onOpenTeamView?: () => void;
  onShowWorkers?: (filter: WorkerFilter | null) => void;
}

// The team width the user set with the handle; kept for the rest of the run.
let chosenTeamWidth: number | null = null;

export function RailSection({
  title,
  action,
  count,
  countAttention = false,
  children,
}: {
  title: string;
  action?: ReactNode;
  count?: number;
  countAttention?: boolean;
  children?: ReactNode;
}) {
  return (
    <section className="rail-section">
      <div className="rail-section-head">
        <h3>{title}</h3>
        {count !== undefined && count > 0 && (
          <span className={`rail-count${countAttention ? ' rail-count-attention' : ''}`}>
            {count}
          </span>
        )}
        <span className="rail-section-actions">{action}</span>
      </div>
      <div className="rail-section-body">{children}</div>
    </section>
  );
}

export function TodoList({
  running,
  toolNames = [],
  todo,
}: {
  running: boolean;
  toolNames?: readonly string[];
  todo: readonly TodoEntry[];
}) {
  const { t } = useTranslation();
  const tools = toolNames.length;
  if (todo.length === 0) {
    let text = t('rail.empty_state');
    if (running)
      text =
        tools > 0 ? t('rail.working_task_with_tools', { count: tools }) : t('rail.working_task');
    return <p className="rail-empty">{text}</p>;
  }
  return (
    <>
      <ul className="rail-todo">
        {todo.map((entry, index) => (
          <li key={index} className={`rail-todo-${entry.status}`} data-status={entry.status}>
            <span className="rail-todo-mark" aria-hidden="true">
              {entry.status === 'done' ? '✓' : entry.status === 'in_progress' ? '●' : '○'}
            </span>
            <span>{entry.content}</span>
          </li>
        ))}
      </ul>
      {running && (
        <p className="rail-empty">
          {tools > 0 ? t('rail.tool_calls', { count: tools }) : t('rail.working')}
        </p>
      )}
    </>
  );
}

export function RightRail(props: RightRailProps) {
  const {
    active,
    teamView,
    sessionId,
    refreshKey,
    todo,
    running,
    onPreviewChange,
    showArtifacts = true,
    isLead = false,
    board,
    openAccessKey = 0,
    openBoardKey = 0,
  } = props;
  const { t } = useTranslation();
  const [selected, setSelected] = useState<RailTab>(showArtifacts ? 'artifacts' : 'progress');
  const picked = useRef(false);
  const switched = useRef(false);
  const [accessShown, setAccessShown] = useState(false);
  const [artifacts, setArtifacts] = useState<ArtifactEntry[]>([]);
  const [roots, setRoots] = useState<RootRecord[]>([]);
  // A list whose last read failed keeps what it showed and says so: a
  // session whose results or folders could not be read is not one without.
  const [resultsFailed, setResultsFailed] = useState(false);
  const [rootsFailed, setRootsFailed] = useState(false);
  // Showing the results' folder: a refused or dropped request is told in
  // the results section, and a double click asks once.
  const reveal = useWrite();
  const [journal, setJournal] = useState<JournalCase[]>([]);
  const [openEntry, setOpenEntry] = useState<ArtifactEntry | null>(null);
  const [teamWidth, setTeamWidth] = useState<number | null>(chosenTeamWidth);
  const { content, reload } = useArtifactContent(sessionId, openEntry?.path ?? null);
  const listRequest = useRef(0);
  // The session as (computer, id): a box's session whose id this computer
  // also uses is another session, whose lists are read anew.
  const sessionKey = `${props.machine ?? ''}/${sessionId}`;
  const session = useRef(sessionKey);
  const listed = useRef(artifacts);
  listed.current = artifacts;
  const tabRefs = useRef<Partial<Record<RailTab, HTMLButtonElement | null>>>({});
  const space = typeof board?.space === 'string' ? board.space : '';
  const expandBoardLatest = useRef(props.onExpandBoard);
  expandBoardLatest.current = props.onExpandBoard;
  const expandBoard = useCallback(() => expandBoardLatest.current?.(), []);

  // A new session: answers still under way are ignored and its lists start
  // empty.
  useEffect(() => {
    if (session.current === sessionKey) return;
    session.current = sessionKey;
    listRequest.current += 1;
    setArtifacts([]);
    setRoots([]);
    setResultsFailed(false);
    setRootsFailed(false);
    setJournal([]);
    setOpenEntry(null);
  }, [sessionKey]);

  const loadResults = useCallback(async (): Promise<ArtifactEntry[] | null> => {
    const mine = ++listRequest.current;
    const id = sessionKey;
    let list: ArtifactEntry[] | null;
    try {
      list = readResults(await fetchArtifacts(sessionId));
    } catch {
      list = null;
    }
    if (mine !== listRequest.current || session.current !== id) return null;
    setResultsFailed(list === null);
    if (list) setArtifacts(list);
    return list;
  }, [sessionId, sessionKey]);

  useEffect(() => {
    if (!active || !showArtifacts) {
      listRequest.current += 1;
      return;
    }
    void loadResults();
  }, [active, showArtifacts, sessionId, refreshKey, loadResults]);

  useEffect(() => {
    if (!active) return;
    let cancelled = false;
    fetchSessionRoots(sessionId).then(
      (list) => {
        if (cancelled) return;
        setRoots(list.filter((r) => typeof r.path === 'string') as unknown as RootRecord[]);
        setRootsFailed(false);
      },
      () => !cancelled && setRootsFailed(true),
    );
    return () => {
      cancelled = true;
    };
  }, [active, sessionId, sessionKey, refreshKey]);

  useEffect(() => {
    if (!active || !space) {
      setJournal([]);
      return;
    }
    let cancelled = false;
    fetchTeamJournal(sessionId).then(
      (cases) => {
        if (!cancelled)
          setJournal(
            cases
              .filter((c) => typeof c.case === 'string')
              .map((c) => ({ case: c.case as string, entries: Number(c.entries) || 0 })),
          );
      },
      () => !cancelled && setJournal([]),
    );
    return () => {
      cancelled = true;
    };
  }, [active, sessionId, sessionKey, refreshKey, space]);

  useEffect(() => {
    if (teamView) setOpenEntry(null);
  }, [teamView]);

  const previewOpen = openEntry !== null || !!teamView;
  const reported = useRef(false);
  const previewSink = useRef(onPreviewChange);
  previewSink.current = onPreviewChange;
  useEffect(() => {
    if (previewOpen === reported.current) return;
    reported.current = previewOpen;
    previewSink.current?.(previewOpen);
  }, [previewOpen]);

  const pick = useCallback((tab: RailTab) => {
    picked.current = true;
    setSelected(tab);
    if (tab === 'access') setAccessShown(true);
  }, []);

  // The first turn that runs with a to-do list shows Progress, unless the
  // user has chosen a tab himself; it happens once for the rail's life.
  useEffect(() => {
    if (switched.current || isLead || !running || todo.length === 0) return;
    switched.current = true;
    if (!picked.current) setSelected('progress');
  }, [running, todo.length, isLead]);

  const lastAccessKey = useRef(openAccessKey);
  useEffect(() => {
    if (openAccessKey === lastAccessKey.current) return;
    lastAccessKey.current = openAccessKey;
    setOpenEntry(null);
    pick('access');
  }, [openAccessKey, pick]);
  const lastBoardKey = useRef(openBoardKey);
  useEffect(() => {
    if (openBoardKey === lastBoardKey.current) return;
    lastBoardKey.current = openBoardKey;
    setOpenEntry(null);
    pick('board');
  }, [openBoardKey, pick]);

  // A result link in a message opens its file here, loading the list again
  // when the file is not listed yet.
  useEffect(() => {
    const onOpen = (event: Event) => {
      const path = (event as CustomEvent<{ path?: unknown }>).detail?.path;
      if (typeof path !== 'string' || path === '') return;
      pick('artifacts');
      const found = findResult(listed.current, path);
      if (found) {
        setOpenEntry(found);
        return;
      }
      const id = session.current;
      void loadResults().then((list) => {
        if (session.current !== id) return;
        setOpenEntry((list && findResult(list, path)) ?? entryFromPath(path));
      });
    };
    window.addEventListener('zel-open-artifact', onOpen);
    return () => window.removeEventListener('zel-open-artifact', onOpen);
  }, [pick, loadResults]);

  if (!active) return null;

  const members = props.teamMembers ?? [];
  const tabs: { id: RailTab; title: string; count?: number }[] = [];
  if (!isLead) tabs.push({ id: 'progress', title: t('rail.progress_title') });
  if (showArtifacts)
    tabs.push({ id: 'artifacts', title: t('dazaze.rail_results'), count: artifacts.length });
  tabs.push({ id: 'files', title: t('rail.crumb_files'), count: roots.length });
  tabs.push({ id: 'access', title: t('access.section_title') });
  if (!isLead && space) tabs.push({ id: 'board', title: t('rail.board_title') });
  if (members.length > 0)
    tabs.push({ id: 'team', title: t('rail.team_title'), count: members.length });
  if (space && journal.length > 0)
    tabs.push({ id: 'journal', title: t('rail.journal_title'), count: journal.length });
  const shown = tabs.some((tab) => tab.id === selected) ? selected : tabs[0].id;

  const onTabKey = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    if (event.altKey || event.ctrlKey || event.metaKey) return;
    const rtl = isRightToLeft(currentLanguage());
    let next: number;
    if (event.key === 'ArrowRight') next = rtl ? index - 1 : index + 1;
    else if (event.key === 'ArrowLeft') next = rtl ? index + 1 : index - 1;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = tabs.length - 1;
    else return;
    event.preventDefault();
    const target = tabs[(next + tabs.length) % tabs.length].id;
    pick(target);
    tabRefs.current[target]?.focus();
  };

  const classes = `right-rail dazaze-rail${previewOpen ? ' artifact-mode' : ''}${
    teamView ? ' team-mode' : ''
  }`;

  if (teamView) {
    const setWidth = (width: number) => {
      const next = clampTeamWidth(width, window.innerWidth);
      chosenTeamWidth = next;
      setTeamWidth(next);
    };
    const current = () => teamWidth ?? Math.min(window.innerWidth * 0.5, 960);
    const onHandleKey = (event: KeyboardEvent<HTMLDivElement>) => {
      if (event.key === 'ArrowLeft') setWidth(current() + teamWidthStep);
      else if (event.key === 'ArrowRight') setWidth(current() - teamWidthStep);
      else return;
      event.preventDefault();
    };
    const onHandleDown = (event: ReactPointerEvent<HTMLDivElement>) => {
      event.preventDefault();
      const move = (e: PointerEvent) => setWidth(window.innerWidth - e.clientX);
      const up = () => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    };
    return (
      <aside
        className={classes}
        data-testid="right-rail"
        style={teamWidth ? ({ '--team-w': `${teamWidth}px` } as Record<string, string>) : undefined}
      >
        <div
          className="rail-resize"
          role="separator"
          aria-orientation="vertical"
          aria-label={t('teamview.resize')}
          tabIndex={0}
          onKeyDown={onHandleKey}
          onPointerDown={onHandleDown}
        />
        {teamView}
      </aside>
    );
  }

  if (openEntry) {
    const origin = openEntry.origin;
    return (
      <aside className={classes} data-testid="right-rail">
        <ArtifactViewer
          sessionId={sessionId}
          artifact={openEntry}
          content={content}
          onReload={reload}
          onBack={() => setOpenEntry(null)}
          onOpenEntry={(path) => setOpenEntry(entryFromPath(path, origin))}
        />
      </aside>
    );
  }

  const panel = (id: RailTab): ReactNode => {
    switch (id) {
      case 'progress':
        return (
          <RailSection title={t('rail.progress_title')}>
            <TodoList running={running} toolNames={props.toolNames} todo={todo} />
          </RailSection>
        );
      case 'board':
        return (
          <RailSection
            title={t('rail.board_title')}
            action={
              <button
                type="button"
                className="rail-icon-button"
                title={t('rail.board_expand')}
                aria-label={t('rail.board_expand')}
                onClick={() => props.onExpandBoard?.()}
              >
                <Icon name="arrowRight" size={14} />
              </button>
            }
          >
            <BoardRail
              board={board ?? null}
              onExpand={expandBoard}
              onOpenItem={props.onOpenBoardItem}
            />
          </RailSection>
        );
      case 'team':
        return (
          <TeamRail
            key={sessionId}
            embedded
            open
            members={members}
            summary={props.teamSummary}
            usage={props.teamUsage}
            machine={props.teamMachine}
            chatEnabled={props.teamChatEnabled}
            unread={props.teamChatUnread}
            onChat={props.onOpenTeamChat}
            onWorker={props.onShowWorker}
            onTeam={props.onOpenTeamView}
            onWorkers={props.onShowWorkers}
          />
        );
      case 'artifacts':
        return (
          <RailSection
            title={t('dazaze.rail_results')}
            count={artifacts.length}
            action={
              <>
                {artifacts.length > 0 && (
                  <button
                    type="button"
                    className="rail-icon-button"
                    title={t('rail.show_folder')}
                    aria-label={t('rail.show_folder')}
                    disabled={reveal.busy}
                    onClick={() =>
                      void reveal.run(
                        () => revealArtifact(sessionId, artifacts[0].path, 'reveal'),
                        t('outcome.write_failed'),
                      )
                    }
                  >
                    <Icon name="folder" size={14} />
                  </button>
                )}
                <button
                  type="button"
                  className="rail-icon-button"
                  title={t('rail.refresh')}
                  aria-label={t('rail.refresh')}
                  onClick={() => void loadResults()}
                >
                  <Icon name="refresh" size={14} />
                </button>
              </>
            }
          >
            <WriteError write={reveal} testId="rail-reveal-failed" />
            {resultsFailed && (
              <p className="rail-empty" role="alert" data-testid="rail-results-failed">
                {t('outcome.load_failed')}
              </p>
            )}
            {artifacts.length === 0
              ? !resultsFailed && <p className="rail-empty">{t('rail.artifacts_empty')}</p>
              : artifacts.slice(0, maxResults).map((artifact) => {
                  const kind = artifact.kind ?? '';
                  const when = formatTimeOfDay(artifact.modified_at);
                  const meta = [formatBytes(artifact.size), when].filter(Boolean).join(' · ');
                  return (
                    <button
                      key={artifact.path}
                      type="button"
                      className="rail-row"
                      data-testid="rail-result"
                      aria-label={artifact.name}
                      onClick={() => setOpenEntry(artifact)}
                    >
                      <span title={kind} className="rail-row-icon">
                        <Icon name={artifactIcon(kind)} size={16} />
                      </span>
                      <span className="rail-row-text">
                        <span className="rail-row-name" dir="auto">
                          {artifact.name}
                        </span>
                        <span className="rail-row-meta">{meta}</span>
                      </span>
                      <span className="rail-row-action">{t('rail.open')}</span>
                    </button>
                  );
                })}
          </RailSection>
        );
      case 'journal':
        return (
          <RailSection title={t('rail.journal_title')} count={journal.length}>
            {journal.map((entry) => (
              <div key={entry.case} className="rail-row rail-row-static">
                <span className="rail-row-icon">
                  <Icon name="file" size={16} />
                </span>
                <span className="rail-row-text">
                  <span className="rail-row-name" dir="auto">
                    {entry.case}
                  </span>
                  <span className="rail-row-meta">
                    {t('rail.journal_entries', { count: entry.entries })}
                  </span>
                </span>
              </div>
            ))}
          </RailSection>
        );
      case 'files':
        return (
          <RailSection title={t('rail.crumb_files')} count={roots.length}>
            {rootsFailed && (
              <p className="rail-empty" role="alert" data-testid="rail-roots-failed">
                {t('outcome.load_failed')}
              </p>
            )}
            {roots.length === 0
              ? !rootsFailed && <p className="rail-empty">{t('dazaze.rail_files_empty')}</p>
              : roots.map((root) => {
                  const access = root.writable
                    ? t('rail.root_read_write')
                    : t('rail.root_read_only');
                  return (
                    <button
                      key={root.path}
                      type="button"
                      className="rail-row"
                      data-testid="rail-root"
                      title={root.path}
                      onClick={() => setOpenEntry(folderEntry(root))}
                    >
                      <span className="rail-row-icon">
                        <Icon name="folder" size={16} />
                      </span>
                      <span className="rail-row-text">
                        <span className="rail-row-name" dir="auto">
                          {rootName(root)}
                        </span>
                        <span className="rail-row-meta">
                          {root.exists === false ? `${access} · ${t('root.missing')}` : access}
                        </span>
                      </span>
                      <span className="rail-row-action">{t('rail.browse')}</span>
                    </button>
                  );
                })}
          </RailSection>
        );
      case 'access':
        return null;
    }
  };

  return (
    <aside className={classes} data-testid="right-rail">
      <div className="rail-tabs" role="tablist" aria-label={t('dazaze.rail_tabs')}>
        {tabs.map((tab, index) => (
          <button
            key={tab.id}
            ref={(node) => {
              tabRefs.current[tab.id] = node;
            }}
            type="button"
            role="tab"
            id={`rail-tab-${tab.id}`}
            aria-controls={`rail-panel-${tab.id}`}
            aria-selected={tab.id === shown}
            tabIndex={tab.id === shown ? 0 : -1}
            className="rail-tab"
            onClick={() => pick(tab.id)}
            onKeyDown={(event) => onTabKey(event, index)}
          >
            {tab.title}
            {tab.count !== undefined && tab.count > 0 && (
              <span className="rail-count">{tab.count}</span>
            )}
          </button>
        ))}
      </div>
      {tabs.map((tab) => (
        <div
          key={tab.id}
          id={`rail-panel-${tab.id}`}
          role="tabpanel"
          aria-labelledby={`rail-tab-${tab.id}`}
          hidden={tab.id !== shown}
          className="rail-panel"
        >
          {tab.id === 'access'
            ? accessShown && (
                <SessionAccessPanel
                  key={sessionKey}
                  embedded
                  sessionId={sessionId}
                  personaId={props.personaId}
                  projectScoped={props.projectScoped}
                  workspace={props.workspace}
                  branch={props.branch}
                  scratchPrimary={props.scratchPrimary}
                  openKey={openAccessKey}
                  onOpenIntegrations={props.onOpenIntegrations}
                  sandbox={props.sandbox}
                  onSandbox={props.onSandbox}
                  onOpenSandboxSettings={props.onOpenSandboxSettings}
                />
              )
            : tab.id === shown && panel(tab.id)}
        </div>
      ))}
    </aside>
  );
}

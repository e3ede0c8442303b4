import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  accepted,
  fetchProjectMenu,
  setProjectName,
  setSessionBinding,
  shownError,
  type ApiAnswer,
} from '../shell/api';
import { Icon } from '../shell/icons';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';

export type BindingKind = 'memory' | 'board';

interface DerivedProject {
  kind: string;
  label: string;
  full: string;
}

interface ProjectMenu {
  named: string[];
  bound: string | null;
  derived: DerivedProject | null;
}

const emptyMenu: ProjectMenu = { named: [], bound: null, derived: null };

// The server's answer, read defensively: anything of the wrong shape is
// left out rather than shown.
function readMenu(answer: Record<string, unknown>): ProjectMenu {
  const named = Array.isArray(answer.named)
    ? answer.named
        .map((p) => (typeof p === 'object' && p !== null ? (p as { name?: unknown }).name : null))
        .filter((n): n is string => typeof n === 'string' && n !== '')
    : [];
  const bound = typeof answer.bound === 'string' ? answer.bound : null;
  const d = answer.derived as Record<string, unknown> | null | undefined;
  const derived =
    typeof d === 'object' && d !== null && typeof d.label === 'string'
      ? {
          kind: typeof d.kind === 'string' ? d.kind : '',
          label: d.label,
          full: typeof d.full === 'string' ? d.full : d.label,
        }
      : null;
  return { named, bound, derived };
}

// A long folder path shortened to its last three segments.
export function shortFolderLabel(label: string): string {
  const parts = label.split(/[\\/]/).filter((p) => p !== '');
  return parts.length > 3 ? `…/${parts.slice(-3).join('/')}` : label;
}

const filterFrom = 6;
const namedShown = 5;

export interface BindingMenuProps {
  sessionId: string;
  kind: BindingKind;
  onClose: () => void;
  // Escape: this menu goes, the menu it was opened from stays.
  onBack?: () => void;
  onOpenMemory?: () => void;
}

// Binds the session's memory or board to a named project, or names the
// current one.
export function BindingMenu({ sessionId, kind, onClose, onBack, onOpenMemory }: BindingMenuProps) {
  const { t } = useTranslation();
  const [menu, setMenu] = useState<ProjectMenu>(emptyMenu);
  const [filter, setFilter] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [naming, setNaming] = useState(false);
  const [name, setName] = useState('');
  const generation = useRef(0);
  const root = useRef<HTMLDivElement>(null);
  useMenuEscape(true, onBack ?? onClose, undefined, root, { submenu: true });

  // A menu that cannot be read says so, instead of reading as one without
  // projects.
  const [loadFailed, setLoadFailed] = useState(false);
  const load = useCallback(() => {
    const mine = ++generation.current;
    fetchProjectMenu(sessionId, kind).then(
      (answer) => {
        if (mine !== generation.current) return;
        try {
          setMenu(readMenu(accepted(answer)));
          setLoadFailed(false);
        } catch {
          setLoadFailed(true);
        }
      },
      () => {
        if (mine === generation.current) setLoadFailed(true);
      },
    );
  }, [sessionId, kind]);

  useEffect(() => {
    setMenu(emptyMenu);
    setFilter('');
    setError(null);
    setLoadFailed(false);
    load();
  }, [load]);

  // One write at a time: a double click or a repeated Enter sends once. A
  // refusal shows the server's words, a dropped request the menu's own.
  const sending = useRef(false);
  const send = async (write: () => Promise<ApiAnswer>, fallback: string): Promise<boolean> => {
    if (sending.current) return false;
    sending.current = true;
    try {
      accepted(await write());
      return true;
    } catch (reason) {
      setError(shownError(reason, fallback));
      return false;
    } finally {
      sending.current = false;
    }
  };

  const bind = async (target: string | null) => {
    if (await send(() => setSessionBinding(sessionId, kind, target), t('bindmenu.bind_error')))
      onClose();
  };

  const nameCurrent = async () => {
    const trimmed = name.trim();
    if (!trimmed) return;
    if (await send(() => setProjectName(sessionId, kind, trimmed), t('bindmenu.name_error'))) {
      setNaming(false);
      setName('');
      setError(null);
      load();
    }
  };

  const query = filter.trim().toLowerCase();
  const nothingBound = menu.bound === null;
  const namedRow = (project: string) => {
    const selected = project === menu.bound;
    return (
      <button
        key={project}
        type="button"
        role="menuitemradio"
        aria-checked={selected}
        className="composer-menu-row binding-row"
        onClick={() => void bind(project)}
      >
        <span className="composer-menu-label">
          {project}
          {selected && <span className="composer-menu-desc">{t('bindmenu.bound')}</span>}
          {selected && <span className="composer-menu-check">✓</span>}
        </span>
      </button>
    );
  };

  return (
    <div
      ref={root}
      className="composer-menu binding-menu"
      // The arrow keys move between the rows; inside a field, Home and End
      // stay the field's own.
      onKeyDown={(event) => {
        if (
          event.target instanceof HTMLInputElement &&
          (event.key === 'Home' || event.key === 'End')
        )
          return;
        moveInMenu(event);
      }}
      role="menu"
      aria-label={kind === 'memory' ? t('composer.bind_memory') : t('composer.bind_board')}
      data-testid="binding-menu"
    >
      <div className="composer-menu-heading">
        {kind === 'memory' ? t('composer.bind_memory') : t('composer.bind_board')}
      </div>
      {menu.named.length >= filterFrom && (
        <input
          className="composer-menu-filter"
          value={filter}
          placeholder={t('bindmenu.filter_placeholder')}
          aria-label={t('bindmenu.filter_placeholder')}
          onChange={(event) => setFilter(event.target.value)}
        />
      )}
      {query ? (
        (() => {
          const matches = menu.named.filter((n) => n.toLowerCase().includes(query));
          return matches.length ? (
            matches.map(namedRow)
          ) : (
            <div className="composer-menu-desc binding-none">{t('bindmenu.no_matches')}</div>
          );
        })()
      ) : (
        <>
          {kind === 'board' && (
            <button
              type="button"
              role="menuitemradio"
              aria-checked={nothingBound && menu.derived === null}
              className="composer-menu-row binding-row"
              onClick={() => void bind(null)}
            >
              <span className="composer-menu-label">
                {t('bindmenu.none')}
                {nothingBound && menu.derived === null && (
                  <span className="composer-menu-check">✓</span>
                )}
              </span>
            </button>
          )}
          {menu.derived && (
            <button
              type="button"
              role="menuitemradio"
              aria-checked={nothingBound}
              className="composer-menu-row binding-row"
              title={menu.derived.kind === 'git' ? undefined : menu.derived.full}
              onClick={() => void bind(null)}
            >
              <span className="composer-menu-label">
                {menu.derived.kind === 'git' && <Icon name="branch" size={12} />}
                {menu.derived.kind === 'git'
                  ? menu.derived.label
                  : shortFolderLabel(menu.derived.label)}
                <span className="composer-menu-desc">
                  {menu.derived.kind === 'git'
                    ? t('bindmenu.this_repo')
                    : t('bindmenu.this_folder')}
                </span>
                {nothingBound && <span className="composer-menu-check">✓</span>}
              </span>
            </button>
          )}
          {menu.named.slice(0, namedShown).map(namedRow)}
        </>
      )}
      {loadFailed && (
        <div className="composer-error" role="alert">
          {t('outcome.load_failed')}
        </div>
      )}
      {error && (
        <div className="composer-error" role="alert">
          {error}
        </div>
      )}
      <div className="composer-menu-divider" />
      {naming ? (
        <input
          className="composer-menu-filter"
          autoFocus
          value={name}
          placeholder={
            kind === 'memory'
              ? t('bindmenu.name_placeholder_memory')
              : t('bindmenu.name_placeholder_board')
          }
          aria-label={
            kind === 'memory'
              ? t('bindmenu.name_placeholder_memory')
              : t('bindmenu.name_placeholder_board')
          }
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') {
              event.preventDefault();
              void nameCurrent();
            } else if (event.key === 'Escape') {
              event.preventDefault();
              setNaming(false);
            }
          }}
        />
      ) : (
        <button
          type="button"
          role="menuitem"
          className="composer-menu-row"
          onClick={() => setNaming(true)}
        >
          <span className="composer-menu-label">
            {kind === 'memory'
              ? t('bindmenu.name_current_memory')
              : t('bindmenu.name_current_board')}
          </span>
        </button>
      )}
      {kind === 'memory' && onOpenMemory && (
        <button
          type="button"
          role="menuitem"
          className="composer-menu-row"
          onClick={() => {
            onClose();
            onOpenMemory();
          }}
        >
          <span className="composer-menu-label">{t('bindmenu.view_edit')}</span>
        </button>
      )}
    </div>
  );
}

import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../icons/Icon';
import type { ListedSession } from '../sidebar/sessionList';
import { normalizeQuery, searchSessions, type SearchPersona, type SearchRow } from './searchModel';
import { Dialog } from '../layers/Dialog';
import { VirtualRows } from '../VirtualRows';

export type SearchDialogProps<S extends ListedSession = ListedSession> = {
  sessions: readonly S[];
  personas?: readonly SearchPersona[] | null;
  onSelect: (
    sessionId: string,
    workspace: string | null,
    agent: string | null,
    machine: string | null,
  ) => void;
  onClose: () => void;
};

// Key presses that belong to an input method composing text (Japanese,
// Chinese, Korean input) are never taken as commands.
function isComposing(event: KeyboardEvent): boolean {
  return event.nativeEvent.isComposing || event.keyCode === 229;
}

export function SearchDialog<S extends ListedSession>({
  sessions,
  personas,
  onSelect,
  onClose,
}: SearchDialogProps<S>) {
  const { t } = useTranslation();
  const [input, setInput] = useState('');
  const [highlight, setHighlight] = useState(0);
  const field = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const baseId = useId();

  const groups = useMemo(
    () => searchSessions(sessions, input, personas),
    [sessions, input, personas],
  );
  const rows = groups.all;

  useEffect(() => {
    field.current?.focus();
  }, []);

  // Keep the highlighted row in view while the arrows move it. The list
  // draws only the rows near what it shows: a new query highlights its first
  // row, which is brought back by scrolling the list to its top.
  useEffect(() => {
    const row = list.current?.querySelector<HTMLElement>(`[data-position="${highlight + 1}"]`);
    if (row) row.scrollIntoView?.({ block: 'nearest' });
    else if (highlight === 0 && list.current) list.current.scrollTop = 0;
  }, [highlight, input]);

  const open = (row: SearchRow<S> | undefined) => {
    if (!row) return;
    onSelect(
      row.session.session_id,
      row.session.workspace ?? null,
      row.session.agent ?? null,
      row.session.machine || null,
    );
    onClose();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (isComposing(event)) return;
    // Escape is the dialog frame's: it closes the search when it is on top.
    if (event.key === 'ArrowDown') {
      event.preventDefault();
      setHighlight((at) => Math.min(at + 1, Math.max(rows.length - 1, 0)));
    } else if (event.key === 'ArrowUp') {
      event.preventDefault();
      setHighlight((at) => Math.max(at - 1, 0));
    } else if (event.key === 'Enter') {
      event.preventDefault();
      open(rows[highlight]);
    } else if ((event.ctrlKey || event.metaKey) && /^[1-9]$/.test(event.key)) {
      event.preventDefault();
      open(rows[Number(event.key) - 1]);
    }
  };

  const rowId = (position: number) => `${baseId}-row-${position}`;

  const renderRow = (row: SearchRow<S>) => {
    const index = row.position - 1;
    return (
      <div
        key={`${row.session.machine ?? ''}/${row.session.session_id}`}
        id={rowId(row.position)}
        role="option"
        aria-selected={index === highlight}
        className="ocean-search-row"
        data-position={row.position}
        onMouseMove={() => setHighlight(index)}
        onClick={() => open(row)}
      >
        <Icon name={row.session.pinned ? 'pin' : 'file'} size={15} />
        <span
          className="ocean-search-title"
          dir="auto"
          title={row.session.title ? row.session.title : undefined}
        >
          {row.session.title ? row.session.title : t('dazaze.untitled')}
        </span>
        <span className="ocean-search-context" dir="auto" title={row.context}>
          {row.context}
        </span>
        {row.position <= 9 && <kbd className="ocean-kbd">⌘{row.position}</kbd>}
      </div>
    );
  };

  // A titled group of rows; a group without rows is left out.
  const renderGroup = (label: string, members: SearchRow<S>[]) =>
    members.length > 0 && (
      <div role="group" aria-label={label}>
        <div className="ocean-search-group" aria-hidden="true">
          {label}
        </div>
        {/* Thousands of sessions draw only the rows near what the list
            shows; the arrows and the mouse move the highlight over them. */}
        <VirtualRows
          count={members.length}
          estimateSize={36}
          overscan={8}
          rowKey={(index) =>
            `${members[index].session.machine ?? ''}/${members[index].session.session_id}`
          }
          renderRow={(index) => renderRow(members[index])}
        />
      </div>
    );

  return (
    <Dialog
      className="ocean-search-layer"
      label={t('search.placeholder')}
      initialFocus={field}
      onClose={onClose}
    >
      <div className="ocean-search-backdrop" data-testid="search-backdrop" onClick={onClose} />
      <div className="ocean-search-panel" onKeyDown={onKeyDown}>
        <div className="ocean-search-field">
          <Icon name="search" size={17} />
          <input
            ref={field}
            type="text"
            role="combobox"
            aria-expanded="true"
            aria-controls={`${baseId}-list`}
            aria-activedescendant={rows.length > 0 ? rowId(highlight + 1) : undefined}
            aria-autocomplete="list"
            placeholder={t('search.placeholder')}
            value={input}
            onChange={(event) => {
              const next = event.target.value;
              if (normalizeQuery(next) !== normalizeQuery(input)) setHighlight(0);
              setInput(next);
            }}
          />
          <kbd className="ocean-kbd">Esc</kbd>
        </div>
        <div className="ocean-search-list" id={`${baseId}-list`} role="listbox" ref={list}>
          {rows.length === 0 && <p className="ocean-search-empty">{t('search.no_results')}</p>}
          {renderGroup(t('search.pinned'), groups.pinned)}
          {renderGroup(t('search.recent'), groups.recent)}
        </div>
      </div>
    </Dialog>
  );
}

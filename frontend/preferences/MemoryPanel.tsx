// The memory tab: what the worker has learned about the user, the switch
// that allows new memories, and the user's own standing instructions. Reads
// go to the chosen machine; writes always go to this computer, and are
// offered only there: on another machine its worker curates its memory, so
// the tab offers a conversation with it instead.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import {
  accepted,
  type Machine,
  deleteMemory,
  fetchMemories,
  fetchMemorySettings,
  forgetAllMemories,
  memoryChangedEvent,
  saveMemorySettings,
  updateMemory,
} from '../shell/api';
import { Icon, PageHeading } from '../shell/icons';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import {
  ScopedCachedNote,
  ScopedLoading,
  ScopedLoadFailed,
  ScopedRefreshFailed,
  ScopedUnreachable,
  useScopedData,
} from './scopedData';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { VirtualRows } from '../shell/VirtualRows';
import './memory.css';

// The class lists of these views' cards, titles, help lines and primary
// buttons.
const cardClass = 'memory-card settings-tab-card';
const titleClass = 'memory-title';
const hintClass = 'memory-hint';
const primaryButtonClass = 'memory-primary';

export interface MemoryEntry {
  id: string | number;
  content: string;
}

export interface MemorySettings {
  enabled: boolean;
  user_rules: string;
}

interface MemoryData {
  settings: MemorySettings;
  entries: MemoryEntry[];
}

function readSettings(answer: Record<string, unknown>): MemorySettings {
  return {
    enabled: answer.enabled === true,
    user_rules: typeof answer.user_rules === 'string' ? answer.user_rules : '',
  };
}

function readEntries(list: Record<string, unknown>[]): MemoryEntry[] {
  return list
    .filter((entry) => typeof entry.id === 'string' || typeof entry.id === 'number')
    .map((entry) => ({
      id: entry.id as string | number,
      content: typeof entry.content === 'string' ? entry.content : '',
    }));
}

async function loadMemory(machine: string | null): Promise<MemoryData> {
  // One after the other: the settings first, then the list.
  // A refused settings read fails the load: read as settings, it would say
  // memory is off and show no instructions, which a save would then keep.
  const settings = readSettings(accepted(await fetchMemorySettings(machine)));
  const entries = readEntries(await fetchMemories(machine));
  return { settings, entries };
}

export function MemoryPanel({
  machine = null,
  onAskWorker,
}: {
  machine?: Machine | null;
  onAskWorker?: (machine: string) => void;
}) {
  const { t } = useTranslation();
  const machineId = machine?.id ?? null;
  const machineName = machine ? (machine.name ?? machine.id) : '';
  const { data, cachedAt, loading, error, refresh } = useScopedData(
    `memory:${machineId ?? 'local'}`,
    () => loadMemory(machineId),
  );
  const [toggleMessage, setToggleMessage] = useState<string | null>(null);
  const [listMessage, setListMessage] = useState<string | null>(null);
  // The memories whose editor is open, drawn wherever the list is scrolled.
  const [editing, setEditing] = useState<ReadonlySet<string>>(new Set());
  const onEditing = useCallback((id: string, open: boolean) => {
    setEditing((now) => {
      if (now.has(id) === open) return now;
      const next = new Set(now);
      if (open) next.add(id);
      else next.delete(id);
      return next;
    });
  }, []);
  const toggleWrite = useWrite();
  const listWrite = useWrite();

  useEffect(() => {
    const reload = () => refresh();
    window.addEventListener(memoryChangedEvent, reload);
    window.addEventListener('focus', reload);
    return () => {
      window.removeEventListener(memoryChangedEvent, reload);
      window.removeEventListener('focus', reload);
    };
  }, [refresh]);

  if (!data) {
    if (error && !machine) {
      return (
        <div className="memory-panel settings-tab-stack">
          <PageHeading title={t('settings.tab.memory')} subtitle={t('memory.section_sub')} />
          <div className={cardClass}>
            <ScopedLoadFailed />
          </div>
        </div>
      );
    }
    if (error && machine) {
      return (
        <div className="memory-panel settings-tab-stack">
          <PageHeading
            title={t('settings.tab.memory')}
            subtitle={t('onmachine.memory.on_machine', { machine: machineName })}
          />
          <div className={cardClass}>
            <ScopedUnreachable machineName={machineName} />
          </div>
        </div>
      );
    }
    return (
      <ScopedLoading
        what={
          machine
            ? t('onmachine.memory.loading_what_machine', { machine: machineName })
            : t('onmachine.memory.loading_what')
        }
      />
    );
  }

  const { settings, entries } = data;

  const toggle = async () => {
    setToggleMessage(null);
    const wanted = !settings.enabled;
    const answer = await toggleWrite.run(
      () => saveMemorySettings({ enabled: wanted }),
      t('outcome.write_failed'),
    );
    if (answer) {
      const enabled = typeof answer.enabled === 'boolean' ? answer.enabled : wanted;
      setToggleMessage(enabled ? t('memory.on_msg') : t('memory.off_msg'));
    }
    // Either way the refresh shows what the server holds.
    refresh();
  };

  const forgetAll = async () => {
    if (!window.confirm(t('memory.wipe_confirm'))) return;
    setListMessage(null);
    const answer = await listWrite.run(() => forgetAllMemories(), t('outcome.write_failed'));
    if (answer) setListMessage(t('memory.wiped_msg'));
    refresh();
  };

  return (
    <div className="memory-panel settings-tab-stack">
      <PageHeading
        title={t('settings.tab.memory')}
        subtitle={
          machine
            ? t('onmachine.memory.remote_sub', { machine: machineName })
            : t('memory.section_sub')
        }
      />
      {loading && cachedAt !== null && <ScopedCachedNote at={cachedAt} />}
      {!loading && error !== null && <ScopedRefreshFailed />}
      {machine ? (
        <section className={cardClass} data-testid="memory-remote-cta">
          <p className={titleClass}>
            {settings.enabled ? t('onmachine.memory.remote_on') : t('onmachine.memory.remote_off')}
          </p>
          <p className={hintClass}>{t('onmachine.memory.remote_help')}</p>
          {onAskWorker && (
            <button
              type="button"
              className={primaryButtonClass}
              data-testid="memory-ask-worker"
              onClick={() => onAskWorker(machine.id)}
            >
              {t('onmachine.memory.ask_worker')}
            </button>
          )}
        </section>
      ) : (
        <section className={cardClass} data-testid="memory-toggle-card">
          <div className="memory-toggle-row">
            <ToggleSwitch
              checked={settings.enabled}
              title={t('memory.toggle_title')}
              disabled={toggleWrite.busy}
              onChange={() => void toggle()}
            />
            <span className={titleClass}>{t('memory.toggle_label')}</span>
          </div>
          <p className={hintClass}>{t('memory.toggle_help')}</p>
          {toggleMessage && (
            <p className="memory-message" data-testid="memory-toggle-msg" role="status">
              {toggleMessage}
            </p>
          )}
          <WriteError write={toggleWrite} testId="memory-toggle-error" />
        </section>
      )}
      <section className={cardClass} data-testid="memory-list-card">
        <div className="memory-card-head">
          <h3 className={titleClass}>
            {machine ? t('onmachine.memory.learned_title') : t('memory.learned_title')}
          </h3>
          {!machine && entries.length > 0 && (
            <button
              type="button"
              className="memory-text-button memory-danger"
              data-testid="memory-delete-all"
              disabled={listWrite.busy}
              onClick={() => void forgetAll()}
            >
              {t('memory.forget_all')}
            </button>
          )}
        </div>
        <p className={hintClass}>
          {machine ? t('onmachine.memory.learned_help') : t('memory.learned_help')}
        </p>
        {listMessage && (
          <p className="memory-message" data-testid="memory-list-msg" role="status">
            {listMessage}
          </p>
        )}
        <WriteError write={listWrite} testId="memory-list-error" />
        {entries.length === 0 ? (
          !listMessage && (
            <p className="memory-empty" data-testid="memory-empty">
              {t('memory.empty')}
            </p>
          )
        ) : (
          // Only the memories near what the page shows are drawn: a worker
          // that has learned for months holds thousands of them.
          <VirtualRows
            className="memory-list"
            role="list"
            count={entries.length}
            estimateSize={38}
            rowKey={(index) => String(entries[index].id)}
            keep={entries.flatMap((entry, index) => (editing.has(String(entry.id)) ? [index] : []))}
            renderRow={(index) => (
              <MemoryRow
                entry={entries[index]}
                readOnly={machine !== null}
                onChanged={refresh}
                onEditing={onEditing}
              />
            )}
          />
        )}
      </section>
      <UserRulesCard settings={settings} readOnly={machine !== null} onSaved={refresh} />
    </div>
  );
}

export function MemoryRow({
  entry,
  onChanged,
  readOnly,
  onEditing,
}: {
  entry: MemoryEntry;
  onChanged: () => void;
  readOnly: boolean;
  // Told when the row's editor opens and closes.
  onEditing?: (id: string, open: boolean) => void;
}) {
  const { t } = useTranslation();
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const field = useRef<HTMLTextAreaElement>(null);
  const id = String(entry.id);
  const write = useWrite();

  useEffect(() => {
    if (editing) field.current?.focus();
  }, [editing]);
  const told = useRef(onEditing);
  told.current = onEditing;
  useEffect(() => {
    if (!editing) return;
    told.current?.(id, true);
    return () => told.current?.(id, false);
  }, [editing, id]);

  const save = async () => {
    const text = draft.trim();
    // An emptied draft leaves the memory as it was.
    if (!text || text === entry.content) {
      setEditing(false);
      return;
    }
    // The editor stays open with the draft until the server took it.
    if ((await write.run(() => updateMemory(entry.id, text), t('outcome.write_failed'))) === null)
      return;
    setEditing(false);
    onChanged();
  };

  const remove = async () => {
    if ((await write.run(() => deleteMemory(entry.id), t('outcome.write_failed'))) === null) return;
    onChanged();
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      void save();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      setEditing(false);
    }
  };

  if (editing) {
    return (
      <div
        role="listitem"
        className="memory-row memory-row-editing"
        data-testid={`memory-edit-${id}`}
      >
        <textarea
          ref={field}
          className="memory-input"
          rows={2}
          value={draft}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={onKeyDown}
        />
        <WriteError write={write} testId={`memory-row-error-${id}`} />
        <div className="memory-edit-buttons">
          <button
            type="button"
            className={primaryButtonClass}
            disabled={write.busy}
            onClick={() => void save()}
          >
            {t('memory.save')}
          </button>
          <button type="button" className="memory-text-button" onClick={() => setEditing(false)}>
            {t('manage.cancel')}
          </button>
        </div>
      </div>
    );
  }

  return (
    <div role="listitem" className="memory-row" data-testid={`memory-row-${id}`}>
      <span className="memory-content" dir="auto">
        {entry.content}
      </span>
      <WriteError write={write} testId={`memory-row-error-${id}`} />
      {!readOnly && (
        <span className="memory-row-buttons">
          <button
            type="button"
            className="memory-icon-button"
            title={t('memory.fix_tip')}
            aria-label={t('memory.fix_tip')}
            data-testid={`memory-edit-btn-${id}`}
            onClick={() => {
              setDraft(entry.content);
              setEditing(true);
            }}
          >
            <Icon name="pencil" size={14} />
          </button>
          <button
            type="button"
            className="memory-icon-button"
            title={t('memory.delete_tip')}
            aria-label={t('memory.delete_tip')}
            data-testid={`memory-delete-${id}`}
            disabled={write.busy}
            onClick={() => void remove()}
          >
            <Icon name="trash" size={14} />
          </button>
        </span>
      )}
    </div>
  );
}

export const rulesSavedMs = 3000;

export function UserRulesCard({
  settings,
  onSaved,
  readOnly,
}: {
  settings: MemorySettings;
  onSaved: () => void;
  readOnly: boolean;
}) {
  const { t } = useTranslation();
  // The draft starts from the settings once; a later refresh leaves what the
  // user is typing alone.
  const [draft, setDraft] = useState(settings.user_rules);
  const [saved, setSaved] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const write = useWrite();

  const save = async () => {
    setSaved(false);
    // A refused save keeps the typed text and says so.
    const answer = await write.run(
      () => saveMemorySettings({ user_rules: draft }),
      t('outcome.write_failed'),
    );
    if (answer === null) return;
    onSaved();
    setSaved(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setSaved(false), rulesSavedMs);
  };

  return (
    <section className={cardClass} data-testid="user-rules-card">
      <h3 className={titleClass}>{t('memory.rules_title')}</h3>
      <p className={hintClass}>{t('memory.rules_help')}</p>
      <textarea
        className="memory-input"
        data-testid="user-rules-input"
        rows={4}
        placeholder={t('memory.rules_placeholder')}
        aria-label={t('memory.rules_title')}
        value={draft}
        disabled={readOnly}
        onChange={(event) => setDraft(event.target.value)}
      />
      {!readOnly && (
        <div className="memory-save-row">
          <button
            type="button"
            className={primaryButtonClass}
            data-testid="user-rules-save"
            disabled={draft === settings.user_rules || write.busy}
            onClick={() => void save()}
          >
            {t('memory.save')}
          </button>
          {saved && (
            <span className="memory-saved" role="status">
              {t('memory.rules_saved')}
            </span>
          )}
          <WriteError write={write} testId="user-rules-error" />
        </div>
      )}
    </section>
  );
}

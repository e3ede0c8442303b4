// The folders a session may reach: the hook that loads and changes them, one
// folder's row, and the form that adds one. The home desk uses them too.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { addSessionRoot, fetchSessionRoots, removeSessionRoot, type ApiAnswer } from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { Icon } from '../shell/icons/Icon';
import { readRoots, type SessionRoot } from './accessModel';
import { baseName } from '../shell/text/paths';

export const rootsChangedEvent = 'fernwick:roots-changed';

const fallbackError = 'could not update directories';

export function useSessionRoots(sessionId: string, reloadTrigger?: unknown) {
  const [roots, setRoots] = useState<SessionRoot[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A read that failed keeps the list last read (none before the first) and
  // says so, rather than showing the session as having no folders.
  const [loadFailed, setLoadFailed] = useState(false);
  const session = useRef(sessionId);
  session.current = sessionId;
  // Each read takes the next number; only the newest one's answer is shown.
  const reads = useRef(0);

  const reload = useCallback(async () => {
    const id = sessionId;
    const mine = ++reads.current;
    let list: SessionRoot[] | null;
    try {
      list = readRoots(await fetchSessionRoots(id));
    } catch {
      list = null;
    }
    if (session.current !== id || mine !== reads.current) return;
    setLoadFailed(list === null);
    if (list) setRoots(list);
  }, [sessionId]);

  useEffect(() => {
    void reload();
  }, [reload, reloadTrigger]);

  useEffect(() => {
    const onChanged = (event: Event) => {
      if ((event as CustomEvent).detail === sessionId) void reload();
    };
    window.addEventListener(rootsChangedEvent, onChanged);
    return () => window.removeEventListener(rootsChangedEvent, onChanged);
  }, [sessionId, reload]);

  // Every change answers the new list; a refusal keeps the server's list
  // (reloaded) and shows why.
  const change = useCallback(
    async (request: () => Promise<ApiAnswer>): Promise<boolean> => {
      const id = sessionId;
      setBusy(true);
      let answer: ApiAnswer | null = null;
      try {
        answer = await request();
      } catch {
        answer = null;
      }
      setBusy(false);
      if (session.current !== id) return false;
      if (answer?.ok && Array.isArray(answer.roots)) {
        // The change's own list is newer than any read still on its way.
        reads.current += 1;
        setLoadFailed(false);
        setRoots(readRoots(answer.roots));
        setError(null);
        window.dispatchEvent(new CustomEvent(rootsChangedEvent, { detail: id }));
        return true;
      }
      const text = typeof answer?.error === 'string' && answer.error ? answer.error : fallbackError;
      setError(text);
      void reload();
      return false;
    },
    [sessionId, reload],
  );

  const addRoot = useCallback(
    (path: string, writable: boolean) => change(() => addSessionRoot(sessionId, path, writable)),
    [change, sessionId],
  );
  const toggleAccess = useCallback(
    async (root: SessionRoot) => {
      if (root.primary) return;
      await change(() => addSessionRoot(sessionId, root.path, !root.writable));
    },
    [change, sessionId],
  );
  const removeRoot = useCallback(
    async (path: string) => {
      await change(() => removeSessionRoot(sessionId, path));
    },
    [change, sessionId],
  );

  return { roots, busy, error, loadFailed, reload, addRoot, toggleAccess, removeRoot };
}

export function RootRow({
  root,
  busy,
  scratchPrimary,
  branch,
  onToggle,
  onRemove,
}: {
  root: SessionRoot;
  busy: boolean;
  scratchPrimary?: boolean;
  branch?: string | null;
  onToggle: (root: SessionRoot) => void;
  onRemove: (path: string) => void;
}) {
  const { t } = useTranslation();
  const primary = root.primary === true;
  const missing = root.exists === false;
  const name = primary
    ? scratchPrimary
      ? t('root.temporary_space')
      : baseName(root.path)
    : (root.label ?? baseName(root.path));
  return (
    <div
      className={`access-root${missing ? ' access-root-missing' : ''}`}
      data-testid="access-root"
      title={root.path}
    >
      <Icon name="folder" size={16} />
      <div className="access-root-text">
        <div className="access-root-name">
          <span>{name}</span>
          {primary && !scratchPrimary && <span className="access-tag">{t('root.main')}</span>}
          {primary && !scratchPrimary && branch && (
            <span className="access-tag access-branch">
              <Icon name="branch" size={12} />
              {branch}
            </span>
          )}
          {missing && <span className="access-tag access-warn">{t('root.missing')}</span>}
        </div>
        <div className="access-root-path" dir="ltr">
          {root.path}
        </div>
      </div>
      <button
        type="button"
        className="access-quiet"
        disabled={busy || primary}
        title={primary ? t('root.primary_always_rw') : t('root.toggle_rw')}
        onClick={() => onToggle(root)}
      >
        {root.writable ? t('root.read_write') : t('root.read_only')}
      </button>
      {!primary && (
        <button
          type="button"
          className="access-x"
          title={t('common.remove')}
          aria-label={t('common.remove')}
          disabled={busy}
          onClick={() => onRemove(root.path)}
        >
          ×
        </button>
      )}
    </div>
  );
}

export function AddFolderForm({
  onAdd,
  busy,
  startOpen = true,
  onDismiss,
}: {
  onAdd: (path: string, writable: boolean) => Promise<boolean> | boolean | void;
  busy: boolean;
  startOpen?: boolean;
  onDismiss?: () => void;
}) {
  const { t } = useTranslation();
  const [path, setPath] = useState('');
  const [writable, setWritable] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (startOpen) input.current?.focus();
  }, [startOpen]);
  const clear = () => {
    setPath('');
    setWritable(false);
  };
  const add = async () => {
    const trimmed = path.trim();
    if (!trimmed || busy) return;
    const result = await onAdd(trimmed, writable);
    if (result === false) return;
    clear();
    onDismiss?.();
  };
  const cancel = () => {
    clear();
    onDismiss?.();
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void add();
    } else if (event.key === 'Escape') {
      event.preventDefault();
      cancel();
    }
  };
  return (
    <div className="access-addfolder" data-testid="access-addfolder">
      <div className="access-addfolder-row">
        <input
          dir="ltr"
          ref={input}
          type="text"
          value={path}
          spellCheck={false}
          placeholder={t('access.addfolder_path_placeholder')}
          onChange={(event) => setPath(event.target.value)}
          onKeyDown={onKey}
        />
        <button
          type="button"
          className="access-quiet"
          title={t('access.choose_location')}
          aria-label={t('access.choose_location')}
          onClick={() => {
            void pickFolder().then((picked) => {
              if (picked) setPath(picked);
            });
          }}
        >
          <Icon name="folder" size={14} />
          {t('access.choose_location')}
        </button>
      </div>
      <label className="access-check" title={t('access.allow_writes_help')}>
        <input
          type="checkbox"
          checked={writable}
          onChange={(event) => setWritable(event.target.checked)}
        />
        {t('access.allow_writes')}
      </label>
      <div className="access-addfolder-actions">
        <button type="button" className="access-quiet" onClick={cancel}>
          {t('access.cancel')}
        </button>
        <button
          type="button"
          className="access-accent"
          disabled={busy || !path.trim()}
          onClick={() => void add()}
        >
          {t('access.add_btn')}
        </button>
      </div>
    </div>
  );
}

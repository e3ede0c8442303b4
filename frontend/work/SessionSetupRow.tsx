import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchRecentWorkspaces, selectWorkspace, type Workspace } from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { Icon } from '../shell/icons';
import { agentDisplayName, baseName } from '../conversation/agents';
import { openedFolder } from './openedFolder';

type Menu = 'persona' | 'folder' | null;

type SetupPersona = { id?: unknown; name?: unknown; tagline?: unknown; enabled?: unknown };

// The chips above the composer of a new session: which fernwick, and, for one
// that works in a folder, which folder. (Choosing another machine is not
// offered here yet.)
export function SessionSetupRow({
  personas,
  agent,
  showFolder,
  folderName,
  onPickFernwick,
  onPickFolder,
  onManage,
  onImport,
}: {
  personas: readonly SetupPersona[];
  agent: string;
  showFolder: boolean;
  folderName: string | null;
  onPickFernwick: (id: string) => void;
  onPickFolder: (path: string, branch: string | null) => void;
  onManage: () => void;
  onImport: () => void;
}) {
  const { t } = useTranslation();
  const [menu, setMenu] = useState<Menu>(null);
  const [recent, setRecent] = useState<Workspace[]>([]);
  const [error, setError] = useState<string | null>(null);
  const row = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!menu) return;
    const close = (event: PointerEvent) => {
      if (!row.current?.contains(event.target as Node)) setMenu(null);
    };
    document.addEventListener('pointerdown', close);
    return () => document.removeEventListener('pointerdown', close);
  }, [menu]);

  const toggle = (next: Menu) => {
    setError(null);
    setMenu((current) => (current === next ? null : next));
    if (next === 'folder')
      fetchRecentWorkspaces().then(
        (list) => setRecent(list.filter((w) => w.exists === true).slice(0, 5)),
        () => setRecent([]),
      );
  };
  const openFolder = async (path: string) => {
    try {
      const answer = await selectWorkspace(path, false);
      const opened = openedFolder(answer);
      if (opened.path !== null) {
        setMenu(null);
        onPickFolder(opened.path, opened.branch);
      } else setError(opened.error || t('folder_gate.open_error'));
    } catch {
      // A request that got no answer shows nothing.
    }
  };
  const current = personas.find((p) => p.id === agent);
  const enabled = personas.filter((p) => p.enabled === true);

  return (
    <div className="dazaze-setup-row" ref={row} data-testid="setup-row">
      <div className="dazaze-setup-chip-wrap">
        <button
          type="button"
          className="dazaze-setup-chip"
          aria-expanded={menu === 'persona'}
          onClick={() => toggle('persona')}
        >
          {agentDisplayName(typeof current?.name === 'string' ? current.name : null, agent)}
          <Icon name="chevronDown" size={12} />
        </button>
        {menu === 'persona' && (
          <div className="dazaze-setup-menu" role="menu">
            {enabled.map((p) => (
              <button
                key={String(p.id)}
                type="button"
                role="menuitem"
                aria-current={p.id === agent ? 'true' : undefined}
                onClick={() => {
                  setMenu(null);
                  onPickFernwick(String(p.id));
                }}
              >
                <b>{agentDisplayName(typeof p.name === 'string' ? p.name : null, String(p.id))}</b>
                {typeof p.tagline === 'string' && p.tagline ? <span>{p.tagline}</span> : null}
              </button>
            ))}
            <hr />
            <button type="button" role="menuitem" onClick={() => (setMenu(null), onImport())}>
              {t('setup.import_fernwick')}
            </button>
            <button type="button" role="menuitem" onClick={() => (setMenu(null), onManage())}>
              {t('setup.manage_fernwicks')}
            </button>
          </div>
        )}
      </div>
      {showFolder && (
        <div className="dazaze-setup-chip-wrap">
          <button
            type="button"
            className="dazaze-setup-chip"
            aria-expanded={menu === 'folder'}
            onClick={() => toggle('folder')}
          >
            <Icon name="folder" size={13} />
            {folderName || t('setup.choose_folder')}
            <Icon name="chevronDown" size={12} />
          </button>
          {menu === 'folder' && (
            <div className="dazaze-setup-menu" role="menu">
              {recent.map((w) => (
                <button
                  key={w.path}
                  type="button"
                  role="menuitem"
                  onClick={() => void openFolder(w.path)}
                >
                  <b>{baseName(w.path)}</b>
                  <span>{w.path}</span>
                </button>
              ))}
              {recent.length > 0 && <hr />}
              <button
                type="button"
                role="menuitem"
                onClick={async () => {
                  const picked = await pickFolder();
                  if (picked) await openFolder(picked);
                }}
              >
                {folderName ? t('setup.choose_another_folder') : t('setup.choose_a_folder')}
              </button>
              {error && (
                <p className="dazaze-modal-error" role="alert">
                  {error}
                </p>
              )}
            </div>
          )}
        </div>
      )}
    </div>
  );
}

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchRecentWorkspaces, selectWorkspace, type Workspace } from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { Icon } from '../shell/icons';
import { agentDisplayName } from '../shell/agents';
import { baseName } from '../shell/text/paths';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';
import { openedFolder } from './openedFolder';
import { groupPersonas, type GroupablePersona } from './folders';
import { MachineFolderDialog } from './MachineFolderDialog';
import './sessionSetup.css';

type Menu = 'persona' | 'folder' | 'machine' | null;

export interface SetupMachine {
  id: string;
  name?: string;
  connected?: boolean;
  origin?: string;
}

// The chips above the composer of a new session: which fernwick, which
// folder for one that works in a folder, and which machine it runs on.
export function SessionSetupRow({
  personas,
  agent,
  showFolder,
  folderName,
  machines = [],
  machine = null,
  cloud = false,
  onPickMachine,
  onPickFernwick,
  onPickFolder,
  onManage,
  onImport,
}: {
  personas: readonly GroupablePersona[];
  agent: string;
  showFolder: boolean;
  folderName: string | null;
  machines?: readonly SetupMachine[];
  machine?: string | null;
  cloud?: boolean;
  onPickMachine?: (id: string | null) => void;
  onPickFernwick: (id: string) => void;
  onPickFolder: (path: string, branch: string | null) => void;
  onManage: () => void;
  onImport: () => void;
}) {
  const { t, i18n } = useTranslation();
  const [menu, setMenu] = useState<Menu>(null);
  const [machineDialog, setMachineDialog] = useState(false);
  const chosenMachine = machine ? (machines.find((m) => m.id === machine) ?? null) : null;
  const [recent, setRecent] = useState<Workspace[]>([]);
  const [error, setError] = useState<string | null>(null);
  const row = useRef<HTMLDivElement>(null);
  // The chip that opened the menu that is open now, and that menu: the
  // menu takes the focus on its first item, moves with the arrow keys and
  // gives the focus back to its chip on Escape.
  const opener = useRef<HTMLElement | null>(null);
  const openMenu = useRef<HTMLDivElement>(null);
  useMenuEscape(menu !== null, () => setMenu(null), opener, openMenu);

  useEffect(() => {
    if (!menu) return;
    const close = (event: PointerEvent) => {
      if (!row.current?.contains(event.target as Node)) setMenu(null);
    };
    document.addEventListener('pointerdown', close);
    return () => document.removeEventListener('pointerdown', close);
  }, [menu]);

  const toggle = (next: Menu, chip?: HTMLElement) => {
    if (chip) opener.current = chip;
    setError(null);
    setMenu((current) => (current === next ? null : next));
    if (next === 'folder' && menu !== 'folder')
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
      // A refusal without a body the page can read, or a request that got
      // no answer, is told as well: the folder was not opened.
      setError(t('folder_gate.open_error'));
    }
  };
  const current = personas.find((p) => p.id === agent);
  const enabled = personas.filter((p) => p.enabled === true);
  const groups = groupPersonas(enabled);
  const groupHeading = (group: string) =>
    i18n.exists(`setup.group_${group}`) ? t(`setup.group_${group}`) : group;
  const personaName = typeof current?.name === 'string' ? current.name : null;

  return (
    <div className="dazaze-setup-row" ref={row} data-testid="setup-row">
      <div className="dazaze-setup-chip-wrap">
        <button
          type="button"
          className="dazaze-setup-chip"
          aria-expanded={menu === 'persona'}
          aria-haspopup="menu"
          onClick={(event) => toggle('persona', event.currentTarget)}
        >
          {agentDisplayName(personaName, agent)}
          <Icon name="chevronDown" size={12} />
        </button>
        {menu === 'persona' && (
          <div className="dazaze-setup-menu" role="menu" ref={openMenu} onKeyDown={moveInMenu}>
            {groups.map(({ group, personas: members }) => (
              <div
                key={group || '-'}
                role="group"
                aria-label={group ? groupHeading(group) : undefined}
              >
                {group && (
                  <>
                    <hr />
                    <div className="work-setup-heading">{groupHeading(group)}</div>
                  </>
                )}
                {members.map((p) => (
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
                    <b>
                      {agentDisplayName(typeof p.name === 'string' ? p.name : null, String(p.id))}
                    </b>
                    {typeof p.tagline === 'string' && p.tagline ? <span>{p.tagline}</span> : null}
                  </button>
                ))}
              </div>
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
            aria-expanded={chosenMachine ? machineDialog : menu === 'folder'}
            onClick={(event) => {
              if (chosenMachine) {
                setMenu(null);
                setMachineDialog(true);
              } else toggle('folder', event.currentTarget);
            }}
          >
            <Icon name="folder" size={13} />
            {folderName || t('setup.choose_folder')}
            <Icon name="chevronDown" size={12} />
          </button>
          {menu === 'folder' && (
            <div className="dazaze-setup-menu" role="menu" ref={openMenu} onKeyDown={moveInMenu}>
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
      {machines.length > 0 && onPickMachine && (
        <div className="dazaze-setup-chip-wrap">
          <button
            type="button"
            className="dazaze-setup-chip"
            aria-expanded={menu === 'machine'}
            aria-haspopup="menu"
            onClick={(event) => toggle('machine', event.currentTarget)}
          >
            {chosenMachine
              ? '⌂ ' + (chosenMachine.name || chosenMachine.id)
              : cloud
                ? t('onmachine.setup.choose_machine')
                : t('onmachine.this_mac')}
            <Icon name="chevronDown" size={12} />
          </button>
          {menu === 'machine' && (
            <div className="dazaze-setup-menu" role="menu" ref={openMenu} onKeyDown={moveInMenu}>
              {!cloud && (
                <button
                  type="button"
                  role="menuitem"
                  aria-current={!machine ? 'true' : undefined}
                  onClick={() => {
                    setMenu(null);
                    onPickMachine(null);
                  }}
                >
                  {t('onmachine.this_mac')}
                </button>
              )}
              {machines.map((m, index) => {
                const firstCloud = m.origin === 'cloud' && machines[index - 1]?.origin !== 'cloud';
                const offline = m.connected !== true;
                return (
                  <div key={m.id} className="work-setup-machine">
                    {firstCloud && (
                      <div className="work-setup-heading">{t('onmachine.quillmarsh_cloud')}</div>
                    )}
                    <button
                      type="button"
                      role="menuitem"
                      className={offline ? 'work-offline' : undefined}
                      aria-disabled={offline ? 'true' : undefined}
                      aria-current={m.id === machine ? 'true' : undefined}
                      title={offline ? t('onmachine.offline') : undefined}
                      onClick={() => {
                        if (offline) return;
                        setMenu(null);
                        onPickMachine(m.id);
                      }}
                    >
                      <b>{'⌂ ' + (m.name || m.id)}</b>
                      {offline && <span>{t('onmachine.offline')}</span>}
                    </button>
                  </div>
                );
              })}
            </div>
          )}
        </div>
      )}
      {machineDialog && chosenMachine && (
        <MachineFolderDialog
          fernwickName={agentDisplayName(personaName, agent)}
          machine={chosenMachine}
          onPick={(path, branch) => {
            setMachineDialog(false);
            onPickFolder(path, branch);
          }}
          onCancel={() => setMachineDialog(false)}
        />
      )}
    </div>
  );
}

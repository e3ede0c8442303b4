// The files and tools cards of the sandbox page, the login picker and the
// editor of a file or folder entry.
import { useEffect, useRef, useState } from 'react';
import type { TFunction } from 'i18next';
import { pickFolder } from '../shell/bridge';
import { Icon } from '../shell/icons';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import { CredentialBadge, ExpandCard, KeyGlyph, ModalFrame } from './sandboxPieces';
import {
  hostsFromField,
  isPathLike,
  listWithMore,
  nameFromText,
  type SandboxCredential,
  type SandboxToolchain,
} from './sandboxModel';

type TextOf = (entry: SandboxCredential) => string;

export function FilesCard({
  t,
  open,
  onToggle,
  entries,
  platform,
  profile,
  titleOf,
  doesOf,
  menuOpen,
  setMenuOpen,
  busy,
  onSetEnabled,
  onEdit,
  onRemove,
  onAddCli,
  onAddFile,
}: {
  t: TFunction;
  open: boolean;
  onToggle: () => void;
  entries: SandboxCredential[];
  platform: string;
  profile: string;
  titleOf: TextOf;
  doesOf: TextOf;
  menuOpen: boolean;
  setMenuOpen: (open: boolean) => void;
  // True while a change of the settings is on its way.
  busy: boolean;
  onSetEnabled: (name: string, enabled: boolean) => void;
  onEdit: (name: string) => void;
  onRemove: (name: string) => void;
  onAddCli: () => void;
  onAddFile: () => void;
}) {
  const menuRef = useRef<HTMLDivElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  const menuList = useRef<HTMLDivElement>(null);
  useMenuEscape(menuOpen, () => setMenuOpen(false), menuButton, menuList);
  useEffect(() => {
    if (!menuOpen) return;
    const outside = (event: MouseEvent) => {
      if (menuRef.current && !menuRef.current.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [menuOpen, setMenuOpen]);

  const enabled = entries.filter((entry) => entry.enabled);
  const summary =
    enabled.length > 0
      ? t('settingsx.sandbox.files_sum', { list: listWithMore(t, enabled.map(titleOf), 3) })
      : t('settingsx.sandbox.files_sum_none');
  let note = t('settingsx.sandbox.files_foot');
  if (entries.length > 0 && platform === 'win32') note = t('settingsx.sandbox.credman_note');
  else if (entries.length > 0 && platform === 'darwin') note = t('settingsx.sandbox.keychain_note');

  return (
    <ExpandCard
      id="sandbox-files"
      open={open}
      onToggle={onToggle}
      icon={<KeyGlyph />}
      title={t('settingsx.sandbox.files_panel')}
      summary={summary}
    >
      {entries.length === 0 ? (
        <p className="sbx-desc">{t('settingsx.sandbox.files_empty')}</p>
      ) : (
        <ul className="sbx-entries">
          {entries.map((entry) => {
            const title = titleOf(entry);
            const does = doesOf(entry);
            const hosts = Array.isArray(entry.hosts) ? entry.hosts : [];
            return (
              <li key={entry.name} className="sbx-entry" data-entry={entry.name}>
                <ToggleSwitch
                  checked={entry.enabled === true}
                  title={title}
                  disabled={busy}
                  onChange={(next) => onSetEnabled(entry.name, next)}
                />
                <CredentialBadge name={entry.name} />
                <div className="sbx-entry-main">
                  <div className="sbx-entry-line">
                    <span className="sbx-title">{title}</span>
                    <span className="sbx-mono sbx-path" dir="ltr">
                      {entry.path}
                    </span>
                    {entry.kind ? (
                      <span className="sbx-tag">
                        {entry.kind === 'folder'
                          ? t('settingsx.sandbox.kind_folder')
                          : t('settingsx.sandbox.kind_file')}
                      </span>
                    ) : (
                      <span className="sbx-faint">{t('settingsx.sandbox.credential_missing')}</span>
                    )}
                    {entry.label === 'configuration' ? (
                      <span className="sbx-tag">{t('settingsx.sandbox.label_configuration')}</span>
                    ) : (
                      <span className="sbx-tag warn">
                        {t('settingsx.sandbox.label_credential')}
                      </span>
                    )}
                  </div>
                  <div className="sbx-desc">
                    {does}
                    {hosts.length > 0 && profile !== 'open' && (
                      <>
                        {does ? ' ' : ''}
                        {t('settingsx.sandbox.also_allows', { hosts: hosts.join(', ') })}
                      </>
                    )}
                  </div>
                </div>
                <div className="sbx-entry-actions">
                  <button type="button" className="sbx-link" onClick={() => onEdit(entry.name)}>
                    {t('settingsx.sandbox.edit')}
                  </button>
                  <button
                    type="button"
                    className="sbx-link"
                    disabled={busy}
                    aria-busy={busy}
                    onClick={() => onRemove(entry.name)}
                  >
                    {t('settingsx.sandbox.remove')}
                  </button>
                </div>
              </li>
            );
          })}
        </ul>
      )}
      <div className="sbx-card-foot">
        <span className="sbx-note">{note}</span>
        <div className="sbx-menu-anchor" ref={menuRef}>
          {menuOpen && (
            <div className="sbx-menu" role="menu" ref={menuList} onKeyDown={moveInMenu}>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setMenuOpen(false);
                  onAddCli();
                }}
              >
                <span className="sbx-title">{t('settingsx.sandbox.add_cli')}</span>
                <span className="sbx-desc">{t('settingsx.sandbox.add_cli_desc')}</span>
              </button>
              <button
                type="button"
                role="menuitem"
                onClick={() => {
                  setMenuOpen(false);
                  onAddFile();
                }}
              >
                <span className="sbx-title">{t('settingsx.sandbox.add_file')}</span>
                <span className="sbx-desc">{t('settingsx.sandbox.add_file_desc')}</span>
              </button>
            </div>
          )}
          <button
            type="button"
            ref={menuButton}
            className="sbx-button"
            aria-haspopup="menu"
            aria-expanded={menuOpen}
            onClick={() => setMenuOpen(!menuOpen)}
          >
            {t('settingsx.sandbox.add_menu')}
          </button>
        </div>
      </div>
    </ExpandCard>
  );
}

export function LoginPicker({
  t,
  presets,
  platform,
  titleOf,
  doesOf,
  onAdd,
  onFile,
  onDone,
}: {
  t: TFunction;
  presets: SandboxCredential[];
  platform: string;
  titleOf: TextOf;
  doesOf: TextOf;
  onAdd: (name: string) => void;
  onFile: () => void;
  onDone: () => void;
}) {
  const sorted = [...presets.filter((p) => p.kind), ...presets.filter((p) => !p.kind)];
  const missing =
    platform === 'darwin'
      ? t('settingsx.sandbox.not_on_mac')
      : platform === 'win32'
        ? t('settingsx.sandbox.not_on_pc')
        : t('settingsx.sandbox.credential_missing');
  return (
    <ModalFrame wide label={t('settingsx.sandbox.cli_title')}>
      <h2 className="sbx-dialog-title">{t('settingsx.sandbox.cli_title')}</h2>
      <p className="sbx-text">{t('settingsx.sandbox.cli_intro')}</p>
      {sorted.length === 0 ? (
        <p className="sbx-desc">{t('settingsx.sandbox.cli_all_added')}</p>
      ) : (
        <ul className="sbx-entries">
          {sorted.map((preset) => {
            const found = Boolean(preset.kind);
            return (
              <li key={preset.name} className="sbx-entry" data-preset={preset.name}>
                <CredentialBadge name={preset.name} />
                <div className="sbx-entry-main">
                  <div className={`sbx-title${found ? '' : ' faint'}`}>{titleOf(preset)}</div>
                  <div className="sbx-desc">
                    {found ? `${preset.path} · ${doesOf(preset).replace(/\.$/, '')}` : missing}
                  </div>
                </div>
                {found ? (
                  <button
                    type="button"
                    className="sbx-button small"
                    onClick={() => onAdd(preset.name)}
                  >
                    {t('settingsx.sandbox.add_button')}
                  </button>
                ) : (
                  <span className="sbx-faint">{t('settingsx.sandbox.not_found')}</span>
                )}
              </li>
            );
          })}
        </ul>
      )}
      <div className="sbx-dialog-foot">
        <span className="sbx-note">{t('settingsx.sandbox.cli_not_listed')}</span>
        <button type="button" className="sbx-button" onClick={onFile}>
          {t('settingsx.sandbox.cli_file_button')}
        </button>
        <button type="button" className="sbx-button primary" onClick={onDone}>
          {t('settingsx.sandbox.done')}
        </button>
      </div>
    </ModalFrame>
  );
}

// A folder path typed by hand or chosen with the system's folder picker; a
// cancelled pick leaves the typed path as it was.
function FolderPathRow({
  t,
  id,
  value,
  onChange,
}: {
  t: TFunction;
  id: string;
  value: string;
  onChange: (value: string) => void;
}) {
  return (
    <div className="sbx-field-row">
      <input
        id={id}
        className="sbx-input sbx-mono"
        value={value}
        spellCheck={false}
        onChange={(event) => onChange(event.target.value)}
      />
      <button
        type="button"
        className="sbx-button"
        onClick={() => {
          void pickFolder().then((picked) => {
            if (picked) onChange(picked);
          });
        }}
      >
        {t('settingsx.sandbox.browse')}
      </button>
    </div>
  );
}

export function CredentialEditor({
  t,
  entry,
  titleOf,
  doesOf,
  onCancel,
  onSave,
  error,
}: {
  t: TFunction;
  entry: SandboxCredential | null;
  titleOf: TextOf;
  doesOf: TextOf;
  onCancel: () => void;
  // The editor is closed by its owner once the server took the entry; a
  // refusal keeps it open with what was typed, and `error` says why.
  onSave: (entry: SandboxCredential) => Promise<unknown> | void;
  error?: string;
}) {
  const [saving, setSaving] = useState(false);
  const savingNow = useRef(false);
  const [path, setPath] = useState(entry?.path ?? '~/');
  const [title, setTitle] = useState(entry ? titleOf(entry) : '');
  const [label, setLabel] = useState<'credential' | 'configuration'>(
    entry?.label === 'configuration' ? 'configuration' : 'credential',
  );
  const [hosts, setHosts] = useState((entry?.hosts ?? []).join('\n'));
  const [does, setDoes] = useState(entry ? doesOf(entry) : '');

  // The built-in texts of the entry: what it would show without texts of
  // its own. A field left at that text is not stored, so a later change of
  // language still translates it.
  const builtInTitle = entry ? titleOf({ ...entry, title: undefined }) : '';
  const builtInDoes = entry ? doesOf({ ...entry, does: undefined }) : '';
  const trimmedTitle = title.trim();
  // A title without any a-z or 0-9 (one written in another script, say)
  // makes no key of its own; the path's key stands in then.
  const name = entry ? entry.name : nameFromText(trimmedTitle) || nameFromText(path) || 'entry';
  const canSave = trimmedTitle !== '' && isPathLike(path);

  const save = async () => {
    if (!canSave || savingNow.current) return;
    const saved: SandboxCredential = {
      name,
      path,
      label,
      enabled: entry ? entry.enabled !== false : true,
    };
    const ownTitle = trimmedTitle !== builtInTitle ? trimmedTitle : entry?.title;
    if (ownTitle) saved.title = ownTitle;
    const trimmedDoes = does.trim();
    const ownDoes = trimmedDoes !== '' && trimmedDoes !== builtInDoes ? trimmedDoes : entry?.does;
    if (ownDoes) saved.does = ownDoes;
    saved.hosts = hostsFromField(hosts);
    savingNow.current = true;
    setSaving(true);
    try {
      await onSave(saved);
    } finally {
      savingNow.current = false;
      setSaving(false);
    }
  };

  return (
    <ModalFrame
      wide
      label={entry ? t('settingsx.sandbox.file_title_edit') : t('settingsx.sandbox.file_title')}
    >
      <h2 className="sbx-dialog-title">
        {entry ? t('settingsx.sandbox.file_title_edit') : t('settingsx.sandbox.file_title')}
      </h2>
      <p className="sbx-text">{t('settingsx.sandbox.file_intro')}</p>
      <div className="sbx-field">
        <label htmlFor="sbx-credential-path">
          {t('settingsx.sandbox.field_path')}{' '}
          <span className="sbx-faint">{t('settingsx.sandbox.field_path_hint')}</span>
        </label>
        <FolderPathRow t={t} id="sbx-credential-path" value={path} onChange={setPath} />
      </div>
      <div className="sbx-field">
        <label htmlFor="sbx-credential-title">{t('settingsx.sandbox.field_title')}</label>
        <input
          id="sbx-credential-title"
          className="sbx-input"
          value={title}
          placeholder={t('settingsx.sandbox.field_title_example')}
          onChange={(event) => setTitle(event.target.value)}
        />
      </div>
      <fieldset className="sbx-field">
        <legend>{t('settingsx.sandbox.field_label')}</legend>
        <div className="sbx-radio-cards">
          {(['credential', 'configuration'] as const).map((value) => (
            <label key={value} className={`sbx-radio-card${label === value ? ' on' : ''}`}>
              <input
                type="radio"
                name="sbx-credential-label"
                checked={label === value}
                onChange={() => setLabel(value)}
              />
              <span className="sbx-title">{t(`settingsx.sandbox.label_${value}_title`)}</span>
              <span className="sbx-desc">{t(`settingsx.sandbox.label_${value}_desc`)}</span>
            </label>
          ))}
        </div>
      </fieldset>
      <div className="sbx-field">
        <label htmlFor="sbx-credential-hosts">{t('settingsx.sandbox.field_hosts')}</label>
        <textarea
          id="sbx-credential-hosts"
          className="sbx-input sbx-mono"
          rows={2}
          value={hosts}
          spellCheck={false}
          placeholder={t('settingsx.sandbox.field_hosts_example')}
          onChange={(event) => setHosts(event.target.value)}
        />
      </div>
      <div className="sbx-field">
        <label htmlFor="sbx-credential-does">{t('settingsx.sandbox.field_does')}</label>
        <input
          id="sbx-credential-does"
          className="sbx-input"
          value={does}
          placeholder={t('settingsx.sandbox.field_does_example')}
          onChange={(event) => setDoes(event.target.value)}
        />
      </div>
      {error && (
        <p className="sbx-danger" role="alert">
          {error}
        </p>
      )}
      <div className="sbx-dialog-foot">
        <span className="sbx-note">{t('settingsx.sandbox.editor_note')}</span>
        <button type="button" className="sbx-button" onClick={onCancel}>
          {t('settingsx.sandbox.cancel')}
        </button>
        <button
          type="button"
          className="sbx-button primary"
          disabled={!canSave || saving}
          onClick={() => void save()}
        >
          {entry ? t('settingsx.sandbox.save') : t('settingsx.sandbox.add_button')}
        </button>
      </div>
    </ModalFrame>
  );
}

export function ToolsCard({
  t,
  open,
  onToggle,
  entries,
  formOpen,
  setFormOpen,
  busy,
  onSetEnabled,
  onRemove,
  onAdd,
}: {
  t: TFunction;
  open: boolean;
  onToggle: () => void;
  entries: SandboxToolchain[];
  formOpen: boolean;
  setFormOpen: (open: boolean) => void;
  // True while a change of the settings is on its way.
  busy: boolean;
  onSetEnabled: (name: string, enabled: boolean) => void;
  onRemove: (name: string) => void;
  // Answers whether the server took the new entry.
  onAdd: (entry: SandboxToolchain) => Promise<boolean>;
}) {
  const [name, setName] = useState('');
  const [folder, setFolder] = useState('~/');
  const [adding, setAdding] = useState(false);
  const titleOf = (entry: SandboxToolchain) => entry.title || entry.name;
  const enabled = entries.filter((entry) => entry.enabled);
  const summary =
    enabled.length > 0
      ? t('settingsx.sandbox.tools_sum', { list: listWithMore(t, enabled.map(titleOf), 3) })
      : t('settingsx.sandbox.tools_sum_none');
  // The form closes, and forgets what was typed, only once the server took
  // the entry; a refusal (said on the page) leaves it open as it was, and a
  // second click while the save is on its way sends nothing.
  const add = async () => {
    if (!isPathLike(folder) || adding) return;
    const title = name.trim();
    const entry: SandboxToolchain = {
      name: nameFromText(title) || nameFromText(folder) || 'folder',
      path: folder,
      enabled: true,
    };
    if (title) entry.title = title;
    setAdding(true);
    const taken = await onAdd(entry).finally(() => setAdding(false));
    if (!taken) return;
    setFormOpen(false);
    setName('');
    setFolder('~/');
  };
  return (
    <ExpandCard
      id="sandbox-tools"
      open={open}
      onToggle={onToggle}
      icon={<Icon name="wrench" size={16} />}
      title={t('settingsx.sandbox.tools_panel')}
      summary={summary}
    >
      <ul className="sbx-entries">
        {entries.map((entry) => (
          <li key={entry.name} className="sbx-entry" data-toolchain={entry.name}>
            <ToggleSwitch
              checked={entry.enabled === true}
              title={titleOf(entry)}
              disabled={busy}
              onChange={(next) => onSetEnabled(entry.name, next)}
            />
            <div className="sbx-entry-main">
              <div className="sbx-title">
                {titleOf(entry)}
                {entry.exists === false && ` · ${t('settingsx.sandbox.toolchain_missing')}`}
                {!entry.shipped && ` · ${t('settingsx.sandbox.added_by_you')}`}
              </div>
              <div className="sbx-mono sbx-path" dir="ltr">
                {entry.path}
              </div>
            </div>
            {!entry.shipped && (
              <div className="sbx-entry-actions">
                <button
                  type="button"
                  className="sbx-link"
                  disabled={busy}
                  aria-busy={busy}
                  onClick={() => onRemove(entry.name)}
                >
                  {t('settingsx.sandbox.remove')}
                </button>
              </div>
            )}
          </li>
        ))}
      </ul>
      {formOpen && (
        <div className="sbx-tool-form">
          <div className="sbx-field">
            <label htmlFor="sbx-tool-name">{t('settingsx.sandbox.field_title')}</label>
            <input
              id="sbx-tool-name"
              className="sbx-input"
              value={name}
              onChange={(event) => setName(event.target.value)}
            />
          </div>
          <div className="sbx-field">
            <label htmlFor="sbx-tool-path">{t('settingsx.sandbox.field_toolchain_path')}</label>
            <FolderPathRow t={t} id="sbx-tool-path" value={folder} onChange={setFolder} />
          </div>
          <div className="sbx-field-row end">
            <button type="button" className="sbx-button" onClick={() => setFormOpen(false)}>
              {t('settingsx.sandbox.cancel')}
            </button>
            <button
              type="button"
              className="sbx-button primary"
              disabled={!isPathLike(folder) || adding}
              onClick={() => void add()}
            >
              {t('settingsx.sandbox.add_button')}
            </button>
          </div>
        </div>
      )}
      <div className="sbx-card-foot">
        <span className="sbx-note">{t('settingsx.sandbox.tools_foot')}</span>
        <button type="button" className="sbx-button" onClick={() => setFormOpen(true)}>
          {t('settingsx.sandbox.add_toolchain')}
        </button>
      </div>
    </ExpandCard>
  );
}

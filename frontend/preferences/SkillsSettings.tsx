// The skills tab: the named instruction sets that the worker follows while
// they are on. Skills can be written by hand, imported from a shared file
// after a review, or built by a worker in a conversation; each can be edited,
// switched, deleted and, on this computer, shown in its folder. For another
// machine every read and write goes through that machine's proxy path.
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { useTranslation } from 'react-i18next';
import {
  type ApiAnswer,
  type Machine,
  confirmSkillUpload,
  createSkill,
  deleteSkill,
  fetchSkills,
  revealSkill,
  updateSkill,
  uploadSkill,
} from '../shell/api';
import { nameMaxLength, nameProblem } from '../shell/text/names';
import { useWrite } from '../shell/useWrite';
import { Icon } from '../shell/icons';
import { TaggedText } from '../shell/i18n';
import {
  ScopedCachedNote,
  ScopedLoading,
  ScopedLoadFailed,
  ScopedRefreshFailed,
  ScopedUnreachable,
  useScopedData,
} from './scopedData';
import './skills.css';
import { fileToBase64 } from '../shell/files';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';
import { textOf as text } from '../shell/api/read';
import { VirtualRows } from '../shell/VirtualRows';

export interface Skill {
  name: string;
  description: string;
  instructions: string;
  files: number;
  enabled: boolean;
  source: string;
}

export interface SkillUploadPreview {
  token: string;
  name: string;
  description: string;
  instructions: string;
  files: string[];
}

export interface SkillDraft {
  mode: 'new' | 'edit';
  name: string;
  description: string;
  instructions: string;
}

export interface SkillNotice {
  name: string;
  text: string;
  tone: 'ok' | 'warn';
}

export function readSkill(value: Record<string, unknown>): Skill {
  return {
    name: text(value.name),
    description: text(value.description),
    instructions: text(value.instructions),
    files: typeof value.files === 'number' && Number.isFinite(value.files) ? value.files : 0,
    enabled: value.enabled === true,
    source: text(value.source) || 'local',
  };
}

function readPreview(value: ApiAnswer): SkillUploadPreview {
  return {
    token: text(value.token),
    name: text(value.name),
    description: text(value.description),
    instructions: text(value.instructions),
    files: Array.isArray(value.files)
      ? value.files.filter((f): f is string => typeof f === 'string')
      : [],
  };
}

const newDraft: SkillDraft = { mode: 'new', name: '', description: '', instructions: '' };

export function SkillsSettings({
  machine = null,
  onCreateSkill,
}: {
  machine?: Machine | null;
  onCreateSkill?: (description: string) => void;
}) {
  const { t } = useTranslation();
  const machineId = machine?.id ?? null;
  const machineName = machine ? (machine.name ?? machine.id) : '';
  const { data, cachedAt, loading, error, refresh } = useScopedData(
    `skills:${machineId ?? 'local'}`,
    async () => (await fetchSkills(undefined, machineId)).map(readSkill),
  );
  const [draft, setDraft] = useState<SkillDraft | null>(null);
  const [preview, setPreview] = useState<SkillUploadPreview | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState<string | null>(null);
  const [errorText, setErrorText] = useState('');
  const [notice, setNotice] = useState<SkillNotice | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  // The "Add skill" menu takes the focus on its first item, moves with the
  // arrow keys and gives the focus back to its button on Escape.
  const addButton = useRef<HTMLButtonElement>(null);
  const addMenu = useRef<HTMLDivElement>(null);
  useMenuEscape(menuOpen, () => setMenuOpen(false), addButton, addMenu);

  // Runs one write at a time and checks its reply with the request layer's
  // rule: a failure status, a refusal (`ok` false), a body that is not JSON
  // and a lost connection all fail with their one text, so a lost write never
  // looks like a success. A click while one runs does nothing.
  const writer = useWrite();
  const write = async (run: () => Promise<ApiAnswer>): Promise<ApiAnswer | null> => {
    const reply = await writer.run(run, t('skills.error_generic'));
    setNotice(null);
    return reply;
  };
  useEffect(() => setErrorText(writer.error ?? ''), [writer.error]);

  const saveDraft = async () => {
    if (!draft) return;
    const name = draft.name.trim();
    const description = draft.description.trim();
    const reply = await write(() =>
      draft.mode === 'new'
        ? createSkill({ name, description, instructions: draft.instructions }, machineId)
        : updateSkill(draft.name, { description, instructions: draft.instructions }, machineId),
    );
    if (!reply) return;
    setDraft(null);
    if (draft.mode === 'new') setNotice({ name, text: t('skills.confirmation'), tone: 'ok' });
    refresh();
  };

  const onFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const input = event.target;
    const file = input.files?.[0];
    if (!file) return;
    let data: string | null = null;
    try {
      data = await fileToBase64(file);
    } catch {
      setErrorText(t('skills.error_generic'));
    }
    // Reset, so that choosing the same file again uploads it again.
    input.value = '';
    if (data === null) return;
    const payload = data;
    const reply = await write(() => uploadSkill(payload, file.name, machineId));
    if (reply) setPreview(readPreview(reply));
  };

  const install = async () => {
    if (!preview || !preview.token) return;
    const shown = preview;
    const reply = await write(() =>
      confirmSkillUpload(shown.token, 'global', undefined, machineId),
    );
    if (!reply) return;
    setPreview(null);
    setNotice({
      name: shown.name || t('skills.fallback_name'),
      text: t('skills.confirmation'),
      tone: 'ok',
    });
    refresh();
  };

  const pressDelete = async (name: string) => {
    if (confirmDelete !== name) {
      setConfirmDelete(name);
      return;
    }
    setConfirmDelete(null);
    const reply = await write(() => deleteSkill(name, null, machineId));
    if (!reply) return;
    setNotice({ name, text: t('skills.delete_note'), tone: 'warn' });
    refresh();
  };

  const setEnabled = async (name: string, enabled: boolean) => {
    const reply = await write(() => updateSkill(name, { enabled }, machineId));
    if (!reply) return;
    setNotice(
      enabled
        ? { name, text: t('skills.confirmation'), tone: 'ok' }
        : { name, text: t('skills.off_note'), tone: 'warn' },
    );
    refresh();
  };

  const skills = data ?? [];
  // A skill is edited and deleted through its name in the address, so a new
  // one must have a name an address can carry, that is not too long and that
  // reads as what it is.
  const problem = draft !== null && draft.mode === 'new' ? nameProblem(draft.name.trim()) : null;
  const unusableName = problem !== null && problem !== 'empty';
  const canSave =
    draft !== null && draft.name.trim() !== '' && draft.instructions.trim() !== '' && !unusableName;

  return (
    <div className="skills-settings settings-tab-stack">
      <header className="skills-header">
        <div className="skills-header-text">
          <h2 className="text-title">{t('settings.tab.skills')}</h2>
          <p className="skills-hint">
            {machine
              ? t('settingsx.skills.machine_subtitle', { name: machineName })
              : t('skills.subtitle')}
          </p>
        </div>
        <button
          ref={addButton}
          type="button"
          className="skills-primary"
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((open) => !open)}
        >
          <Icon name="plus" size={14} />
          <span>{t('skills.add_skill')}</span>
        </button>
      </header>
      {menuOpen && (
        <>
          <div
            className="skills-menu-layer"
            data-testid="skills-menu-layer"
            onClick={() => setMenuOpen(false)}
          />
          <div
            className="skills-menu"
            role="menu"
            aria-label={t('skills.add_skill')}
            ref={addMenu}
            onKeyDown={moveInMenu}
          >
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenuOpen(false);
                setDraft({ ...newDraft });
              }}
            >
              <span className="skills-menu-title">{t('skills.door_write')}</span>
              <span className="skills-menu-sub">{t('skills.door_write_sub')}</span>
            </button>
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setMenuOpen(false);
                fileInput.current?.click();
              }}
            >
              <span className="skills-menu-title">{t('skills.door_import')}</span>
              <span className="skills-menu-sub">{t('skills.door_import_sub')}</span>
            </button>
            <button
              type="button"
              role="menuitem"
              disabled={!onCreateSkill}
              onClick={() => {
                setMenuOpen(false);
                onCreateSkill?.('');
              }}
            >
              <span className="skills-menu-title">{t('skills.door_ai')}</span>
              <span className="skills-menu-sub">{t('skills.door_ai_sub')}</span>
            </button>
          </div>
        </>
      )}
      <input
        ref={fileInput}
        type="file"
        accept=".zip,.md"
        hidden
        aria-label={t('skills.upload_aria')}
        data-testid="skills-upload-input"
        onChange={(event) => void onFile(event)}
      />
      {errorText && (
        <p className="skills-error" role="alert">
          {errorText}
        </p>
      )}
      {notice && (
        <div className={`skills-notice skills-notice-${notice.tone}`} role="status">
          <span>
            <b>{notice.name}</b> {notice.text}
          </span>
          <button
            type="button"
            className="skills-icon-button"
            aria-label={t('common.dismiss')}
            onClick={() => setNotice(null)}
          >
            ✕
          </button>
        </div>
      )}
      {preview && (
        <section className="settings-tab-card skills-card" data-testid="skills-preview">
          <h3 className="skills-title">{t('skills.review_title')}</h3>
          <p className="skills-hint">{t('skills.review_sub')}</p>
          <p className="skills-preview-name">
            <span className="skills-medium">{preview.name}</span>
            {' — '}
            {preview.description || t('skills.no_description')}
          </p>
          <pre className="skills-instructions-preview">{preview.instructions}</pre>
          {preview.files.length > 0 && (
            <p className="skills-hint">
              {t('skills.bundled_files', { files: preview.files.join(', ') })}
            </p>
          )}
          <div className="skills-buttons">
            <button
              type="button"
              className="skills-primary"
              disabled={writer.busy}
              onClick={() => void install()}
            >
              {t('skills.install_skill')}
            </button>
            <button type="button" className="skills-button" onClick={() => setPreview(null)}>
              {t('folder_gate.cancel')}
            </button>
          </div>
        </section>
      )}
      {draft && (
        <section className="settings-tab-card skills-card" data-testid="skills-editor">
          <h3 className="skills-title">
            {draft.mode === 'new'
              ? t('skills.editor_new')
              : t('skills.editor_edit', { name: draft.name })}
          </h3>
          <label className="skills-field">
            <span>{t('skills.name_label')}</span>
            <input
              className="skills-input"
              value={draft.name}
              placeholder={t('skills.name_placeholder')}
              readOnly={draft.mode === 'edit'}
              onChange={(event) => setDraft({ ...draft, name: event.target.value })}
              aria-invalid={unusableName || undefined}
            />
          </label>
          {unusableName && (
            <span className="skills-name-error" role="alert">
              {problem === 'long'
                ? t('names.too_long', { max: nameMaxLength })
                : problem === 'hidden'
                  ? t('names.hidden')
                  : t('names.unusable')}
            </span>
          )}
          <label className="skills-field">
            <span>{t('skills.desc_label')}</span>
            <input
              className="skills-input"
              value={draft.description}
              placeholder={t('skills.desc_placeholder')}
              onChange={(event) => setDraft({ ...draft, description: event.target.value })}
            />
          </label>
          <label className="skills-field">
            <span>{t('skills.instructions_label')}</span>
            <textarea
              className="skills-input skills-instructions"
              value={draft.instructions}
              placeholder={t('skills.instructions_placeholder')}
              onChange={(event) => setDraft({ ...draft, instructions: event.target.value })}
            />
          </label>
          <div className="skills-buttons">
            <button
              type="button"
              className="skills-primary"
              disabled={!canSave || writer.busy}
              onClick={() => void saveDraft()}
            >
              {t('skills.save_skill')}
            </button>
            <button type="button" className="skills-button" onClick={() => setDraft(null)}>
              {t('folder_gate.cancel')}
            </button>
          </div>
        </section>
      )}
      {loading && cachedAt !== null && <ScopedCachedNote at={cachedAt} />}
      {data !== null && !loading && error !== null && <ScopedRefreshFailed />}
      <section className="settings-tab-card skills-card skills-list-card" data-testid="skills-list">
        {data === null && loading ? (
          <ScopedLoading
            what={
              machine
                ? t('settingsx.skills.loading_what_on', { name: machineName })
                : t('settingsx.skills.loading_what')
            }
          />
        ) : data === null && error ? (
          machine ? (
            <ScopedUnreachable machineName={machineName} />
          ) : (
            <ScopedLoadFailed />
          )
        ) : skills.length === 0 ? (
          !draft && (
            <p className="skills-empty">
              <TaggedText i18nKey="skills.empty" components={{ b: <b /> }} />
            </p>
          )
        ) : (
          // Only the skills near what the page shows are drawn, so a library
          // of thousands of skills opens at once.
          <VirtualRows
            className="skills-rows"
            role="list"
            count={skills.length}
            estimateSize={64}
            rowKey={(index) => skills[index].name}
            renderRow={(index) => {
              const skill = skills[index];
              return (
                <div role="listitem" className="skills-row" data-testid={`skill-row-${skill.name}`}>
                  <div className="skills-row-main">
                    <div className="skills-row-head">
                      <span className={skill.enabled ? 'skills-name' : 'skills-name skills-off'}>
                        {skill.name}
                      </span>
                      {skill.source !== 'local' && (
                        <span className="skills-badge">{skill.source}</span>
                      )}
                      {skill.files !== 0 &&
                        (machine ? (
                          <span
                            className="skills-chip"
                            title={t('settingsx.skills.files_live_on', { name: machineName })}
                          >
                            <Icon name="folder" size={12} />
                            {t('skills.file_count', { count: skill.files })}
                          </span>
                        ) : (
                          <button
                            type="button"
                            className="skills-chip"
                            title={t('skills.show_folder')}
                            disabled={writer.isBusy(`reveal:${skill.name}`)}
                            aria-busy={writer.isBusy(`reveal:${skill.name}`)}
                            onClick={() =>
                              // A folder that could not be shown says so on
                              // the page, like a refused save.
                              void writer.run(
                                () => revealSkill(skill.name),
                                t('skills.error_generic'),
                                { key: `reveal:${skill.name}` },
                              )
                            }
                          >
                            <Icon name="folder" size={12} />
                            {t('skills.file_count', { count: skill.files })}
                          </button>
                        ))}
                    </div>
                    {skill.description && (
                      <p className="skills-hint" dir="auto">
                        {skill.description}
                      </p>
                    )}
                  </div>
                  <div className="skills-row-actions">
                    <button
                      type="button"
                      className="skills-icon-button"
                      title={t('skills.edit_tip')}
                      aria-label={t('skills.edit_tip')}
                      onClick={() =>
                        setDraft({
                          mode: 'edit',
                          name: skill.name,
                          description: skill.description,
                          instructions: skill.instructions,
                        })
                      }
                    >
                      <Icon name="pencil" size={14} />
                    </button>
                    <button
                      type="button"
                      className="skills-icon-button skills-delete"
                      aria-label={t('skills.delete_aria', { name: skill.name })}
                      onClick={() => void pressDelete(skill.name)}
                      onBlur={() => setConfirmDelete((name) => (name === skill.name ? null : name))}
                    >
                      {confirmDelete === skill.name ? (
                        t('skills.confirm_delete')
                      ) : (
                        <Icon name="trash" size={14} />
                      )}
                    </button>
                    <label className="skills-switch">
                      <input
                        type="checkbox"
                        role="switch"
                        checked={skill.enabled}
                        aria-label={t('skills.enabled_aria', { name: skill.name })}
                        onChange={(event) => void setEnabled(skill.name, event.target.checked)}
                      />
                      <span>{t('skills.on')}</span>
                    </label>
                  </div>
                </div>
              );
            }}
          />
        )}
      </section>
    </div>
  );
}

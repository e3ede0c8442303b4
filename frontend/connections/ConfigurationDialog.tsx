// The dialog that adds or edits one GitHub configuration: the repositories
// and the event (fixed once saved), who may trigger it, and where the work
// goes, a new session on a chosen machine with its fernwick, models,
// directory, approvals, skills and instructions, or an existing session.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import {
  createConfiguration,
  editConfiguration,
  fetchMachinePersonas,
  fetchMachineSettings,
  fetchSettings,
  fetchSkills,
  accepted,
  resultWords,
  shownError,
} from '../shell/api';
import { modelShortName } from '../shell/agents';
import { SessionPicker } from './SessionPicker';
import {
  approvalModes,
  configurationNamePattern,
  githubEventLabel,
  githubEvents,
  normalName,
  readLoginInput,
  readRepositoryInput,
  reconcileModels,
  textsOf,
  type Configuration,
  type ConfigurationTarget,
  type Holder,
} from './githubModel';
import { listOf } from './model';
import { useMountedRef } from '../shell/useMountedRef';
import { Dialog } from '../shell/layers/Dialog';

export interface ConfigurationDialogProps {
  mode: 'add' | 'edit';
  cfg?: Configuration;
  holders: readonly Holder[];
  installationId: string;
  owner?: string | null;
  onClose: () => void;
  onSaved: () => void;
}

interface Fernwick {
  id: string;
  name: string;
  models: string[];
  tools: string[];
  isDefault: boolean;
}

interface MachineOffer {
  machine: string;
  fernwicks: Fernwick[];
  models: string[];
  // The machine's settings could not be read: `models` holds the list last
  // read of it (or none), not what the machine offers now.
  modelsUnread: boolean;
  skills: string[];
  // Likewise for its fernwicks and its skills: the lists last read of it.
  fernwicksUnread: boolean;
  skillsUnread: boolean;
}

function readFernwicks(list: unknown): Fernwick[] {
  return listOf<Record<string, unknown>>(list)
    .filter((p) => p && typeof p.id === 'string' && p.enabled === true)
    .map((p) => ({
      id: p.id as string,
      name: typeof p.name === 'string' && p.name ? p.name : (p.id as string),
      models: textsOf(p.models),
      tools: textsOf(p.tools),
      isDefault: p.default === true,
    }));
}

// The fernwick that answers when none is picked: the one the machine marks
// as its default, else the Work fernwick, which every machine has.
function defaultFernwick(list: readonly Fernwick[]): Fernwick | undefined {
  return list.find((f) => f.isDefault) ?? list.find((f) => f.id === 'trelvin');
}

// Settings list models as ids, or as records that carry one.
function readModelIds(settings: unknown): string[] {
  const models = (settings as { models?: unknown } | null)?.models;
  return listOf<unknown>(models)
    .map((m) =>
      typeof m === 'string'
        ? m
        : typeof (m as { id?: unknown })?.id === 'string'
          ? (m as { id: string }).id
          : '',
    )
    .filter(Boolean);
}

function readSkillNames(list: unknown): string[] {
  return listOf<Record<string, unknown>>(list)
    .filter((s) => s && typeof s.name === 'string' && s.enabled !== false)
    .map((s) => s.name as string);
}

// Loads what the chosen machine offers; an answer for a machine that is no
// longer chosen is dropped. A failed read of its fernwicks, settings or
// skills keeps the list last read of that machine and is marked, so the
// dialog says the list could not be read (rather than that the machine offers
// none) and leaves what was chosen as it is.
function useMachineOffer(machine: string, holder: Holder | undefined): MachineOffer | null {
  const [offer, setOffer] = useState<MachineOffer | null>(null);
  const last = useRef({
    fernwicks: new Map<string, Fernwick[]>(),
    models: new Map<string, string[]>(),
    skills: new Map<string, string[]>(),
  });
  const guiId = holder?.guiId || null;
  useEffect(() => {
    let cancelled = false;
    const unread = () => null;
    Promise.all([
      fetchMachinePersonas(guiId)
        .then((answer) => readFernwicks(answer.personas))
        .catch(unread),
      (guiId ? fetchMachineSettings(guiId) : fetchSettings())
        .then((answer) => readModelIds(accepted(answer)))
        .catch(unread),
      fetchSkills(null, guiId).then(readSkillNames).catch(unread),
    ]).then(([fernwicks, models, skills]) => {
      if (cancelled) return;
      const kept = <T,>(lists: Map<string, T[]>, read: T[] | null): T[] => {
        if (read) lists.set(machine, read);
        return read ?? lists.get(machine) ?? [];
      };
      setOffer({
        machine,
        fernwicks: kept(last.current.fernwicks, fernwicks),
        models: kept(last.current.models, models),
        skills: kept(last.current.skills, skills),
        fernwicksUnread: fernwicks === null,
        modelsUnread: models === null,
        skillsUnread: skills === null,
      });
    });
    return () => {
      cancelled = true;
    };
  }, [machine, guiId]);
  return offer && offer.machine === machine ? offer : null;
}

function ChipInput({
  label,
  placeholder,
  onAdd,
}: {
  label: string;
  placeholder: string;
  onAdd: (text: string) => boolean;
}) {
  const [text, setText] = useState('');
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter' && event.key !== ',') return;
    event.preventDefault();
    if (onAdd(text)) setText('');
  };
  return (
    <input
      className="conn-input ghc-chip-input"
      aria-label={label}
      placeholder={placeholder}
      value={text}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={onKeyDown}
    />
  );
}

function RemovableChip({ text, onRemove }: { text: string; onRemove: () => void }) {
  const { t } = useTranslation();
  return (
    <span className="conn-chip ghc-chip">
      {text}
      <button
        type="button"
        className="conn-x"
        title={t('common.remove')}
        aria-label={`${t('common.remove')} ${text}`}
        onClick={onRemove}
      >
        ×
      </button>
    </span>
  );
}

// Says that a list of the machine could not be read: with nothing read of
// it before, that it could not be loaded; else that what shows may be old.
function UnreadNote({ list, lastRead }: { list: string; lastRead: boolean }) {
  const { t } = useTranslation();
  return (
    <div className="conn-hint" role="alert" data-testid={`machine-${list}-unread`}>
      {lastRead ? t('outcome.refresh_failed') : t('outcome.load_failed')}
    </div>
  );
}

function Field({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <>
      <div className="ghc-form-label">{label}</div>
      <div className="ghc-form-value">{children}</div>
    </>
  );
}

export function ConfigurationDialog({
  mode,
  cfg,
  holders,
  installationId,
  owner,
  onClose,
  onSaved,
}: ConfigurationDialogProps) {
  const { t } = useTranslation();
  const editing = mode === 'edit' && cfg !== undefined;
  const start: ConfigurationTarget = (editing && cfg?.target) || {};
  const [repos, setRepos] = useState<string[]>(editing ? textsOf(cfg?.repos) : []);
  const [event, setEvent] = useState<string>((editing && cfg?.event) || 'mention');
  const [name, setName] = useState((editing && cfg?.name) || '');
  const [who, setWho] = useState<string[]>(editing ? textsOf(cfg?.who) : []);
  const [kind, setKind] = useState<'new' | 'existing'>(
    start.kind === 'existing' ? 'existing' : 'new',
  );
  const [machine, setMachine] = useState(start.machine_id || holders[0]?.id || 'desktop');
  const [fernwick, setFernwick] = useState(start.persona ?? '');
  const [models, setModels] = useState<string[]>(textsOf(start.models));
  const [baseDir, setBaseDir] = useState(start.base_dir ?? '');
  const [approval, setApproval] = useState(start.approval_mode || 'auto-approve');
  const [unattended, setUnattended] = useState(
    typeof start.unattended === 'boolean' ? start.unattended : true,
  );
  const [skills, setSkills] = useState<string[]>(textsOf(start.skills));
  const [instructions, setInstructions] = useState(start.instructions ?? '');
  const [advanced, setAdvanced] = useState(false);
  const [board, setBoard] = useState(start.board ?? '');
  const [memory, setMemory] = useState(start.memory ?? '');
  const [sessionId, setSessionId] = useState(start.session_id ?? '');
  const [sessionTitle, setSessionTitle] = useState(start.title ?? '');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const live = useMountedRef();

  const holder = holders.find((h) => h.id === machine);
  const offer = useMachineOffer(machine, holder);
  const chosenFernwick = offer?.fernwicks.find((f) => f.id === fernwick);
  // What will run the sessions: the picked fernwick, or the machine's
  // default when none is picked. Approvals turned off for one that has a
  // shell need a second, explicit yes.
  const runningFernwick = fernwick ? chosenFernwick : defaultFernwick(offer?.fernwicks ?? []);
  const bypassWithShell =
    kind === 'new' &&
    approval === 'bypass-approvals' &&
    runningFernwick?.tools.includes('shell') === true;
  const [bypassConfirmed, setBypassConfirmed] = useState(false);
  const [askBypass, setAskBypass] = useState(false);
  useEffect(() => {
    setBypassConfirmed(false);
    setAskBypass(false);
  }, [bypassWithShell, runningFernwick?.id, machine]);
  // The form as the user filled it; the backdrop closes the dialog only
  // while nothing was changed, so a stray click never discards a long form.
  const formKey = JSON.stringify([
    repos,
    event,
    name,
    who,
    kind,
    machine,
    fernwick,
    baseDir,
    approval,
    unattended,
    skills,
    instructions,
    board,
    memory,
    sessionId,
  ]);
  const initialForm = useRef(formKey);
  const untouched = formKey === initialForm.current;
  const offered = useMemo(
    () =>
      chosenFernwick && chosenFernwick.models.length > 0
        ? chosenFernwick.models
        : (offer?.models ?? []),
    [chosenFernwick, offer],
  );
  const offeredKey = offered.join('\n');
  // Unread, the machine's skills are the ones last read of it, and the chosen
  // ones stay shown so they can still be taken off.
  const offeredSkills = useMemo(() => {
    const read = offer?.skills ?? [];
    if (!offer?.skillsUnread) return read;
    return [...read, ...skills.filter((skill) => !read.includes(skill))];
  }, [offer, skills]);
  // Once the machine's offer is in, and whenever the offered list changes,
  // the chosen models follow it.
  useEffect(() => {
    // Unread, the machine's models (or its fernwicks' models) say nothing of
    // what it offers: the chosen models stay as they are.
    if (!offer || offer.modelsUnread || offer.fernwicksUnread) return;
    setModels((current) => {
      const next = reconcileModels(current, offered, offer.models);
      return next.join('\n') === current.join('\n') ? current : next;
    });
    // The offered list is compared by its content, not its identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- keyed on offeredKey
  }, [offer, offeredKey]);

  const eventEntry = githubEvents.find((e) => e.value === event);
  const modeEntry = approvalModes.find((m) => m.value === approval);
  const machineName = holder?.name || t('connconfig.this_machine');

  const addRepo = (text: string) => {
    const repo = readRepositoryInput(text);
    if (repo === '') return false;
    if (repo === null) {
      setError(t('connconfig.err_repo_format'));
      return false;
    }
    setError('');
    setRepos((list) => (list.includes(repo) ? list : [...list, repo]));
    return true;
  };
  const addLogin = (text: string) => {
    const login = readLoginInput(text);
    if (login) setWho((list) => (list.includes(login) ? list : [...list, login]));
    return true;
  };
  const toggleModel = (model: string) =>
    setModels((list) =>
      list.includes(model) ? list.filter((m) => m !== model) : [...list, model],
    );
  const toggleSkill = (skill: string) =>
    setSkills((list) =>
      list.includes(skill) ? list.filter((s) => s !== skill) : [...list, skill],
    );

  const buildTarget = (): ConfigurationTarget =>
    kind === 'existing'
      ? { kind: 'existing', machine_id: machine, session_id: sessionId, title: sessionTitle }
      : {
          kind: 'new',
          machine_id: machine,
          persona: fernwick,
          models,
          base_dir: baseDir.trim(),
          skills,
          instructions: instructions.trim(),
          board: board.trim(),
          memory: memory.trim(),
          approval_mode: approval,
          unattended,
        };

  const failureText = (answer: { error?: string; held_by?: unknown }) => {
    const held = (answer.held_by ?? null) as {
      source?: unknown;
      key?: unknown;
      configuration?: { key?: unknown };
    } | null;
    switch (answer.error) {
      case 'name_taken':
        return t('connconfig.err_name_taken', { name: normalName(name) });
      case 'subscribed':
        return t('connconfig.err_subscribed', {
          repo:
            typeof held?.source === 'string'
              ? held.source.replace(/^github:/, '')
              : t('connconfig.that_repository'),
        });
      case 'held': {
        const key = held?.key ?? held?.configuration?.key;
        return t('connconfig.err_held', {
          key: typeof key === 'string' && key ? key : t('connconfig.that_repository_and_event'),
        });
      }
      default:
        // A refusal without words of the server's shows the dialog's own.
        return resultWords(answer) ?? t('outcome.write_failed');
    }
  };

  const save = (confirmed = bypassConfirmed) => {
    if (saving) return;
    if (!editing && repos.length === 0) {
      setError(t('connconfig.err_pick_repo'));
      return;
    }
    if (event === 'named_mention' && !configurationNamePattern.test(normalName(name))) {
      setError(t('connconfig.err_name_format'));
      return;
    }
    if (kind === 'existing' && !sessionId) {
      setError(t('connconfig.err_pick_session'));
      return;
    }
    if (bypassWithShell && !confirmed) {
      setError('');
      setAskBypass(true);
      return;
    }
    setSaving(true);
    setError('');
    const target = buildTarget();
    const request =
      editing && cfg
        ? editConfiguration(cfg.config_id, { who, target })
        : createConfiguration({
            installation_id: installationId,
            repos,
            event,
            name: normalName(name),
            who,
            target,
          });
    request
      .then((answer) => {
        if (!live.current) return;
        setSaving(false);
        if (answer.ok) onSaved();
        else setError(failureText(answer));
      })
      .catch((problem: unknown) => {
        if (!live.current) return;
        setSaving(false);
        // The platform's own words for a dropped request ("Failed to fetch")
        // are not shown; the server's are, when it gave some.
        setError(shownError(problem, t('outcome.write_failed')));
      });
  };

  const title = editing ? t('connconfig.edit_title') : t('connconfig.add_title');
  return (
    <Dialog className="conn-modal-layer" label={title}>
      <div
        className="conn-backdrop"
        data-testid="ghc-backdrop"
        onClick={() => {
          if (untouched) onClose();
        }}
      />
      <div className="conn-modal ghc-dialog">
        <div className="conn-modal-head">
          <h2>{title}</h2>
        </div>
        <div className="conn-hint">
          {editing
            ? t('connconfig.edit_blurb', {
                repos: repos.join(', '),
                event: githubEventLabel(event, t),
              })
            : t('connconfig.add_blurb')}
        </div>
        <div className="ghc-form">
          {!editing && (
            <>
              <Field label={t('connconfig.label_repositories')}>
                <div className="conn-chips">
                  {repos.map((repo) => (
                    <RemovableChip
                      key={repo}
                      text={
                        repo.includes('/') ? repo : t('connconfig.all_repos_in', { owner: repo })
                      }
                      onRemove={() => setRepos((list) => list.filter((r) => r !== repo))}
                    />
                  ))}
                  <ChipInput
                    label={t('connconfig.label_repositories')}
                    placeholder={t('connconfig.repo_placeholder')}
                    onAdd={addRepo}
                  />
                  {owner && !repos.includes(owner) && (
                    <button
                      type="button"
                      className="conn-pill conn-pill-outline"
                      onClick={() => setRepos((list) => [...list, owner])}
                    >
                      {t('connconfig.all_repos_in', { owner })}
                    </button>
                  )}
                </div>
              </Field>
              <Field label={t('connconfig.label_event')}>
                <select
                  aria-label={t('connconfig.label_event')}
                  value={event}
                  onChange={(e) => setEvent(e.target.value)}
                >
                  {githubEvents.map((e) => (
                    <option key={e.value} value={e.value}>
                      {t(e.label)}
                    </option>
                  ))}
                </select>
                {eventEntry?.hint && <div className="conn-hint">{t(eventEntry.hint)}</div>}
              </Field>
              {event === 'named_mention' && (
                <Field label={t('connconfig.label_name')}>
                  <input
                    className="conn-input conn-mono"
                    aria-label={t('connconfig.label_name')}
                    placeholder={t('connconfig.name_placeholder')}
                    value={name}
                    onChange={(e) => setName(e.target.value)}
                  />
                  <div className="conn-hint">
                    {t('connconfig.name_hint', {
                      name: name.trim() || t('connconfig.name_fallback'),
                    })}
                  </div>
                </Field>
              )}
            </>
          )}
          <Field label={t('connconfig.label_who')}>
            <div className="conn-chips">
              <span className="conn-chip ghc-chip">{t('connconfig.you')}</span>
              {who.map((login) => (
                <RemovableChip
                  key={login}
                  text={login}
                  onRemove={() => setWho((list) => list.filter((l) => l !== login))}
                />
              ))}
              <ChipInput
                label={t('connconfig.label_who')}
                placeholder={t('connconfig.who_placeholder')}
                onAdd={addLogin}
              />
            </div>
            <div className="conn-hint">{t('connconfig.who_hint')}</div>
          </Field>
          <Field label={t('connconfig.label_send_to')}>
            <label className="conn-choice">
              <input
                type="radio"
                name="ghc-kind"
                checked={kind === 'new'}
                onChange={() => setKind('new')}
              />
              <span>
                {t('connconfig.new_session')}
                <span className="conn-hint">
                  {t(
                    event === 'mention' || event === 'named_mention'
                      ? 'connconfig.one_per_thread'
                      : 'connconfig.one_per_pr_or_issue',
                  )}
                </span>
              </span>
            </label>
            <label className="conn-choice">
              <input
                type="radio"
                name="ghc-kind"
                checked={kind === 'existing'}
                onChange={() => setKind('existing')}
              />
              <span>{t('connconfig.existing_session')}</span>
            </label>
          </Field>
          <Field label={t('connconfig.label_machine')}>
            <select
              aria-label={t('connconfig.label_machine')}
              value={machine}
              onChange={(e) => setMachine(e.target.value)}
            >
              {holders.map((h) => (
                <option key={h.id} value={h.id}>
                  {h.glyph} {h.name}
                </option>
              ))}
            </select>
          </Field>
          {kind === 'new' ? (
            <>
              <Field label={t('connconfig.label_fernwick')}>
                <select
                  aria-label={t('connconfig.label_fernwick')}
                  value={fernwick}
                  onChange={(e) => setFernwick(e.target.value)}
                >
                  <option value="">{t('connconfig.default_fernwick')}</option>
                  {(offer?.fernwicks ?? []).map((f) => (
                    <option key={f.id} value={f.id}>
                      {f.name}
                    </option>
                  ))}
                  {/* Unread, the chosen fernwick stays offered by its id. */}
                  {offer?.fernwicksUnread && fernwick && !chosenFernwick && (
                    <option value={fernwick}>{fernwick}</option>
                  )}
                </select>
                {offer?.fernwicksUnread && (
                  <UnreadNote list="fernwicks" lastRead={offer.fernwicks.length > 0} />
                )}
              </Field>
              <Field label={t('connconfig.label_models')}>
                {offer?.modelsUnread && (
                  <UnreadNote list="models" lastRead={offer.models.length > 0} />
                )}
                {offered.length === 0 ? (
                  !offer?.modelsUnread && (
                    <div className="conn-hint">{t('connconfig.no_models')}</div>
                  )
                ) : (
                  <div className="conn-chips">
                    {offered.map((model) => {
                      const position = models.indexOf(model);
                      // A machine whose models could not be read at all is
                      // not said to lack any.
                      const here =
                        (offer?.models.includes(model) ?? false) ||
                        (offer?.modelsUnread === true && offer.models.length === 0);
                      return (
                        <button
                          type="button"
                          key={model}
                          className={`ghc-model${position >= 0 ? ' ghc-model-on' : ''}${here ? '' : ' ghc-model-away'}`}
                          aria-pressed={position >= 0}
                          title={
                            here
                              ? model
                              : t('connconfig.model_unavailable', { model, machine: machineName })
                          }
                          onClick={() => toggleModel(model)}
                        >
                          {position >= 0 && <span className="ghc-model-n">{position + 1}</span>}
                          {modelShortName(model)}
                          {!here && ` · ${t('connconfig.not_here')}`}
                        </button>
                      );
                    })}
                  </div>
                )}
                <div className="conn-hint">{t('connconfig.models_hint')}</div>
              </Field>
              <Field label={t('connconfig.label_base_dir')}>
                <input
                  className="conn-input"
                  aria-label={t('connconfig.label_base_dir')}
                  placeholder={t('connconfig.base_dir_placeholder', {
                    machine: holder?.name || t('connconfig.the_machine'),
                  })}
                  value={baseDir}
                  onChange={(e) => setBaseDir(e.target.value)}
                />
                <div className="conn-hint">{t('connconfig.session_directory_hint')}</div>
              </Field>
              <Field label={t('connconfig.label_approvals')}>
                <select
                  aria-label={t('connconfig.label_approvals')}
                  value={approval}
                  onChange={(e) => setApproval(e.target.value)}
                >
                  {approvalModes.map((m) => (
                    <option key={m.value} value={m.value}>
                      {t(m.label)}
                    </option>
                  ))}
                </select>
                <div className="conn-hint">
                  {modeEntry && t(modeEntry.hint)}
                  {bypassWithShell && (
                    <span className="ghc-warn" data-testid="ghc-shell-warning">
                      {' '}
                      {t('connconfig.shell_warning')}
                    </span>
                  )}
                </div>
                <label className="conn-choice">
                  <input
                    type="checkbox"
                    checked={unattended}
                    onChange={(e) => setUnattended(e.target.checked)}
                  />
                  <span>
                    {t('connconfig.approvals_to_inbox')}
                    <span className="conn-hint">{t('connconfig.approvals_to_inbox_hint')}</span>
                  </span>
                </label>
              </Field>
              <Field label={t('connconfig.label_skills')}>
                {offer?.skillsUnread && (
                  <UnreadNote list="skills" lastRead={offer.skills.length > 0} />
                )}
                {offeredSkills.length === 0 ? (
                  !offer?.skillsUnread && (
                    <div className="conn-hint">{t('connconfig.no_skills')}</div>
                  )
                ) : (
                  <div className="conn-chips">
                    {offeredSkills.map((skill) => (
                      <button
                        type="button"
                        key={skill}
                        className={`ghc-model${skills.includes(skill) ? ' ghc-model-on' : ''}`}
                        aria-pressed={skills.includes(skill)}
                        onClick={() => toggleSkill(skill)}
                      >
                        {skill}
                      </button>
                    ))}
                  </div>
                )}
              </Field>
              <Field label={t('connconfig.label_instructions')}>
                <textarea
                  className="conn-input"
                  aria-label={t('connconfig.label_instructions')}
                  placeholder={t('connconfig.instructions_placeholder')}
                  value={instructions}
                  onChange={(e) => setInstructions(e.target.value)}
                />
              </Field>
              <div className="ghc-form-wide">
                <button
                  type="button"
                  className="conn-link"
                  aria-expanded={advanced}
                  onClick={() => setAdvanced(!advanced)}
                >
                  {advanced ? '▾' : '▸'} {t('connconfig.advanced')}{' '}
                  <span className="conn-faint">{t('connconfig.advanced_hint')}</span>
                </button>
              </div>
              {advanced && (
                <>
                  <Field label={t('connconfig.label_board')}>
                    <input
                      className="conn-input"
                      aria-label={t('connconfig.label_board')}
                      placeholder={t('connconfig.board_placeholder')}
                      value={board}
                      onChange={(e) => setBoard(e.target.value)}
                    />
                  </Field>
                  <Field label={t('connconfig.label_memory')}>
                    <input
                      className="conn-input"
                      aria-label={t('connconfig.label_memory')}
                      placeholder={t('connconfig.memory_placeholder')}
                      value={memory}
                      onChange={(e) => setMemory(e.target.value)}
                    />
                  </Field>
                </>
              )}
            </>
          ) : (
            <Field label={t('connconfig.label_session')}>
              <SessionPicker
                holders={holders}
                machineId={machine}
                value={sessionId}
                onPick={(session, holderId) => {
                  setSessionId(session.session_id);
                  setSessionTitle(session.title ?? '');
                  setMachine(holderId);
                }}
              />
            </Field>
          )}
        </div>
        {error && (
          <div className="conn-warn" role="alert">
            {error}
          </div>
        )}
        {askBypass && bypassWithShell && !bypassConfirmed && (
          <div
            className="conn-warning"
            role="alertdialog"
            aria-label={t('connconfig.bypass_confirm_title')}
          >
            <div>
              <div className="conn-row-title">{t('connconfig.bypass_confirm_title')}</div>
              <div className="conn-hint">
                {t('connconfig.bypass_confirm_body', {
                  fernwick: runningFernwick?.name ?? t('connconfig.default_fernwick_lower'),
                  machine: machineName,
                })}
              </div>
              <div className="conn-actions">
                <button
                  type="button"
                  className="conn-pill conn-pill-outline"
                  onClick={() => setAskBypass(false)}
                >
                  {t('connconfig.bypass_confirm_back')}
                </button>
                <button
                  type="button"
                  className="conn-pill conn-pill-danger"
                  onClick={() => {
                    setBypassConfirmed(true);
                    setAskBypass(false);
                    save(true);
                  }}
                >
                  {t('connconfig.bypass_confirm_yes')}
                </button>
              </div>
            </div>
          </div>
        )}
        <div className="conn-actions">
          <button type="button" className="conn-pill conn-pill-outline" onClick={onClose}>
            {t('connconfig.cancel')}
          </button>
          <button
            type="button"
            className="conn-pill conn-pill-accent"
            disabled={saving}
            onClick={() => save()}
          >
            {editing ? t('connconfig.save') : t('connconfig.add')}
          </button>
        </div>
      </div>
    </Dialog>
  );
}

// The fernwicks tab of the settings: the installed fernwicks of a machine by
// group with their switches, the install panel and the review of what an
// install added.
import { useCallback, useEffect, useRef, useState, type ChangeEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  fetchMachinePersonas,
  fetchSessions,
  installPersona,
  listSessionsOnMachine,
  updatePersona,
  type Machine,
} from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { Icon, PageHeading } from '../shell/icons';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { VirtualRows } from '../shell/VirtualRows';
import {
  groupPersonas,
  openSessionCount,
  riskSummary,
  type InstallConsent,
  type Persona,
  type PersonaInstallSource,
  type SessionLike,
} from './personaModel';
import {
  ScopedCachedNote,
  ScopedLoadFailed,
  ScopedLoading,
  ScopedRefreshFailed,
  ScopedUnreachable,
  useScopedData,
} from './scopedData';
import './personas.css';
import { fileToBase64 } from '../shell/files';

// Raised by the application shortly after it opened this tab from the
// new-session picker's import action.
export const focusImportEvent = 'zel-focus-import';

export interface PersonasProps {
  machine: Machine | null;
  onOpenPersona?: (personaId: string) => void;
}

function machineName(machine: Machine | null): string {
  return machine ? String(machine.name ?? machine.id) : '';
}

export function PersonasSection({ machine, onOpenPersona }: PersonasProps) {
  const { t } = useTranslation();
  return (
    <div className="personas-section">
      <PageHeading
        title={t('settings.tab.personas')}
        subtitle={
          machine
            ? t('settingsx.personas.machine_sub', { name: machineName(machine) })
            : t('settings.personas_intro')
        }
      />
      <p className="personas-desc">{t('settings.personas_desc')}</p>
      <PersonasSettings machine={machine} onOpenPersona={onOpenPersona} />
    </div>
  );
}

type InstallMode = 'github' | 'local' | 'zip';

type ListData = { personas: Persona[]; internal: boolean };

// One group's card of personas. A library of thousands draws only the rows
// near what the page shows.
function PersonaRows({
  personas,
  row,
}: {
  personas: readonly Persona[];
  row: (persona: Persona) => ReactNode;
}) {
  return (
    <VirtualRows
      className="personas-card"
      role="list"
      count={personas.length}
      estimateSize={60}
      rowKey={(index) => personas[index].id}
      renderRow={(index) => row(personas[index])}
    />
  );
}

export function PersonasSettings({ machine, onOpenPersona }: PersonasProps) {
  const { t } = useTranslation();
  const machineId = machine?.id ?? null;
  const scoped = useScopedData<ListData>(
    `personas:${machineId ?? 'local'}`,
    useCallback(
      () => fetchMachinePersonas(machineId) as unknown as Promise<ListData>,
      // The settings shell mounts this view anew for another machine.
      [machineId],
    ),
  );
  const [personas, setPersonas] = useState<Persona[]>([]);
  const [internal, setInternal] = useState(false);
  const [sessions, setSessions] = useState<SessionLike[]>([]);
  const [mode, setMode] = useState<InstallMode>('github');
  const [gitUrl, setGitUrl] = useState('');
  const [installing, setInstalling] = useState(false);
  const [message, setMessage] = useState('');
  const [consent, setConsent] = useState<InstallConsent[]>([]);
  const [installOpen, setInstallOpen] = useState(false);
  const [unshippedOpen, setUnshippedOpen] = useState(false);
  const [warnFor, setWarnFor] = useState<string | null>(null);
  const installRef = useRef<HTMLDivElement>(null);
  const zipRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (!scoped.data) return;
    setPersonas(Array.isArray(scoped.data.personas) ? scoped.data.personas : []);
    setInternal(scoped.data.internal === true);
  }, [scoped.data]);

  const loadSessions = useCallback(() => {
    const load = machineId ? listSessionsOnMachine(machineId) : fetchSessions();
    load.then(
      (list) => setSessions(list as SessionLike[]),
      () => {
        // The counts keep their last values; a disable then goes without the warning.
      },
    );
  }, [machineId]);
  useEffect(loadSessions, [loadSessions]);

  useEffect(() => {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const onFocus = () => {
      setInstallOpen(true);
      timer = setTimeout(() =>
        installRef.current?.scrollIntoView?.({ behavior: 'smooth', block: 'center' }),
      );
    };
    window.addEventListener(focusImportEvent, onFocus);
    return () => {
      window.removeEventListener(focusImportEvent, onFocus);
      if (timer) clearTimeout(timer);
    };
  }, []);

  // One change at a time; a refused or dropped one is said on its row (and
  // on its consent card), and the list is read again to show the server's.
  const write = useWrite();
  const [writeRow, setWriteRow] = useState<string | null>(null);
  const update = async (id: string, fields: Record<string, unknown>) => {
    if (write.busy) return;
    setWriteRow(id);
    const answer = await write.run(
      () => updatePersona(id, fields, machineId),
      t('outcome.write_failed'),
    );
    if (answer && Array.isArray(answer.personas)) setPersonas(answer.personas as Persona[]);
    else scoped.refresh();
    if (fields.enabled === false) loadSessions();
  };

  const switchPersona = (p: Persona, on: boolean) => {
    if (on) {
      setWarnFor(null);
      void update(p.id, { enabled: true });
    } else if (openSessionCount(sessions, p.id) > 0) {
      setWarnFor(p.id);
    } else {
      void update(p.id, { enabled: false });
    }
  };

  const install = async (source: PersonaInstallSource | (() => Promise<PersonaInstallSource>)) => {
    setInstalling(true);
    setMessage('');
    setConsent([]);
    try {
      const body = typeof source === 'function' ? await source() : source;
      const answer = await installPersona(body, machineId);
      if (answer.ok === true) {
        const added = Array.isArray(answer.consent) ? (answer.consent as InstallConsent[]) : [];
        setConsent(added);
        if (Array.isArray(answer.personas)) setPersonas(answer.personas as Persona[]);
        setMessage(t('personas.installed', { count: added.length }));
        setGitUrl('');
      } else {
        setMessage(
          typeof answer.error === 'string' && answer.error
            ? answer.error
            : t('personas.install_failed'),
        );
      }
    } catch {
      setMessage(t('personas.install_failed'));
    } finally {
      setInstalling(false);
    }
  };

  const installGit = () => {
    const url = gitUrl.trim();
    if (!url || installing) return;
    void install({ git_url: url });
  };

  const installFolder = async () => {
    const dir = await pickFolder();
    if (dir) void install({ dir });
  };

  const installZip = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    // Emptied so that choosing the same bundle again is a new choice.
    event.target.value = '';
    if (!file) return;
    void install(async () => ({ zip_b64: await fileToBase64(file), filename: file.name }));
  };

  const row = (p: Persona) => {
    const enabled = p.enabled === true;
    const name = p.name || p.id;
    const count = openSessionCount(sessions, p.id);
    return (
      <div role="listitem" className="persona-row" data-persona={p.id}>
        <div className="persona-row-main">
          <div className="persona-row-text">
            <div className="persona-row-name" dir="auto">
              {name}
            </div>
            {p.tagline && (
              <div className="persona-row-tagline" dir="auto">
                {p.tagline}
              </div>
            )}
          </div>
          {p.default === true ? (
            <span className="persona-tag" title={t('personas.default_for_new')}>
              {t('personas.default_tag')}
            </span>
          ) : (
            <div className="persona-row-actions">
              <ToggleSwitch
                checked={enabled}
                disabled={write.busy}
                title={enabled ? t('personas.disable_fernwick') : t('personas.enable_fernwick')}
                onChange={(next) => switchPersona(p, next)}
              />
              {onOpenPersona && (
                <button
                  type="button"
                  className="ocean-icon-button"
                  title={t('personas.configure_title', { name })}
                  aria-label={t('personas.configure_title', { name })}
                  onClick={() => onOpenPersona(p.id)}
                >
                  <Icon name="sliders" size={16} />
                </button>
              )}
            </div>
          )}
        </div>
        {writeRow === p.id && <WriteError write={write} />}
        {warnFor === p.id && (
          <div className="persona-warning" role="alert">
            <span>{t('personas.disable_warning', { count })}</span>
            <button
              type="button"
              className="btn btn-small persona-danger"
              onClick={() => {
                setWarnFor(null);
                void update(p.id, { enabled: false });
              }}
            >
              {t('personas.disable')}
            </button>
            <button
              type="button"
              className="btn btn-small btn-quiet"
              onClick={() => setWarnFor(null)}
            >
              {t('personas.keep_enabled')}
            </button>
          </div>
        )}
      </div>
    );
  };

  const groups = groupPersonas(personas);
  const groupBlocks: Array<[string, Persona[]]> = [
    ['personas.group_general', groups.general],
    ['personas.group_engineering', groups.engineering],
    ['personas.group_security', groups.security],
  ];
  const hasData = scoped.data !== null;

  return (
    <div className="personas-settings">
      {hasData && scoped.loading && scoped.cachedAt !== null && (
        <ScopedCachedNote at={scoped.cachedAt} />
      )}
      {hasData && !scoped.loading && scoped.error !== null && <ScopedRefreshFailed />}
      {!hasData && scoped.loading && (
        <ScopedLoading
          what={
            machine
              ? t('settingsx.personas.loading_what_on', { name: machineName(machine) })
              : t('settingsx.personas.loading_what')
          }
        />
      )}
      {!hasData &&
        !scoped.loading &&
        scoped.error !== null &&
        (machine ? <ScopedUnreachable machineName={machineName(machine)} /> : <ScopedLoadFailed />)}

      {groupBlocks.map(
        ([label, list]) =>
          list.length > 0 && (
            <section key={label} className="personas-group">
              <h3 className="personas-group-title">{t(label)}</h3>
              <PersonaRows personas={list} row={row} />
            </section>
          ),
      )}

      {groups.unshipped.length > 0 && (
        <section className="personas-group">
          <button
            type="button"
            className="personas-disclosure"
            aria-expanded={unshippedOpen}
            onClick={() => setUnshippedOpen((open) => !open)}
          >
            <Icon name={unshippedOpen ? 'chevronDown' : 'chevronRight'} size={14} />
            <span>{t('personas.unshipped_row', { count: groups.unshipped.length })}</span>
            <span className="personas-disclosure-side">
              {internal ? t('personas.internal_build') : t('personas.not_in_release')}
            </span>
          </button>
          {unshippedOpen && <PersonaRows personas={groups.unshipped} row={row} />}
        </section>
      )}

      <section className="personas-group" ref={installRef}>
        <button
          type="button"
          className="personas-disclosure"
          aria-expanded={installOpen}
          onClick={() => setInstallOpen((open) => !open)}
        >
          <Icon name={installOpen ? 'chevronDown' : 'chevronRight'} size={14} />
          <span>{t('personas.install_fernwick')}</span>
          <span className="personas-disclosure-side">
            {machine
              ? t('settingsx.personas.install_sources_machine')
              : t('personas.install_sources')}
          </span>
        </button>
        {installOpen && (
          <div className="personas-card personas-install" data-testid="persona-install">
            <div className="personas-modes" role="radiogroup">
              {(['github', 'local', 'zip'] as const)
                .filter((m) => m !== 'local' || !machine)
                .map((m) => (
                  <label key={m} className="personas-mode">
                    <input
                      type="radio"
                      name="persona-install-mode"
                      checked={mode === m}
                      onChange={() => setMode(m)}
                    />
                    {t(`personas.mode_${m}`)}
                  </label>
                ))}
            </div>
            {mode === 'github' && (
              <div className="personas-install-row">
                <input
                  type="text"
                  className="personas-input"
                  value={gitUrl}
                  placeholder={t('personas.placeholder_github')}
                  aria-label={t('personas.mode_github')}
                  onChange={(e) => setGitUrl(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') {
                      e.preventDefault();
                      installGit();
                    }
                  }}
                />
                <button
                  type="button"
                  className="btn btn-small btn-primary"
                  disabled={installing || gitUrl.trim() === ''}
                  onClick={installGit}
                >
                  {installing ? t('personas.installing') : t('personas.install')}
                </button>
              </div>
            )}
            {mode === 'local' && (
              <div className="personas-install-row">
                <button
                  type="button"
                  className="btn btn-small"
                  disabled={installing}
                  onClick={() => void installFolder()}
                >
                  {installing ? t('personas.installing') : t('personas.choose_folder')}
                </button>
                <span className="personas-note">{t('personas.dir_picker_note')}</span>
              </div>
            )}
            {mode === 'zip' && (
              <div className="personas-install-row">
                <button
                  type="button"
                  className="btn btn-small"
                  disabled={installing}
                  onClick={() => zipRef.current?.click()}
                >
                  {installing ? t('personas.installing') : t('personas.choose_zip')}
                </button>
                <input
                  ref={zipRef}
                  type="file"
                  accept=".zip"
                  hidden
                  data-testid="persona-zip-input"
                  onChange={installZip}
                />
              </div>
            )}
            <p className="personas-trust-note">
              <span aria-hidden="true">⚠</span> {t('personas.install_trust_note')}
            </p>
          </div>
        )}
        {message && (
          <p className="personas-message" role="status">
            {message}
          </p>
        )}
        {consent.length > 0 && (
          <div className="personas-consent-review">
            <div className="personas-shield" role="note">
              <Icon name="shield" size={16} />
              <span>{t('personas.install_shield_warning')}</span>
            </div>
            {consent.map((c) => (
              <PersonaConsent
                key={c.id}
                c={c}
                enabled={personas.find((p) => p.id === c.id)?.enabled === true}
                error={writeRow === c.id ? write.error : null}
                onEnable={() => update(c.id, { enabled: true, surfaced: true })}
              />
            ))}
          </div>
        )}
      </section>
    </div>
  );
}

export function PersonaConsent({
  c,
  enabled,
  error = null,
  onEnable,
}: {
  c: InstallConsent;
  enabled: boolean;
  // Why the last enable failed, when it did.
  error?: string | null;
  onEnable: () => Promise<void>;
}) {
  const { t } = useTranslation();
  const [showTools, setShowTools] = useState(false);
  const [enabling, setEnabling] = useState(false);
  const tools = Array.isArray(c.tools) ? c.tools : [];
  const connectors = c.connectors;
  const mcp = Array.isArray(c.mcp) ? c.mcp : [];
  const recommends = Array.isArray(c.recommends) ? c.recommends : [];

  let replaces = '';
  if (c.replaces) {
    replaces = t('personas.consent_replaces', { name: c.name });
    if (c.replaces.version) replaces += ` v${c.replaces.version}`;
    if (c.replaces.installed_at)
      replaces += ` ${t('personas.consent_installed_at', { date: c.replaces.installed_at })}`;
    replaces += '. ';
    replaces += c.replaces.capabilities_grew
      ? t('personas.consent_caps_grew')
      : t('personas.consent_caps_same');
  }

  const capabilities = [t('personas.consent_can', { summary: riskSummary(c.risk, t) })];
  if (connectors === 'all') capabilities.push(t('personas.consent_all_connectors'));
  else if (Array.isArray(connectors) && connectors.length > 0)
    capabilities.push(t('personas.consent_use_connectors', { list: connectors.join(', ') }));
  if (c.messaging === true) capabilities.push(t('personas.consent_send_messages'));
  if (mcp.length > 0) capabilities.push(t('personas.consent_use_mcp', { list: mcp.join(', ') }));

  const enable = async () => {
    setEnabling(true);
    try {
      await onEnable();
    } finally {
      setEnabling(false);
    }
  };

  return (
    <div className="persona-consent" data-consent={c.id}>
      <div className="persona-consent-title">
        <b>{c.name}</b>
        {c.version && <span className="persona-consent-version"> v{c.version}</span>}
      </div>
      {c.description && <p className="persona-consent-desc">{c.description}</p>}
      {replaces && <p className="persona-consent-replaces">{replaces}</p>}
      <p className="persona-consent-can">
        {capabilities.join(' ')}{' '}
        <button type="button" className="link-button" onClick={() => setShowTools((s) => !s)}>
          {showTools
            ? t('personas.consent_hide_tools')
            : t('personas.consent_exact_tools', { n: tools.length })}
        </button>
      </p>
      {showTools && (
        <p className="persona-consent-tools">{tools.length > 0 ? tools.join(' · ') : '—'}</p>
      )}
      {recommends.map((r) => (
        <p key={`${r.kind}:${r.ref}`} className="persona-consent-rec">
          {r.ref}{' '}
          {r.tier === 'core'
            ? t('personas.consent_recommended_tag')
            : t('personas.consent_optional_tag')}{' '}
          — {r.reason ?? ''}
        </p>
      ))}
      <div className="persona-consent-foot">
        {enabled ? (
          <span className="persona-consent-enabled">{t('personas.consent_enabled_note')}</span>
        ) : (
          <button
            type="button"
            className="btn btn-small btn-primary"
            disabled={enabling}
            onClick={() => void enable()}
          >
            {enabling ? t('personas.enabling') : t('personas.enable_fernwick')}
          </button>
        )}
        <WriteError write={{ error }} />
        {c.recommended_mode && (
          <span className="persona-consent-mode">
            {t('personas.consent_recommended_mode', { mode: c.recommended_mode })}
          </span>
        )}
      </div>
    </div>
  );
}

// The sandbox page of the settings: whether agents' commands run in a
// sandbox and of which type, the sites, files and tool folders a sandbox
// sees, and the dialogs that set a type up.
import { usePoll } from '../shell/usePoll';
import { useWrite } from '../shell/useWrite';
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import i18next from 'i18next';
import {
  accepted,
  shownError,
  answerFailure,
  cancelSandboxSetup,
  fetchSandboxReadiness,
  fetchSandboxSettings,
  fetchSandboxSetup,
  removeWindowsSandbox,
  saveSandboxSettings,
  setupWindowsSandbox,
  startSandboxSetup,
  type ApiAnswer,
  type Machine,
} from '../shell/api';
import { currentLanguage } from '../shell/i18n';
import { PageHeading } from '../shell/icons';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import { CredentialEditor, FilesCard, LoginPicker, ToolsCard } from './SandboxFiles';
import { SandboxSitesEditor } from './SandboxSitesEditor';
import {
  SandboxSetupPanel,
  WindowsRemovalDialog,
  WindowsSetupDialog,
  type WindowsStep,
} from './SandboxSetupDialogs';
import {
  credentialDoes,
  credentialTitle,
  credentialsForSave,
  effectiveType,
  listWithMore,
  listedTypes,
  siteLabel,
  toolchainsForSave,
  typeRow,
  windowsReady,
  type SandboxConfig,
  type SandboxCredential,
  type SandboxReadiness,
  type SandboxSetupJob,
  type SandboxToolchain,
  uniqueName,
} from './sandboxModel';
import './sandboxSettings.css';
import { useMountedRef } from '../shell/useMountedRef';
import { copyText } from '../shell/files';
import { textOf as text } from '../shell/api/read';

export interface SandboxSettingsProps {
  machine: Machine | null;
  onProviderChanged?: (rebuiltSessions: string[]) => void;
}

const asConfig = (answer: ApiAnswer) => answer as unknown as SandboxConfig;
const list = <T,>(value: T[] | undefined): T[] => (Array.isArray(value) ? value : []);

function setUpDate(value: string | undefined): string | null {
  if (!value) return null;
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return null;
  return date.toLocaleDateString(currentLanguage(), {
    day: 'numeric',
    month: 'short',
    year: 'numeric',
  });
}

function notificationPermission(): string | null {
  return typeof Notification === 'undefined' ? null : Notification.permission;
}

export function SandboxSettings({ machine, onProviderChanged }: SandboxSettingsProps) {
  const { t } = useTranslation();
  const machineId = machine?.id ?? null;
  const [config, setConfig] = useState<SandboxConfig | null>(null);
  const [error, setError] = useState('');
  const [switchOpened, setSwitchOpened] = useState(false);
  const [filesOpen, setFilesOpen] = useState(false);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [sitesOpen, setSitesOpen] = useState(false);
  const [toolFormOpen, setToolFormOpen] = useState(false);
  const [openshellOpen, setOpenshellOpen] = useState(false);
  const [removalOpen, setRemovalOpen] = useState(false);
  const [removing, setRemoving] = useState(false);
  const [editing, setEditing] = useState<{ name: string } | 'new' | null>(null);
  const [windowsStep, setWindowsStep] = useState<WindowsStep | null>(null);
  const [windowsResult, setWindowsResult] = useState<{ checked?: string; error?: string } | null>(
    null,
  );
  const [readiness, setReadiness] = useState<SandboxReadiness | null>(null);
  const [job, setJob] = useState<SandboxSetupJob | null>(null);
  const [copied, setCopied] = useState('');
  const notified = useRef(false);

  // Answers that come back after the page was left are dropped.
  const alive = useMountedRef();

  const [loadFailed, setLoadFailed] = useState(false);
  const load = useCallback(async () => {
    try {
      const answer = accepted(await fetchSandboxSettings(machineId));
      if (!alive.current) return;
      setConfig(asConfig(answer));
      setLoadFailed(false);
    } catch {
      // A failed load leaves what is shown; a page with nothing shown yet
      // says that it could not be read.
      if (alive.current) setLoadFailed(true);
    }
  }, [machineId, alive]);

  useEffect(() => {
    setConfig(null);
    setLoadFailed(false);
    void load();
  }, [load]);

  // One save at a time: the lists are sent whole, built from the settings
  // shown, so a second change sent before the first is answered would undo
  // it. The switches and buttons that save wait meanwhile.
  const savingRef = useRef(false);
  const [saving, setSaving] = useState(false);
  const save = async (fields: Partial<SandboxConfig>): Promise<boolean> => {
    if (savingRef.current) return false;
    savingRef.current = true;
    setSaving(true);
    try {
      return await saveNow(fields);
    } finally {
      savingRef.current = false;
      if (alive.current) setSaving(false);
    }
  };
  const saveNow = async (fields: Partial<SandboxConfig>): Promise<boolean> => {
    let answer: ApiAnswer;
    try {
      answer = await saveSandboxSettings(fields as Record<string, unknown>, machineId);
    } catch (reason) {
      // A dropped connection or a body that is not JSON is a failure too,
      // and is said so.
      if (alive.current) setError(shownError(reason, t('outcome.write_failed')));
      return false;
    }
    if (!alive.current) return false;
    if (answer.ok === true) {
      setError('');
      setConfig(asConfig(answer));
      if ('provider' in fields)
        onProviderChanged?.(
          Array.isArray(answer.rebuilt_sessions) ? (answer.rebuilt_sessions as string[]) : [],
        );
      return true;
    }
    setError(answerFailure(answer, t('outcome.write_failed')) || t('outcome.write_failed'));
    return false;
  };

  // The readiness last read, by machine, and whether the latest read of it
  // failed: a failed read keeps the checks last read (or none) and says so,
  // rather than showing every check as still waiting.
  const lastReadiness = useRef<{ machine: string | null; value: SandboxReadiness } | null>(null);
  const [readinessFailed, setReadinessFailed] = useState(false);
  const refreshReadiness = useCallback(async () => {
    // While the checks are read again, the page says it is checking.
    setReadiness(null);
    setReadinessFailed(false);
    const machine = machineId ?? null;
    try {
      const answer = accepted(
        await fetchSandboxReadiness(machineId),
      ) as unknown as SandboxReadiness;
      if (!alive.current) return;
      const value: SandboxReadiness = {
        platform: text(answer.platform),
        supported: answer.supported === true,
        steps: list(answer.steps),
        all_ok: answer.all_ok === true,
      };
      lastReadiness.current = { machine, value };
      setReadiness(value);
      setReadinessFailed(false);
    } catch {
      if (!alive.current) return;
      const last = lastReadiness.current;
      setReadiness(last && last.machine === machine ? last.value : null);
      setReadinessFailed(true);
    }
  }, [machineId, alive]);

  // The readiness is checked each time the OpenShell dialog opens.
  useEffect(() => {
    if (openshellOpen) void refreshReadiness();
    // Only the opening (and a change of machine) asks again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [openshellOpen, machineId]);

  // A setup job started earlier, by another window or before the page was
  // left, is picked up once the configuration is known.
  const platform = config?.platform;
  const loaded = config !== null;
  useEffect(() => {
    if (!loaded || platform === 'win32') return;
    let current = true;
    fetchSandboxSetup(machineId).then(
      (answer) => {
        const found = answer as SandboxSetupJob;
        if (current && alive.current && found.status !== 'idle' && typeof found.status === 'string')
          setJob(found);
      },
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [loaded, platform, machineId, alive]);

  // While the job runs it is polled every second; when it ends, the
  // readiness and the configuration are read again, and a finished setup
  // is announced once.
  const jobStatus = job?.status;
  // One read of the job at a time, a second after the last one answered.
  usePoll(
    async (current) => {
      let answer: unknown;
      try {
        // A refused read says nothing of the job: the last one read stays
        // shown (still running) and the next turn asks again.
        answer = accepted(await fetchSandboxSetup(machineId));
      } catch {
        return;
      }
      if (!current() || !alive.current) return;
      const next = answer as SandboxSetupJob;
      setJob(next);
      if (next.status === 'running') return;
      void refreshReadiness();
      void load();
      if (next.status === 'done' && !notified.current) {
        notified.current = true;
        if (notificationPermission() === 'granted') {
          try {
            new Notification(t('settingsx.sandbox.notify_title'), {
              body: t('settingsx.sandbox.notify_body'),
            });
          } catch {
            // A notification that cannot be shown is not worth an error.
          }
        }
      }
    },
    1000,
    jobStatus === 'running',
    { restartKey: machineId, immediate: false },
  );

  const setupWrite = useWrite();
  const startSetup = async () => {
    notified.current = false;
    if (notificationPermission() === 'default') {
      try {
        void Notification.requestPermission().catch(() => undefined);
      } catch {
        // Some engines have no promise form; a refusal changes nothing here.
      }
    }
    // A refused or dropped start keeps the last known job and is told in
    // the set-up dialog; the refusal is never taken for the job itself.
    const answer = await setupWrite.run(
      () => startSandboxSetup(machineId),
      t('outcome.write_failed'),
    );
    if (answer && alive.current) setJob(answer as SandboxSetupJob);
  };
  const cancelSetup = async () => {
    const answer = await setupWrite.run(
      () => cancelSandboxSetup(machineId),
      t('outcome.write_failed'),
    );
    if (answer && alive.current) setJob(answer as SandboxSetupJob);
  };
  const checkAgain = () => {
    setJob(null);
    void refreshReadiness();
  };
  const copy = (value: string) => {
    void copyText(value).then((copied) => {
      if (!copied || !alive.current) return;
      setCopied(value);
      setTimeout(() => {
        if (alive.current) setCopied((now) => (now === value ? '' : now));
      }, 1500);
    });
  };

  const runWindowsSetup = async () => {
    setWindowsStep('working');
    let answer: ApiAnswer | null = null;
    try {
      answer = await setupWindowsSandbox(machineId);
    } catch {
      answer = null;
    }
    if (!alive.current) return;
    if (answer && answer.ok === true) {
      setConfig(asConfig(answer));
      setSwitchOpened(false);
      setWindowsResult({ checked: text(answer.checked) });
      setWindowsStep('done');
      return;
    }
    if (answer && typeof answer.platform === 'string') setConfig(asConfig(answer));
    setWindowsResult({ error: (answer && text(answer.error)) || 'setup did not finish' });
    setWindowsStep('failed');
  };

  const runRemoval = async () => {
    setRemoving(true);
    let answer: ApiAnswer | null = null;
    try {
      answer = await removeWindowsSandbox(machineId);
    } catch {
      answer = null;
    }
    if (!alive.current) return;
    setRemoving(false);
    if (answer && answer.ok === true) {
      setConfig(asConfig(answer));
      setSwitchOpened(false);
    } else {
      setError((answer && text(answer.error)) || 'could not remove the setup');
    }
    setRemovalOpen(false);
  };

  if (!config)
    return loadFailed ? (
      <div className="sbx-page" data-testid="sandbox-unread">
        <p className="write-error" role="alert">
          {t('outcome.settings_unread')}
        </p>
        <button type="button" className="sbx-button" onClick={() => void load()}>
          {t('outcome.retry')}
        </button>
      </div>
    ) : (
      <p className="sbx-note" role="status" data-testid="sandbox-loading">
        {t('outcome.settings_loading')}
      </p>
    );

  const exists = (key: string) => i18next.exists(key);
  const titleOf = credentialTitle(t, exists);
  const doesOf = credentialDoes(t, exists);
  const type = effectiveType(config);
  const on = type !== 'direct';
  const switchOn = on || switchOpened;
  const credentials = list(config.credentials);
  const presets = list(config.credential_presets);
  const toolchains = config.toolchains;
  const profiles = list(config.network_profiles).map((p) => p?.name);
  const hosts = list(config.network_hosts);
  const running = job?.status === 'running';
  const showTools =
    on && config.platform !== 'linux' && type !== 'openshell' && Array.isArray(toolchains);

  const saveCredentials = (next: SandboxCredential[]) =>
    save({ credentials: credentialsForSave(next) });
  const saveToolchains = (next: SandboxToolchain[]) =>
    save({ toolchains: toolchainsForSave(next) });
  const editedEntry =
    editing && editing !== 'new'
      ? (credentials.find((c) => c.name === editing.name) ?? null)
      : null;

  return (
    <div className="sbx-page" data-testid="sandbox-settings">
      <PageHeading
        title={t('settingsx.sandbox.title')}
        subtitle={
          machine
            ? t('settingsx.sandbox.sub_machine', { name: machine.name ?? machine.id })
            : t('settingsx.sandbox.sub')
        }
      />
      {/* A dialog that writes shows the failure itself, where the user acted. */}
      {error && !sitesOpen && !editing && (
        <p className="sbx-danger" role="alert">
          {error}
        </p>
      )}

      <section className="sbx-card sbx-switch-card">
        <div className="sbx-switch-line">
          <div>
            <div className="sbx-title">{t('settingsx.sandbox.switch_title')}</div>
            <div className="sbx-desc">{t('settingsx.sandbox.switch_desc')}</div>
            <div className="sbx-note">{t('settingsx.sandbox.applies_note')}</div>
          </div>
          <ToggleSwitch
            checked={switchOn}
            title={t('settingsx.sandbox.switch_title')}
            disabled={saving}
            onChange={(next) => {
              if (next) {
                setSwitchOpened(true);
                return;
              }
              setSwitchOpened(false);
              if (on) void save({ provider: 'direct' });
            }}
          />
        </div>
        {typeof config.refused === 'string' && (
          <p className="sbx-danger">{t('settingsx.sandbox.refused', { why: config.refused })}</p>
        )}
        {switchOn && (
          <div className="sbx-types">
            <div className="sbx-label" id="sbx-type-label">
              {t('settingsx.sandbox.type')}
            </div>
            <div role="radiogroup" aria-labelledby="sbx-type-label">
              {listedTypes(config).map((provider) => {
                const row = typeRow(config, provider);
                const name = provider.name;
                const known = name === 'seatbelt' || name === 'windows' || name === 'openshell';
                const label = known ? t(`settingsx.sandbox.provider_${name}`) : name;
                let desc = '';
                if (name === 'seatbelt' || name === 'windows')
                  desc = t(`settingsx.sandbox.provider_${name}_desc`);
                else if (name === 'openshell')
                  desc =
                    config.platform === 'darwin'
                      ? t('settingsx.sandbox.provider_openshell_desc_mac')
                      : t('settingsx.sandbox.provider_openshell_desc');
                const setUpOn = name === 'windows' && windowsReady(config);
                return (
                  <div
                    key={name}
                    className={`sbx-type${row.disabled ? ' faded' : ''}`}
                    data-type={name}
                  >
                    <label className="sbx-type-main">
                      <input
                        type="radio"
                        name="sbx-type"
                        checked={row.selected}
                        disabled={row.disabled}
                        onChange={() => void save({ provider: name })}
                      />
                      <span>
                        <span className="sbx-title">{label}</span>
                        {desc && <span className="sbx-desc block">{desc}</span>}
                      </span>
                    </label>
                    {row.reason && (
                      <div className="sbx-warn">
                        {'adminCommand' in row.reason
                          ? t('settingsx.sandbox.needs_admin_why', {
                              command: row.reason.adminCommand,
                            })
                          : row.reason.why}
                      </div>
                    )}
                    {name === 'openshell' &&
                      row.selected &&
                      provider.state === 'needs_download' && (
                        <div className="sbx-note">{t('settingsx.sandbox.needs_download_hint')}</div>
                      )}
                    {setUpOn && (
                      <div className="sbx-note">
                        {(() => {
                          const date = setUpDate(config.windows_setup?.set_up_at);
                          return date
                            ? t('settingsx.sandbox.set_up_on', { date })
                            : t('settingsx.sandbox.set_up_done');
                        })()}
                        {' · '}
                        <button
                          type="button"
                          className="sbx-link"
                          onClick={() => setRemovalOpen(true)}
                        >
                          {t('settingsx.sandbox.remove_setup')}
                        </button>
                      </div>
                    )}
                    {row.setupOffered && (
                      <button
                        type="button"
                        className="sbx-button sbx-type-setup"
                        onClick={() => {
                          if (name === 'windows') {
                            setWindowsResult(null);
                            setWindowsStep('ask');
                          } else setOpenshellOpen(true);
                        }}
                      >
                        {name === 'openshell' && running
                          ? t('settingsx.sandbox.setup_running')
                          : t('settingsx.sandbox.set_up')}
                      </button>
                    )}
                  </div>
                );
              })}
            </div>
          </div>
        )}
      </section>

      {on && (
        <>
          <section className="sbx-card">
            <div className="sbx-label" id="sbx-network-label">
              {t('settingsx.sandbox.network')}
            </div>
            <div role="radiogroup" aria-labelledby="sbx-network-label">
              {profiles.includes('allowlist') && (
                <div className="sbx-type" data-profile="allowlist">
                  <label className="sbx-type-main">
                    <input
                      type="radio"
                      name="sbx-network"
                      checked={config.network_profile === 'allowlist'}
                      onChange={() => void save({ network_profile: 'allowlist' })}
                    />
                    <span>
                      <span className="sbx-title">{t('settingsx.sandbox.profile_allowlist')}</span>
                      <span className="sbx-desc block">
                        {hosts.length > 0
                          ? t('settingsx.sandbox.sites_sum', {
                              list: listWithMore(t, hosts.map(siteLabel), 3),
                            })
                          : t('settingsx.sandbox.sites_none')}{' '}
                      </span>
                    </span>
                  </label>
                  <button type="button" className="sbx-link" onClick={() => setSitesOpen(true)}>
                    {t('settingsx.sandbox.choose_sites')}
                  </button>
                </div>
              )}
              {profiles.includes('open') && (
                <div className="sbx-type" data-profile="open">
                  <label className="sbx-type-main">
                    <input
                      type="radio"
                      name="sbx-network"
                      checked={config.network_profile === 'open'}
                      onChange={() => void save({ network_profile: 'open' })}
                    />
                    <span>
                      <span className="sbx-title sbx-warn-ink">
                        {t('settingsx.sandbox.profile_open')}
                      </span>
                      <span className="sbx-desc block">
                        {t('settingsx.sandbox.profile_open_desc')}
                      </span>
                    </span>
                  </label>
                </div>
              )}
            </div>
          </section>

          <FilesCard
            t={t}
            open={filesOpen}
            onToggle={() => setFilesOpen(!filesOpen)}
            entries={credentials}
            platform={text(config.platform)}
            profile={text(config.network_profile)}
            titleOf={titleOf}
            doesOf={doesOf}
            menuOpen={menuOpen}
            setMenuOpen={setMenuOpen}
            busy={saving}
            onSetEnabled={(name, enabled) =>
              void saveCredentials(
                credentials.map((c) => (c.name === name ? { ...c, enabled } : c)),
              )
            }
            onEdit={(name) => setEditing({ name })}
            onRemove={(name) => void saveCredentials(credentials.filter((c) => c.name !== name))}
            onAddCli={() => setPickerOpen(true)}
            onAddFile={() => setEditing('new')}
          />

          {showTools && (
            <ToolsCard
              t={t}
              open={toolsOpen}
              onToggle={() => setToolsOpen(!toolsOpen)}
              entries={list(toolchains)}
              formOpen={toolFormOpen}
              setFormOpen={setToolFormOpen}
              busy={saving}
              onSetEnabled={(name, enabled) =>
                void saveToolchains(
                  list(toolchains).map((c) => (c.name === name ? { ...c, enabled } : c)),
                )
              }
              onRemove={(name) =>
                void saveToolchains(list(toolchains).filter((c) => c.name !== name))
              }
              onAdd={(entry) => {
                const taken = list(toolchains).map((c) => c.name);
                return saveToolchains([
                  ...list(toolchains),
                  { ...entry, name: uniqueName(entry.name, taken) },
                ]);
              }}
            />
          )}

          <p className="sbx-note">
            {t('settingsx.sandbox.saved_in', { path: text(config.config_path) })}
          </p>
        </>
      )}

      {sitesOpen && (
        <SandboxSitesEditor
          t={t}
          ticked={hosts}
          catalogue={list(config.network_sites)}
          error={error}
          onCancel={() => setSitesOpen(false)}
          onSave={async (next) => {
            if ((await save({ network_hosts: next })) && alive.current) setSitesOpen(false);
          }}
        />
      )}
      {pickerOpen && (
        <LoginPicker
          t={t}
          presets={presets}
          platform={text(config.platform)}
          titleOf={titleOf}
          doesOf={doesOf}
          onAdd={(name) =>
            void save({
              credentials: [
                ...credentialsForSave(credentials),
                { name, enabled: true } as SandboxCredential,
              ],
            })
          }
          onFile={() => {
            setPickerOpen(false);
            setEditing('new');
          }}
          onDone={() => {
            setPickerOpen(false);
            setFilesOpen(true);
          }}
        />
      )}
      {editing && (
        <CredentialEditor
          t={t}
          entry={editedEntry}
          titleOf={titleOf}
          doesOf={doesOf}
          error={error}
          onCancel={() => {
            setError('');
            setEditing(null);
          }}
          onSave={async (entry) => {
            const wasEditing = editedEntry !== null;
            // The editor stays open with what was typed until the server
            // took the entry: a refused path is not lost.
            const ok = await saveCredentials(
              wasEditing
                ? credentials.map((c) => (c.name === entry.name ? entry : c))
                : [
                    ...credentials,
                    {
                      ...entry,
                      name: uniqueName(
                        entry.name,
                        credentials.map((c) => c.name),
                      ),
                    },
                  ],
            );
            if (!ok || !alive.current) return;
            setEditing(null);
            setFilesOpen(true);
          }}
        />
      )}
      {openshellOpen && (
        <SandboxSetupPanel
          t={t}
          platform={text(config.platform)}
          readiness={readiness}
          readinessFailed={readinessFailed}
          job={job}
          ready={
            type === 'openshell' &&
            list(config.providers).some((p) => p.name === 'openshell' && p.usable === true)
          }
          onStart={() => void startSetup()}
          onCancel={() => void cancelSetup()}
          setupWrite={setupWrite}
          onCheck={checkAgain}
          onClose={() => setOpenshellOpen(false)}
          copy={copy}
          copied={copied}
        />
      )}
      {windowsStep && (
        <WindowsSetupDialog
          t={t}
          step={windowsStep}
          result={windowsResult}
          onNotNow={() => {
            setWindowsStep(null);
            setSwitchOpened(false);
          }}
          onSetUp={() => void runWindowsSetup()}
          onDone={() => setWindowsStep(null)}
          onClose={() => {
            setWindowsStep(null);
            setSwitchOpened(false);
          }}
          onTryAgain={() => setWindowsStep('ask')}
        />
      )}
      {removalOpen && (
        <WindowsRemovalDialog
          t={t}
          working={removing}
          onCancel={() => setRemovalOpen(false)}
          onRemove={() => void runRemoval()}
        />
      )}
    </div>
  );
}

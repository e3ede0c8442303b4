import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  accepted,
  fetchCloudConnections,
  readCloudMachines,
  fetchConnectors,
  fetchMachines,
  isCloudMode,
  machinesChangedEvent,
  type Machine,
} from '../shell/api';
import { ModelLibrary } from '../machines';
import { UsageConsentChoice } from '../shell/analytics';
import { useAppVersion } from '../shell/bridge';
import { Icon, PageHeading } from '../shell/icons';
import { isApproveRoute, setSettingsRoute, settingsMachineFromHash } from '../shell/routes';
import { CompactionSettingsCard, ComposerSettingsCard, PdfSettingsCard } from './ContextSettings';
import { AccountTab } from './AccountTab';
import { GeneralSettings } from './GeneralSettings';
import { MemoryPanel } from './MemoryPanel';
import { PersonasSection } from './PersonasSettings';
import { SandboxSettings } from './SandboxSettings';
import { ScratchFolderCard } from './ScratchFolderCard';
import { SkillsSettings } from './SkillsSettings';
import { TabView } from './tabViews';
import { TrustedWorkspacesCard } from './TrustedWorkspacesCard';
import { WebAndToolsSettings } from './WebAndToolsSettings';
import {
  groupOfTab,
  isMachineScoped,
  personasEnabled,
  settingsGroups,
  visibleSettingsGroups,
} from './settingsNav';
import { VoiceSettings } from './VoiceSettings';
import './settings.css';

export {
  settingsGroups,
  settingsCardClass,
  settingsTitleClass,
  settingsHintClass,
  settingsInputClass,
  settingsPrimaryButtonClass,
  settingsButtonClass,
  readStoredFlag,
  personasEnabled,
} from './settingsNav';
export type { SettingsGroup, SettingsTab } from './settingsNav';

export interface SettingsPageProps {
  initialTab?: string;
  onModelSelected?: (model: string) => void;
  onBack?: () => void;
  onSandboxProviderChanged?: (sessions: string[]) => void;
  onOpenPersona?: (personaId: string, machine: string | null) => void;
  onAskWorker?: (machine: string) => void;
  onCreateSkill?: (description: string | null, machine: string | null) => void;
}

export function AboutVersion() {
  const version = useAppVersion();
  if (version === null) return null;
  return (
    <p className="settings-about-version text-meta text-muted" data-testid="about-version">
      {version}
    </p>
  );
}

function AboutSection() {
  const { t } = useTranslation();
  return (
    <section className="settings-about" data-testid="settings-about">
      <img src="/tavrel/icon.png" alt="" width={64} height={64} />
      <h2 className="text-title">Tavrel Dazaze</h2>
      <p className="text-ui text-muted">{t('dazaze.about_copy')}</p>
      <AboutVersion />
    </section>
  );
}

function machinesOf(answer: unknown): Machine[] {
  const list = (answer as { machines?: unknown } | null)?.machines;
  return Array.isArray(list)
    ? list.filter(
        (m): m is Machine => typeof m === 'object' && m !== null && typeof m.id === 'string',
      )
    : [];
}

// The machines the picker offers. A list that could not be read (a refusal,
// a body that is not JSON, a dropped connection) keeps the one last read, so
// that a chosen remote computer does not drop out of the picker with it;
// a real answer (of a signed-out cloud account, say) replaces it.
interface MachineParts {
  local: Machine[];
  cloud: Machine[];
}
async function loadMachines(hosted: boolean, lastMachines: MachineParts): Promise<Machine[]> {
  const [local, cloud] = await Promise.all([
    fetchMachines()
      .then((answer) => machinesOf(accepted(answer)))
      .catch(() => null),
    hosted ? Promise.resolve([]) : readCloudMachines().then(machinesOf, () => null),
  ]);
  if (local) lastMachines.local = local;
  if (cloud) lastMachines.cloud = cloud;
  return [...lastMachines.local, ...lastMachines.cloud];
}

async function loadConnectorTabs(): Promise<Set<string>> {
  const [cloud, local] = await Promise.allSettled([fetchCloudConnections(), fetchConnectors()]);
  const names = new Set<string>();
  if (cloud.status === 'fulfilled' && Array.isArray(cloud.value)) {
    for (const c of cloud.value) {
      if (c && c.status !== 'disconnected' && typeof c.connector === 'string')
        names.add(c.connector);
    }
  }
  if (local.status === 'fulfilled' && Array.isArray(local.value)) {
    for (const c of local.value) {
      if (c && c.connected === true && typeof c.name === 'string') names.add(c.name);
    }
  }
  return new Set([...names].filter((name) => name === 'slack' || name === 'github'));
}

function startTab(initialTab: string | undefined): string {
  if (!initialTab) return 'appearance';
  if (initialTab === 'personas' && !personasEnabled()) return 'appearance';
  return initialTab;
}

export function SettingsPage(props: SettingsPageProps) {
  const { t } = useTranslation();
  const hosted = isCloudMode();
  const showPersonas = useMemo(() => personasEnabled(), []);
  const [tab, setTab] = useState(() => startTab(props.initialTab));
  const [advancedOpen, setAdvancedOpen] = useState(() => groupOfTab(tab)?.advanced === true);
  const [machines, setMachines] = useState<Machine[]>([]);
  const lastMachines = useRef<MachineParts>({ local: [], cloud: [] });
  // Open from the start when an approval address led here, so that its form
  // is in view; read once, since the machines page takes the code at once.
  const [othersOpen] = useState(isApproveRoute);
  const [selected, setSelected] = useState('');
  const [routeMachine] = useState(() => settingsMachineFromHash());
  const [connectorTabs, setConnectorTabs] = useState<Set<string>>(() => new Set());
  const [connectorDetail, setConnectorDetail] = useState<string | null>(null);
  const firstLoad = useRef(true);

  useEffect(() => {
    let live = true;
    loadConnectorTabs().then(
      (names) => {
        if (live) setConnectorTabs(names);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    let live = true;
    const load = () => {
      loadMachines(hosted, lastMachines.current).then(
        (list) => {
          if (!live) return;
          const first = firstLoad.current;
          firstLoad.current = false;
          setMachines(list);
          setSelected((current) => {
            if (first && routeMachine && list.some((m) => m.id === routeMachine))
              return routeMachine;
            if (hosted && list.length > 0)
              return list.some((m) => m.id === current) ? current : list[0].id;
            return current;
          });
        },
        () => {
          if (live) setMachines([]);
        },
      );
    };
    load();
    window.addEventListener(machinesChangedEvent, load);
    return () => {
      live = false;
      window.removeEventListener(machinesChangedEvent, load);
    };
  }, [hosted, routeMachine]);

  const scoped = isMachineScoped(tab);
  useEffect(() => {
    setSettingsRoute(tab, scoped && selected ? selected : null);
  }, [tab, selected, scoped]);

  const groups = visibleSettingsGroups(showPersonas, connectorTabs);
  const visibleTab = groups.flatMap((group) => group.tabs).find((entry) => entry.key === tab);
  const heading =
    tab === 'voice' ? t('settings.tab.voice') : visibleTab ? t(visibleTab.labelKey) : '';
  const machine = machines.find((m) => m.id === selected) ?? null;
  const machineKey = selected || 'local';

  const configure = useCallback((connector: string) => {
    setTab(connector === 'github' ? 'github' : 'slack');
  }, []);
  const manage = useCallback((connector: string) => {
    setConnectorDetail(connector);
    setSelected('');
    setTab('connectors');
  }, []);

  const content = () => {
    switch (tab) {
      case 'appearance':
        return <GeneralSettings />;
      case 'account':
        return <AccountTab />;
      case 'about':
        return <AboutSection />;
      case 'models':
        return machine ? (
          <TabView name="MachineModelsPanel" props={{ machine }} key={machine.id} />
        ) : (
          <ModelLibrary onSelected={(model) => props.onModelSelected?.(model)} />
        );
      case 'context':
        return (
          <div key={machineKey} className="settings-stack">
            <PageHeading
              title={t('settings.tab.context')}
              subtitle={
                machine
                  ? t('settingsx.context.sub_machine', { name: machine.name ?? machine.id })
                  : t('settingsx.context.sub')
              }
            />
            {!machine && <ComposerSettingsCard />}
            <PdfSettingsCard machine={machine} />
            <CompactionSettingsCard machine={machine} />
          </div>
        );
      case 'skills':
        return (
          <SkillsSettings
            key={machineKey}
            machine={machine}
            onCreateSkill={(description) =>
              props.onCreateSkill?.(description, machine ? machine.id : null)
            }
          />
        );
      case 'voice':
        return <VoiceSettings />;
      case 'memory':
        return <MemoryPanel key={machineKey} machine={machine} onAskWorker={props.onAskWorker} />;
      case 'sandbox':
        return (
          <div className="settings-stack">
            <SandboxSettings
              key={machineKey}
              machine={machine}
              onProviderChanged={props.onSandboxProviderChanged}
            />
            {!machine && (
              <>
                <UsageConsentChoice />
                <ScratchFolderCard />
                <TrustedWorkspacesCard />
              </>
            )}
          </div>
        );
      case 'customization':
        return <WebAndToolsSettings key={machineKey} machine={machine} />;
      case 'machines':
        return (
          <div className="settings-stack">
            <TabView name="PhoneConnections" props={{}} />
            <details className="settings-other-computers" open={othersOpen || undefined}>
              <summary>{t('dazaze.other_computers')}</summary>
              <TabView name="MachinesPage" props={{}} />
            </details>
          </div>
        );
      case 'slack':
      case 'github':
        return (
          <TabView key={tab} name="ConnectionGlance" props={{ connector: tab, onManage: manage }} />
        );
      case 'connectors':
        return (
          <div className="settings-stack">
            <PageHeading
              title={t('nav.connectors')}
              subtitle={
                machine
                  ? t('settingsx.connectors.sub_machine', { name: machine.name ?? machine.id })
                  : t('integrations.connectors_sub')
              }
            />
            {machine ? (
              <TabView
                key={machine.id}
                name="MachineConnectors"
                props={{ machine, onConfigure: configure }}
              />
            ) : (
              <TabView
                key={connectorDetail ?? 'list'}
                name="ConnectorSettings"
                props={{
                  initialDetail: connectorDetail,
                  onConfigure: (connector) => {
                    setConnectorDetail(null);
                    configure(connector);
                  },
                }}
              />
            )}
          </div>
        );
      default: {
        const open = (personaId: string) =>
          props.onOpenPersona?.(personaId, machine ? machine.id : null);
        return <PersonasSection key={machineKey} machine={machine} onOpenPersona={open} />;
      }
    }
  };

  return (
    <div className="ocean-preferences" data-testid="settings-page" data-tab={tab}>
      <header className="ocean-preferences-header">
        <button
          type="button"
          className="ocean-icon-button settings-back"
          aria-label={t('settingsx.back_to_app')}
          title={t('settingsx.back_to_app')}
          onClick={() => props.onBack?.()}
        >
          <Icon name="arrowLeft" size={18} />
        </button>
        <div className="ocean-preferences-title">
          <div className="ocean-preferences-kicker">{t('nav.settings')}</div>
          <h1>{heading}</h1>
        </div>
        {machines.length > 0 && (
          <label className="ocean-preferences-pickers">
            <span className="text-meta text-muted">{t('dazaze.device')}</span>
            <select
              className="machine-scope-picker"
              data-testid="machine-scope-picker"
              aria-label={t('settingsx.machine_scope_aria')}
              value={selected}
              onChange={(event) => setSelected(event.target.value)}
            >
              {!hosted && <option value="">{t('settingsx.this_mac_option')}</option>}
              {machines.map((m) => (
                <option key={m.id} value={m.id}>
                  {m.name ?? m.id}
                </option>
              ))}
            </select>
          </label>
        )}
      </header>
      <div className="ocean-preferences-body">
        <nav className="ocean-preferences-sections" aria-label={t('nav.settings')}>
          {groups.map((group) => {
            const open = !group.advanced || advancedOpen;
            return (
              <div key={group.name} className="ocean-preferences-group">
                {group.advanced ? (
                  <button
                    type="button"
                    className="ocean-advanced-toggle"
                    aria-expanded={advancedOpen}
                    onClick={() => setAdvancedOpen((was) => !was)}
                  >
                    {t(group.nameKey)} {advancedOpen ? '−' : '+'}
                  </button>
                ) : (
                  <h2 className="ocean-preferences-group-title">
                    {t(group.nameKey, { defaultValue: group.name })}
                  </h2>
                )}
                {open &&
                  group.tabs.map((entry) => (
                    <button
                      key={entry.key}
                      type="button"
                      className="ocean-nav-item"
                      data-tab={entry.key}
                      aria-current={entry.key === tab ? 'page' : undefined}
                      onClick={() => setTab(entry.key)}
                    >
                      <Icon name={entry.icon} size={18} />
                      <span>{t(entry.labelKey, { defaultValue: entry.label })}</span>
                    </button>
                  ))}
              </div>
            );
          })}
        </nav>
        <section className="ocean-preferences-content">
          <div className="ocean-preferences-column">{content()}</div>
        </section>
      </div>
    </div>
  );
}

// Every tab key of the navigation, in order (hidden ones included).
export const settingsTabKeys: readonly string[] = settingsGroups.flatMap((group) =>
  group.tabs.map((entry) => entry.key),
);

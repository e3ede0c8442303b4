import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchPersonas, fetchSettings, type ApiAnswer } from '../shell/api';
import { UsageConsentChoice } from '../shell/analytics';
import { Icon, type IconName } from '../shell/icons';
import { setSettingsRoute } from '../shell/routes';
import { VoiceSettings } from './VoiceSettings';

// The tabs this page lists, with their labels and icons. (Only the parts the
// rest of the page relies on are drawn yet: the model choice, the fernwick
// list and the usage-sharing choice; the other tabs show their heading.)
export const settingsTabs: ReadonlyArray<{ tab: string; label: string; icon: IconName }> = [
  { tab: 'appearance', label: 'settings.tab.general', icon: 'sliders' },
  { tab: 'account', label: 'dazaze.account_title', icon: 'user' },
  { tab: 'models', label: 'settings.tab.models', icon: 'code' },
  { tab: 'memory', label: 'settings.tab.memory', icon: 'archive' },
  { tab: 'connectors', label: 'nav.connectors', icon: 'plug' },
  { tab: 'sandbox', label: 'settingsx.tab.sandbox', icon: 'shield' },
  { tab: 'machines', label: 'settingsx.tab.machines', icon: 'plug' },
  { tab: 'personas', label: 'settings.tab.personas', icon: 'sparkle' },
];

export interface SettingsPageProps {
  initialTab: string;
  onOpenDazazeView?: (view: string) => void;
  onModelSelected: (model: string) => void;
  onBack: () => void;
  onSandboxProviderChanged?: (sessions: string[]) => void;
  onOpenPersona: (personaId: string, machine: string | null) => void;
  onAskWorker?: (machine: string) => void;
  onCreateSkill?: (description: string | null, machine: string | null) => void;
}

function ModelsTab({ onSelected }: { onSelected: (model: string) => void }) {
  const [settings, setSettings] = useState<ApiAnswer | null>(null);
  useEffect(() => {
    fetchSettings().then(setSettings, () => setSettings(null));
  }, []);
  const models = Array.isArray(settings?.models) ? (settings.models as string[]) : [];
  const labels = (settings?.model_labels ?? {}) as Record<string, string>;
  return (
    <ul className="dazaze-page-list" data-testid="settings-models">
      {models.map((model) => (
        <li key={model}>
          <button
            type="button"
            className="btn btn-small"
            aria-pressed={settings?.model === model}
            onClick={() => onSelected(model)}
          >
            {labels[model] ?? model}
          </button>
        </li>
      ))}
    </ul>
  );
}

function PersonasTab({ onOpen }: { onOpen: (id: string) => void }) {
  const [personas, setPersonas] = useState<ApiAnswer[]>([]);
  useEffect(() => {
    fetchPersonas().then(setPersonas, () => setPersonas([]));
  }, []);
  return (
    <ul className="dazaze-page-list">
      {personas.map((p) => (
        <li key={String(p.id)}>
          <button
            type="button"
            className="btn btn-small btn-quiet"
            onClick={() => onOpen(String(p.id))}
          >
            {typeof p.name === 'string' ? p.name : String(p.id)}
          </button>
        </li>
      ))}
    </ul>
  );
}

export function SettingsPage(props: SettingsPageProps) {
  const { t } = useTranslation();
  const [tab, setTab] = useState(props.initialTab || 'appearance');
  useEffect(() => {
    setSettingsRoute(tab);
  }, [tab]);
  const current = settingsTabs.find((entry) => entry.tab === tab);
  const heading = tab === 'voice' ? t('settings.tab.voice') : current ? t(current.label) : '';
  return (
    <div className="ocean-preferences" data-testid="settings-page" data-tab={tab}>
      <header className="ocean-preferences-header">
        <button
          type="button"
          className="ocean-icon-button settings-back"
          aria-label={t('settingsx.back_to_app')}
          title={t('settingsx.back_to_app')}
          onClick={props.onBack}
        >
          <Icon name="arrowLeft" size={18} />
        </button>
        <div>
          <div className="ocean-preferences-kicker">{t('nav.settings')}</div>
          <h1>{heading}</h1>
        </div>
      </header>
      <div className="ocean-preferences-body">
        <nav className="ocean-preferences-sections" aria-label={t('nav.settings')}>
          {settingsTabs.map((entry) => (
            <button
              key={entry.tab}
              type="button"
              className="ocean-nav-item"
              aria-current={entry.tab === tab ? 'page' : undefined}
              onClick={() => setTab(entry.tab)}
            >
              <Icon name={entry.icon} size={18} />
              <span>{t(entry.label)}</span>
            </button>
          ))}
        </nav>
        <section className="ocean-preferences-content">
          {tab === 'models' && <ModelsTab onSelected={props.onModelSelected} />}
          {tab === 'personas' && <PersonasTab onOpen={(id) => props.onOpenPersona(id, null)} />}
          {tab === 'sandbox' && <UsageConsentChoice />}
          {tab === 'voice' && <VoiceSettings />}
        </section>
      </div>
    </div>
  );
}

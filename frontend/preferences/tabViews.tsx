// The views that the settings page mounts for tabs whose content lives in
// other modules: the account, memory, skills, sandbox, web and specialists
// tabs of this folder, and the models, machines and connected apps views.
// Each is found by its exported name among the modules of this folder and
// the files of the models, machines and connections folders named after it, so
// a view takes its place in the page as soon as its module exports it; a
// tab whose view is not there yet shows a short note instead.
import { createElement, type ComponentType, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { Machine } from '../shell/api';

type AnyView = ComponentType<Record<string, unknown>>;

const modules = import.meta.glob<Record<string, unknown>>(
  [
    './*.tsx',
    '!./*.test.tsx',
    '!./*.testing.tsx',
    '!./SettingsPage.tsx',
    '!./tabViews.tsx',
    // Only the files named after these views: the rest of those folders is
    // none of this page's business.
    '../machines/{ModelLibrary,MachineModelsPanel,PhoneConnections,MachinesPage}.tsx',
    '../connections/{ConnectionGlance,MachineConnectors,ConnectorSettings}.tsx',
  ],
  { eager: true },
);

function isComponent(value: unknown): value is AnyView {
  if (typeof value === 'function') return true;
  // Memoised and forwarded components are objects tagged by React.
  return typeof value === 'object' && value !== null && '$$typeof' in value;
}

const found = new Map<string, AnyView | null>();

export function findTabView(name: string): AnyView | null {
  if (found.has(name)) return found.get(name) ?? null;
  let view: AnyView | null = null;
  for (const path of Object.keys(modules).sort()) {
    const candidate = modules[path][name];
    if (isComponent(candidate)) {
      view = candidate;
      break;
    }
  }
  found.set(name, view);
  return view;
}

// The properties each view receives from the page.
export interface TabViewProps {
  AccountTab: Record<string, never>;
  MemoryPanel: { machine: Machine | null; onAskWorker?: (machine: string) => void };
  SkillsSettings: { machine: Machine | null; onCreateSkill?: (description: string) => void };
  SandboxSettings: {
    machine: Machine | null;
    onProviderChanged?: (sessions: string[]) => void;
  };
  WebAndToolsSettings: { machine: Machine | null };
  PersonasSection: { machine: Machine | null; onOpenPersona: (personaId: string) => void };
  ModelLibrary: { onSelected: (model: string) => void };
  MachineModelsPanel: { machine: Machine };
  PhoneConnections: Record<string, never>;
  MachinesPage: Record<string, never>;
  ConnectionGlance: { connector: string; onManage: (connector: string) => void };
  MachineConnectors: { machine: Machine; onConfigure: (connector: string) => void };
  ConnectorSettings: { initialDetail: string | null; onConfigure: (connector: string) => void };
}

export type TabViewName = keyof TabViewProps;

export function PendingTabView({ name }: { name: string }) {
  const { t } = useTranslation();
  return (
    <p
      className="settings-pending text-ui text-muted"
      data-testid="settings-pending"
      data-view={name}
    >
      {t('settingsx.view_pending')}
    </p>
  );
}

// Mounts the named view when it exists, else the fallback (a note unless
// the page gives a simpler stand-in of its own).
export function TabView<N extends TabViewName>({
  name,
  props,
  fallback,
}: {
  name: N;
  props: TabViewProps[N];
  fallback?: ReactNode;
}) {
  const view = findTabView(name);
  if (!view) return <>{fallback ?? <PendingTabView name={name} />}</>;
  return createElement(view, props as Record<string, unknown>);
}

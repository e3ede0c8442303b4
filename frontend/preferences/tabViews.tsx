// The views that the settings page mounts for tabs whose content belongs to
// the models, machines and connected apps folders and is still being built
// there. Each is found by its exported name in the file named after it, so a
// view takes its place in the page as soon as its module exports it; a tab
// whose view is not there yet shows a short note instead.
import { createElement, type ComponentType, type ReactNode } from 'react';
import type { Machine } from '../shell/api';
import { PendingTabView } from './PendingTabView';

export { PendingTabView };

type AnyView = ComponentType<Record<string, unknown>>;

const modules = import.meta.glob<Record<string, unknown>>(
  [
    // Only the files named after these views: the rest of those folders is
    // none of this page's business.
    '../machines/{MachineModelsPanel,PhoneConnections,MachinesPage}.tsx',
    '../connections/{ConnectionGlance,MachineConnectors,ConnectorSettings}.tsx',
  ],
  { eager: true },
);

function isComponent(value: unknown): value is AnyView {
  if (typeof value === 'function') return true;
  // Memoised and forwarded components are objects tagged by React.
  return typeof value === 'object' && value !== null && '$$typeof' in value;
}

// The first export of that name that is a component, in the order of the
// modules' paths.
export function viewIn(
  loaded: Readonly<Record<string, Record<string, unknown>>>,
  name: string,
): AnyView | null {
  for (const path of Object.keys(loaded).sort()) {
    const candidate = loaded[path][name];
    if (isComponent(candidate)) return candidate;
  }
  return null;
}

const found = new Map<string, AnyView | null>();

export function findTabView(name: string): AnyView | null {
  if (!found.has(name)) found.set(name, viewIn(modules, name));
  return found.get(name) ?? null;
}

// The properties each view receives from the page.
export interface TabViewProps {
  MachineModelsPanel: { machine: Machine };
  PhoneConnections: Record<string, never>;
  MachinesPage: Record<string, never>;
  ConnectionGlance: { connector: string; onManage: (connector: string) => void };
  MachineConnectors: { machine: Machine; onConfigure: (connector: string) => void };
  ConnectorSettings: { initialDetail: string | null; onConfigure: (connector: string) => void };
}

export type TabViewName = keyof TabViewProps;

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

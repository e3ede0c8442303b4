// The views that the settings page mounts for tabs whose content belongs to
// the models, machines and connected apps folders. A tab whose view is not
// built shows a short note instead.
import type { ComponentType, ReactNode } from 'react';
import { ConnectionGlance } from '../connections/ConnectionGlance';
import { ConnectorSettings } from '../connections/ConnectorSettings';
import { MachineConnectors } from '../machines/MachineConnectors';
import { MachineModelsPanel } from '../machines/MachineModelsPanel';
import { MachinesPage } from '../machines/MachinesPage';
import { PhoneConnections } from '../machines/PhoneConnections';
import type { Machine } from '../shell/api';
import { PendingTabView } from './PendingTabView';

export { PendingTabView };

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

const tabViews: { [N in TabViewName]: ComponentType<TabViewProps[N]> | null } = {
  MachineModelsPanel,
  PhoneConnections,
  MachinesPage,
  ConnectionGlance,
  MachineConnectors,
  ConnectorSettings,
};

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
  const View = tabViews[name] as ComponentType<TabViewProps[N]> | null | undefined;
  if (!View) return <>{fallback ?? <PendingTabView name={name} />}</>;
  return <View {...props} />;
}

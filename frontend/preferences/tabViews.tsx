// The views that the settings page mounts for tabs whose content belongs to
// the models, machines and connected apps folders.
import type { ComponentType } from 'react';
import { ConnectionGlance, ConnectorSettings } from '../connections';
import { MachineConnectors, MachineModelsPanel, MachinesPage, PhoneConnections } from '../machines';
import type { Machine } from '../shell/api';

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

const tabViews: { [N in TabViewName]: ComponentType<TabViewProps[N]> } = {
  MachineModelsPanel,
  PhoneConnections,
  MachinesPage,
  ConnectionGlance,
  MachineConnectors,
  ConnectorSettings,
};

// Mounts the named view with its properties.
export function TabView<N extends TabViewName>({
  name,
  props,
}: {
  name: N;
  props: TabViewProps[N];
}) {
  const View = tabViews[name] as ComponentType<TabViewProps[N]>;
  return <View {...props} />;
}

// The connected apps of one remote computer, shown by the settings page's
// connectors tab when a machine is its scope: the apps connected there, the
// apps already connected elsewhere that can be copied or moved to it without
// a new sign-in, and the apps that can be connected on it directly. Secrets
// typed here and browser sign-in grants are sealed in this window to the
// machine's key, so nothing readable passes through this computer.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readConnectors, type Connector } from '../shell/api/connectors';
import {
  fetchCloudConnections,
  readCloudMachines,
  fetchConnectors,
  fetchMachineConnectors,
  fetchMachines,
  isCloudMode,
  type Machine,
  accepted,
} from '../shell/api';
import {
  cloudConnectionsByConnector,
  routeMachineId,
  splitSections,
  type CloudConnection,
} from './remoteConnectorsModel';
import {
  ScopedCachedNote,
  ScopedLoading,
  ScopedRefreshFailed,
  ScopedUnreachable,
  useScopedData,
} from './scopedData';
import './remoteConnectors.css';
import { HeldConnectorRow } from './HeldConnectorRow';
import { MachineConnectorRow } from './MachineConnectorRow';
import { RemoteConnectorRow, type Context } from './RemoteConnectorRow';

export { waitingReloadMs, waitingReloads } from './RemoteConnectorRow';

function machinesOf(answer: unknown): Machine[] {
  const list = (answer as { machines?: unknown } | null)?.machines;
  return Array.isArray(list)
    ? list.filter(
        (m): m is Machine => typeof m === 'object' && m !== null && typeof m.id === 'string',
      )
    : [];
}

export function MachineConnectors({
  machine,
  onConfigure,
}: {
  machine: Machine;
  onConfigure: (connector: string) => void;
}) {
  const { t } = useTranslation();
  const hosted = isCloudMode();
  const machineName = machine.name ?? machine.id;
  const routeId = routeMachineId(machine, hosted);
  const loader = useCallback(
    async () => readConnectors(await fetchMachineConnectors(machine.id)),
    [machine.id],
  );
  const scoped = useScopedData<Connector[]>(`connectors:${machine.id}`, loader);
  const [localConnected, setLocalConnected] = useState<Set<string>>(new Set());
  const [cloud, setCloud] = useState<Map<string, CloudConnection>>(new Map());
  const [machines, setMachines] = useState<Machine[]>([]);
  const [open, setOpen] = useState<string | null>(null);

  // The machines are only names here (of a connection's other holders): a
  // list that could not be read keeps the names last read instead of
  // showing the holders as unknown computers; a real signed-out answer of the
  // cloud drops the cloud's.
  const lastListed = useRef<{ local: Machine[]; cloud: Machine[] }>({ local: [], cloud: [] });
  const loadAround = useCallback(async () => {
    const [local, connections, listed, cloudListed] = await Promise.all([
      fetchConnectors().catch(() => null),
      fetchCloudConnections().catch(() => null),
      fetchMachines()
        .then((answer) => machinesOf(accepted(answer)))
        .catch(() => null),
      // Holders are named by their cloud ids, which only the cloud list
      // gives on this computer; the hosted page lists them all at once.
      hosted
        ? Promise.resolve([])
        : readCloudMachines().then(
            (a) => (a.session === 'ok' ? a.machines : []),
            () => null,
          ),
    ]);
    if (local)
      setLocalConnected(
        new Set(
          readConnectors(local)
            .filter((c) => c.connected)
            .map((c) => c.name),
        ),
      );
    if (connections) setCloud(cloudConnectionsByConnector(connections));
    if (listed === null && cloudListed === null) return;
    const parts = lastListed.current;
    if (listed) parts.local = listed;
    if (cloudListed) parts.cloud = cloudListed;
    setMachines([...parts.local, ...parts.cloud]);
  }, [hosted]);

  useEffect(() => {
    void loadAround();
  }, [loadAround]);

  const { refresh } = scoped;
  // Settles once both reads settled, so that a wait for a browser sign-in
  // asks again only after the last reload answered.
  const reload = useCallback(async () => {
    await Promise.all([refresh(), loadAround()]);
  }, [refresh, loadAround]);

  if (!scoped.data) {
    if (scoped.error) return <ScopedUnreachable machineName={machineName} />;
    return <ScopedLoading what={t('machines.connectors.loading_what', { name: machineName })} />;
  }

  const sections = splitSections(scoped.data, localConnected, cloud, routeId);
  const ctx: Context = { machine, machineName, routeId, hosted, machines, cloud, reload };
  const toggle = (key: string) => setOpen((current) => (current === key ? null : key));

  return (
    <div className="remote-connectors">
      {scoped.loading && scoped.cachedAt !== null && <ScopedCachedNote at={scoped.cachedAt} />}
      {scoped.data !== null && !scoped.loading && scoped.error !== null && <ScopedRefreshFailed />}
      {sections.connected.length > 0 && (
        <section>
          <h3 className="remote-section-title">{t('machines.connectors.connected_here')}</h3>
          {sections.connected.map((c) => (
            <MachineConnectorRow
              key={c.name}
              c={c}
              ctx={ctx}
              open={open === `connected:${c.name}`}
              onToggle={() => toggle(`connected:${c.name}`)}
              onConfigure={onConfigure}
            />
          ))}
        </section>
      )}
      {sections.held.length > 0 && (
        <section>
          <h3 className="remote-section-title">{t('machines.connectors.held_elsewhere')}</h3>
          {sections.held.map((c) => (
            <HeldConnectorRow key={c.name} c={c} ctx={ctx} heldHere={localConnected.has(c.name)} />
          ))}
          <p className="remote-foot">{t('machines.connectors.held_foot')}</p>
        </section>
      )}
      <section>
        <h3 className="remote-section-title">{t('machines.connectors.available')}</h3>
        {sections.available.map((c) => (
          <RemoteConnectorRow
            key={c.name}
            c={c}
            ctx={ctx}
            open={open === `available:${c.name}`}
            onToggle={() => toggle(`available:${c.name}`)}
          />
        ))}
        <p className="remote-foot">{t('machines.connectors.tokens_foot')}</p>
      </section>
    </div>
  );
}

// The connected apps page of this computer: loads the apps, the custom MCP
// servers, the cloud account's state and the Slack relay's state, keeps
// them fresh, and shows the catalogue or the page of one app.
import { useCallback, useState, type ComponentType } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchCloudStatus, fetchConnectors, fetchMcpServers, fetchSlackStatus } from '../shell/api';
import { AvailableConnector, ConnectorAccounts, ConnectorCatalog } from './ConnectorCatalog';
import { ConnectorDetail, type PanelProps } from './ConnectorDetail';
import { SlackPanel } from './SlackPanel';
import { GithubPanel } from './GithubPanel';
import { GmailPanel } from './GmailPanel';
import { CalendarPanel } from './CalendarPanel';
import { HubspotPanel } from './HubspotPanel';
import { McpServerDetail } from './McpServers';
import {
  readConnectors,
  readMcpServers,
  type CloudStatus,
  type Connector,
  type McpServer,
  type RelayStatus,
} from './model';
import './connections.css';
import { useMountedRef } from '../shell/useMountedRef';
import { usePoll } from '../shell/usePoll';

const idlePollMs = 5000;
const authorizingPollMs = 2000;
const groupAuthorizingPollMs = 1000;

// Apps with a page of their own.
export const connectorPanels: Readonly<Record<string, ComponentType<PanelProps>>> = {
  slack: SlackPanel,
  github: GithubPanel,
  gmail: GmailPanel,
  google_calendar: CalendarPanel,
  hubspot: HubspotPanel,
  notion: ConnectorAccounts,
  attio: ConnectorAccounts,
  posthog: ConnectorAccounts,
  mixpanel: ConnectorAccounts,
  amplitude: ConnectorAccounts,
  apollo: ConnectorAccounts,
  hunter: ConnectorAccounts,
};

// Slack and GitHub are held across machines: with a way to reach the
// settings page's overview of them, they open there instead of here.
export function opensOverview(
  name: string,
  onConfigure: ((connector: string) => void) | undefined,
): boolean {
  return Boolean(onConfigure) && (name === 'slack' || name === 'github');
}

// A name from the server is looked up among the table's own entries only.
export function panelFor(name: string): ComponentType<PanelProps> | null {
  return Object.prototype.hasOwnProperty.call(connectorPanels, name) ? connectorPanels[name] : null;
}

export function ConnectorSettings({
  initialDetail,
  onConfigure,
}: {
  initialDetail?: string | null;
  onConfigure?: (connector: string) => void;
}) {
  const { t } = useTranslation();
  const [detail, setDetail] = useState<string | null>(initialDetail ?? null);
  const [firstLoad, setFirstLoad] = useState(true);
  const [loadError, setLoadError] = useState(false);
  const [connectors, setConnectors] = useState<Connector[]>([]);
  const [servers, setServers] = useState<McpServer[]>([]);
  const [cloud, setCloud] = useState<CloudStatus | null>(null);
  const [slack, setSlack] = useState<RelayStatus | null>(null);
  const live = useMountedRef();

  // Four loads start together and each applies its own answer as it comes;
  // an answer whose read a later one overtook (a wake after a change made
  // here) is dropped, so a slow read cannot put back what came after it.
  const load = useCallback(
    async (current: () => boolean) => {
      const apply = () => live.current && current();
      await Promise.all([
        fetchConnectors()
          .then((list) => {
            if (!apply()) return;
            setConnectors(readConnectors(list));
            setLoadError(false);
            setFirstLoad(false);
          })
          .catch(() => {
            if (!apply()) return;
            setLoadError(true);
            setFirstLoad(false);
          }),
        fetchMcpServers()
          .then((list) => {
            if (apply()) setServers(readMcpServers(list));
          })
          // A failed load keeps the servers last seen: an empty group would
          // read as "no custom servers" and invite adding them again.
          .catch(() => undefined),
        fetchCloudStatus()
          .then((status) => {
            if (apply()) setCloud(status as CloudStatus);
          })
          .catch(() => undefined),
        fetchSlackStatus()
          .then((status) => {
            if (apply()) setSlack(status as RelayStatus);
          })
          .catch(() => undefined),
      ]);
    },
    [live],
  );

  // One poll, one read of the four at a time: every 5 s, faster while an MCP
  // server authorizes (its sign-in finishes in the browser), every second
  // while the catalogue shows the custom group that waits for it. A change
  // made on a page, or Try again, wakes the poll instead of starting reads
  // beside it.
  const authorizing = servers.some((server) => server.status === 'authorizing');
  const pace = !authorizing
    ? idlePollMs
    : detail === null
      ? groupAuthorizingPollMs
      : authorizingPollMs;
  const refresh = usePoll(load, pace);
  const open = useCallback(
    (name: string) => {
      if (onConfigure && opensOverview(name, onConfigure)) {
        onConfigure(name);
        return;
      }
      setDetail(name);
    },
    [onConfigure],
  );
  const back = () => setDetail(null);
  const loading = (
    <div className="conn-hint" role="status">
      {t('connector.loading')}
    </div>
  );
  const backLink = (
    <button type="button" className="conn-back" onClick={back}>
      {t('connector.back_to_connectors')}
    </button>
  );

  if (detail !== null && detail.startsWith('mcp:')) {
    const name = detail.slice(4);
    const server = servers.find((entry) => entry.name === name);
    return (
      <div className="conn-settings">
        {backLink}
        {server ? (
          <McpServerDetail key={server.name} server={server} onChanged={refresh} onGone={back} />
        ) : (
          loading
        )}
      </div>
    );
  }

  if (detail !== null) {
    const c = connectors.find((entry) => entry.name === detail);
    let page = loading;
    if (c && c.connected === true) {
      const Panel = panelFor(c.name);
      page = Panel ? (
        <Panel c={c} cloud={cloud} slack={slack} onChanged={refresh} />
      ) : (
        <ConnectorDetail c={c} cloud={cloud} slack={slack} onChanged={refresh} onGone={back} />
      );
    } else if (c) {
      page = <AvailableConnector c={c} cloud={cloud} onChanged={refresh} />;
    }
    return (
      <div className="conn-settings">
        {backLink}
        {page}
      </div>
    );
  }

  return (
    <div className="conn-settings">
      {firstLoad && loading}
      {loadError && (
        <div className="conn-error conn-inline" role="alert">
          <span>{t('connector.load_error')}</span>
          <button type="button" className="conn-pill conn-pill-outline" onClick={refresh}>
            {t('dazaze.retry')}
          </button>
        </div>
      )}
      {!firstLoad && (!loadError || connectors.length > 0) && (
        <ConnectorCatalog
          connectors={connectors}
          mcpServers={servers}
          cloud={cloud}
          slack={slack}
          onOpen={open}
          onChanged={refresh}
        />
      )}
    </div>
  );
}

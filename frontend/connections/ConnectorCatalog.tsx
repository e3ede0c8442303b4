// The list side of the connected apps page: the catalogue of connected and
// available apps with the custom MCP servers, the page of an app that is
// not connected yet, and the page of an app that holds several accounts.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  connectManaged,
  disconnectConnectorAccount,
  setDefaultConnectorAccount,
} from '../shell/api';
import { ConnectorBadge } from '../shell/icons';
import { AddConnectionModal, ConnectorConnectForm } from './ConnectForm';
import { AddMcpServerModal } from './AddMcpServerModal';
import { McpPresetRows, McpServerList } from './McpServers';
import { matchMcpPresets } from './mcpModel';
import type { PanelProps } from './ConnectorDetail';
import { ToolKindTag, ToolToggles } from './ToolToggles';
import { useSignInStart } from './useSignInStart';
import { useWrite } from '../shell/useWrite';
import { WalletChips, ApprovalChannelSelect } from '../machines';
import {
  collapsedAvailableCount,
  connectorStatus,
  connectorStatusText,
  filterCatalog,
  listOf,
  type CloudStatus,
  type Connector,
  type ConnectorAccount,
  type ConnectorTool,
  type McpServer,
  type RelayStatus,
} from './model';
import { ClickableRow } from './ClickableRow';
import { ConnectorHead, DotStatus } from './ConnectorHead';

export function ConnectorStatusBadge({
  c,
  slack,
}: {
  c: Connector;
  slack: RelayStatus | null | undefined;
}) {
  const { t } = useTranslation();
  const chip = connectorStatus(c, slack);
  return (
    <span className={`conn-chip conn-chip-${chip.tone}`}>
      {chip.mark}
      {t(chip.key)}
    </span>
  );
}

export function connectorStatusBadge(c: Connector, slack: RelayStatus | null | undefined) {
  return <ConnectorStatusBadge c={c} slack={slack} />;
}

export function ConnectorCatalog({
  connectors,
  mcpServers,
  cloud,
  slack,
  onOpen,
  onChanged,
}: {
  connectors: Connector[];
  mcpServers: McpServer[];
  cloud: CloudStatus | null;
  slack: RelayStatus | null;
  onOpen: (name: string) => void;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const [search, setSearch] = useState('');
  const [showAll, setShowAll] = useState(false);
  const [adding, setAdding] = useState<string | null>(null);
  const [addingMcp, setAddingMcp] = useState(false);
  const view = filterCatalog(connectors, mcpServers, search, showAll);
  const presets = matchMcpPresets(mcpServers, search);
  const openMcp = (name: string) => onOpen(`mcp:${name}`);
  const addingConnector = adding ? (connectors.find((c) => c.name === adding) ?? null) : null;
  const hidden = view.available.length - collapsedAvailableCount;
  return (
    <div className="conn-catalog">
      <div className="conn-toolbar">
        <button
          type="button"
          className="conn-pill conn-pill-outline"
          onClick={() => setAddingMcp(true)}
        >
          {t('connector.add_custom_mcp')}
        </button>
        <input
          type="search"
          className="conn-search"
          placeholder={t('connector.search')}
          aria-label={t('connector.search')}
          value={search}
          onChange={(event) => setSearch(event.target.value)}
        />
      </div>
      {view.connected.length > 0 && (
        <>
          <div className="conn-label">
            {t('connector.connected_count', { count: view.connected.length })}
          </div>
          <div className="conn-card">
            {view.connected.map((c) => {
              const open = () => onOpen(c.name);
              return (
                <ClickableRow
                  key={c.name}
                  data-connector={c.name}
                  label={c.title || c.name}
                  onOpen={open}
                >
                  <ConnectorBadge connector={c} size={34} title={c.title} />
                  <span className="conn-row-main">
                    <span className="conn-row-title">{c.title}</span>
                    <span className="conn-faint conn-line">{connectorStatusText(c, t)}</span>
                  </span>
                  {c.name === 'slack' && <ApprovalChannelSelect />}
                  {connectorStatusBadge(c, slack)}
                  <span className="conn-chevron" aria-hidden="true">
                    ›
                  </span>
                </ClickableRow>
              );
            })}
          </div>
        </>
      )}
      <McpServerList servers={view.servers} onOpen={openMcp} />
      <div className="conn-label">{t('connector.available', { count: view.available.length })}</div>
      <div className="conn-card">
        {view.shownAvailable.length === 0 && presets.length === 0 ? (
          <div className="conn-row conn-hint">{t('connector.nothing_matches')}</div>
        ) : (
          view.shownAvailable.map((c) => {
            const open = () => onOpen(c.name);
            return (
              <ClickableRow
                key={c.name}
                data-connector={c.name}
                label={c.title || c.name}
                onOpen={open}
              >
                <ConnectorBadge connector={c} size={34} title={c.title} />
                <span className="conn-row-main">
                  <span className="conn-row-title">{c.title}</span>
                  {c.blurb && <span className="conn-faint conn-line conn-ellipsis">{c.blurb}</span>}
                </span>
                <button
                  type="button"
                  className="conn-pill conn-pill-outline"
                  onClick={(event) => {
                    event.stopPropagation();
                    setAdding(c.name);
                  }}
                  onKeyDown={(event) => event.stopPropagation()}
                >
                  {t('available.connect')}
                </button>
              </ClickableRow>
            );
          })
        )}
        <McpPresetRows presets={presets} onOpen={openMcp} onChanged={onChanged} />
      </div>
      {!showAll && !view.query && hidden > 0 && (
        <div className="conn-hint conn-more">
          {t('connector.more_count', { count: hidden })}{' '}
          <button type="button" className="conn-link" onClick={() => setShowAll(true)}>
            {t('connector.show_all')}
          </button>
        </div>
      )}
      {addingConnector && (
        <AddConnectionModal
          c={addingConnector}
          cloud={cloud}
          onClose={() => setAdding(null)}
          onChanged={onChanged}
        />
      )}
      {addingMcp && (
        <AddMcpServerModal
          existing={mcpServers.map((server) => server.name)}
          onClose={() => setAddingMcp(false)}
          onChanged={onChanged}
          onAdded={openMcp}
        />
      )}
    </div>
  );
}

export function AvailableConnector({
  c,
  cloud,
  onChanged,
}: {
  c: Connector;
  cloud: CloudStatus | null;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const [dialog, setDialog] = useState(false);
  const [toolsOpen, setToolsOpen] = useState(false);
  const access = listOf<unknown>(c.access).filter(
    (line): line is string => typeof line === 'string',
  );
  const tools = listOf<ConnectorTool>(c.tools).filter((tool) => typeof tool?.name === 'string');
  return (
    <div className="conn-page">
      <ConnectorHead c={c} sub={c.blurb && <div className="conn-faint">{c.blurb}</div>}>
        <button
          type="button"
          className="conn-pill conn-pill-accent"
          onClick={() => setDialog(true)}
        >
          {t('available.connect')}
        </button>
      </ConnectorHead>
      {c.about && <p className="conn-about">{c.about}</p>}
      {access.length > 0 && (
        <>
          <div className="conn-label">{t('available.access')}</div>
          <div className="conn-card">
            {access.map((line, index) => (
              <div className="conn-row" key={index}>
                {line}
              </div>
            ))}
          </div>
          <div className="conn-hint">{t('available.access_foot')}</div>
        </>
      )}
      {tools.length > 0 && (
        <>
          <div className="conn-label">{t('available.tools')}</div>
          <div className="conn-card">
            <button
              type="button"
              className="conn-row conn-toggle-row"
              aria-expanded={toolsOpen}
              onClick={() => setToolsOpen((open) => !open)}
            >
              <span className="conn-row-main">
                {t('available.tools_added', { count: tools.length })}
              </span>
              <span className="conn-link">
                {toolsOpen ? t('available.hide') : t('available.view')}
              </span>
            </button>
            {toolsOpen &&
              tools.map((tool) => (
                <div className="conn-row" key={tool.name}>
                  <span className="conn-row-main">
                    <span>{tool.label || tool.name}</span>
                    {tool.description && <span className="conn-hint">{tool.description}</span>}
                  </span>
                  {/* Before connecting, only a declared read runs without asking. */}
                  <ToolKindTag kind={tool.kind} />
                </div>
              ))}
          </div>
        </>
      )}
      {dialog && (
        <AddConnectionModal
          c={c}
          cloud={cloud}
          onClose={() => setDialog(false)}
          onChanged={onChanged}
        />
      )}
    </div>
  );
}

export function AccountRow({
  connector,
  account,
  onChanged,
}: {
  connector: string;
  account: ConnectorAccount;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const write = useWrite();
  const failed = t('outcome.write_failed');
  const id = account.account_id ?? '';
  const name = account.name || id;
  const makeDefault = () =>
    void write.run(() => setDefaultConnectorAccount(connector, id), failed, {
      key: 'default',
      after: onChanged,
    });
  const disconnect = () =>
    void write.run(() => disconnectConnectorAccount(connector, id), failed, {
      key: 'disconnect',
      after: onChanged,
    });
  const defaulting = write.isBusy('default');
  const busy = write.isBusy('disconnect');
  return (
    <div className="conn-row" data-account={id}>
      <span className="conn-row-main">
        <span>{name}</span>
        {write.error && (
          <span className="conn-error conn-line" role="alert">
            {write.error}
          </span>
        )}
        {id && id !== name && (
          <span className="conn-faint conn-line" title={id}>
            {id}
          </span>
        )}
      </span>
      {account.default === true ? (
        <span className="conn-tag conn-tag-accent" title={t('accounts.default_tip')}>
          {t('connector.default')}
        </span>
      ) : (
        <button
          type="button"
          className="conn-pill conn-pill-outline"
          title={t('accounts.default_tip')}
          disabled={defaulting}
          aria-busy={defaulting}
          onClick={makeDefault}
        >
          {t('connector.make_default')}
        </button>
      )}
      <button
        type="button"
        className="conn-x"
        title={t('accounts.disconnect_tip')}
        aria-label={t('accounts.disconnect_tip')}
        disabled={busy}
        aria-busy={busy}
        onClick={disconnect}
      >
        ×
      </button>
    </div>
  );
}

export function ConnectorAccounts({ c, cloud, onChanged }: PanelProps) {
  const { t } = useTranslation();
  const [manual, setManual] = useState(false);
  const signIn = useSignInStart(t('manage.could_not_start_managed'));
  const busy = signIn.busy;
  const accounts = listOf<ConnectorAccount>(c.accounts).filter(
    (a) => a && typeof a.account_id === 'string',
  );
  const managed = Boolean(c.managed);
  const oneClick = managed && cloud?.signed_in === true;
  // A default account connected with its own token can be deployed to
  // remote computers, sealed to their keys; a cloud-managed one cannot.
  const defaultAccount = accounts.find((a) => a.default === true);
  const deployable = defaultAccount && defaultAccount.managed !== true ? defaultAccount : null;
  // The new account shows up through the page's polling; the start itself
  // follows the one sign-in start rule.
  const add = () => {
    if (!oneClick) {
      setManual((open) => !open);
      return;
    }
    void signIn.start(() => connectManaged(c.name));
  };
  return (
    <div className="conn-page">
      <ConnectorHead
        c={c}
        sub={
          <DotStatus>
            {t('connector.account_count', { count: listOf(c.accounts).length })}
          </DotStatus>
        }
      >
        <button
          type="button"
          className="conn-pill conn-pill-accent"
          disabled={busy}
          title={managed && !oneClick ? t('cloud.sign_in_oneclick') : undefined}
          onClick={add}
        >
          {busy ? t('manage.check_browser') : t('accounts.add_account')}
        </button>
      </ConnectorHead>
      {signIn.error && (
        <div className="conn-error" role="alert">
          {signIn.error}
        </div>
      )}
      {accounts.length > 0 && (
        <>
          <div className="conn-label">{t('accounts.accounts')}</div>
          <div className="conn-card">
            {accounts.map((account) => (
              <AccountRow
                key={account.account_id}
                connector={c.name}
                account={account}
                onChanged={onChanged}
              />
            ))}
          </div>
        </>
      )}
      {manual && (
        <>
          <div className="conn-label">
            {t(managed ? 'accounts.add_manually' : 'accounts.add_an_account')}
          </div>
          <div className="conn-card conn-card-pad">
            <ConnectorConnectForm
              c={c}
              cloud={cloud}
              onConnected={() => {
                setManual(false);
                onChanged();
              }}
            />
          </div>
        </>
      )}
      {deployable && (
        <WalletChips
          profiles={[`${c.name}:account:${deployable.account_id}`, `${c.name}:default`]}
          caption={t('settingsx.accounts.wallet_caption')}
        />
      )}
      <ToolToggles c={c} onChanged={onChanged} />
      <div className="conn-hint">{t('accounts.foot')}</div>
    </div>
  );
}

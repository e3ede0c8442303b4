// An app connected on the remote computer: where else it is connected, its
// tools and its approval channel, and disconnecting it there.
import { useTranslation } from 'react-i18next';
import { type Connector } from '../shell/api/connectors';
import { ConnectorBadge } from '../shell/icons';
import {
  disconnectConnector,
  removeConnectionHolder,
  revokeCloudConnection,
  setConnectorToolsEnabled,
  accepted,
} from '../shell/api';
import { useWrite } from '../shell/useWrite';
import { ApprovalChannelSelect } from './ApprovalChannelSelect';
import { holderName, routedConnectors } from './remoteConnectorsModel';
import './remoteConnectors.css';
import type { Context } from './RemoteConnectorRow';

export function MachineConnectorRow({
  c,
  ctx,
  open,
  onToggle,
  onConfigure,
}: {
  c: Connector;
  ctx: Context;
  open: boolean;
  onToggle: () => void;
  onConfigure: (connector: string) => void;
}) {
  const { t } = useTranslation();
  // The disconnect and each tool's switch are busy from the click to the
  // answer, so a second click sends nothing.
  const write = useWrite();
  const failed = t('outcome.write_failed');
  const connection = ctx.cloud.get(c.name);
  const others = (connection?.holders ?? [])
    .map((h) => h.machine_id)
    .filter((id): id is string => Boolean(id) && id !== ctx.routeId);
  const name = (id: string) => holderName(id, ctx.machines, ctx.hosted, t);
  const routed = routedConnectors.includes(c.name);
  const tools = Array.isArray(c.tools) ? c.tools : [];
  const title = c.title || c.name;

  let line = c.account || t('machines.connectors.connected');
  if (others.length)
    line += ` · ${t('machines.connectors.also_on', { machines: others.map(name).join(', ') })}`;
  const answering =
    connection?.default_machine_id || connection?.holders.find((h) => h.machine_id)?.machine_id;
  if (routed && answering)
    line += ` · ${t('machines.connectors.answers_default', { name: name(answering) })}`;

  const disconnect = async () => {
    if (write.isBusy('disconnect')) return;
    const lastCopy = others.length === 0;
    const question = lastCopy
      ? t('machines.connectors.confirm_disconnect_last', { title, name: ctx.machineName })
      : t('machines.connectors.confirm_disconnect_here', { title, name: ctx.machineName });
    if (!window.confirm(question)) return;
    await write.run(
      async () => {
        // A machine that refused, or did not answer, still holds its copy, so
        // the cloud's list of holders is left as it is.
        const answer = accepted(await disconnectConnector(c.name, ctx.machine.id));
        try {
          // Only this machine lets go: the cloud forgets it as a holder when it
          // has a route there, and the cloud connection itself is revoked only
          // with its last copy. A computer in the local network has no route,
          // and revoking would take the connection from every other holder.
          if (connection && ctx.routeId && !lastCopy) {
            await removeConnectionHolder(connection.connection_id, ctx.routeId);
          } else if (lastCopy && (c.managed || c.managed_profile)) {
            await revokeCloudConnection(c.name);
          }
        } catch {
          // The machine has let go of the connection; the cloud list catches
          // up on its own.
        }
        return answer;
      },
      failed,
      { key: 'disconnect', after: ctx.reload },
    );
  };

  const switchTool = (tool: string, on: boolean) =>
    write.run(() => setConnectorToolsEnabled(c.name, { [tool]: on }, ctx.machine.id), failed, {
      key: `tool:${tool}`,
      after: ctx.reload,
    });
  const disconnecting = write.isBusy('disconnect');

  return (
    <div className="remote-row" data-testid={`remote-connector-${c.name}`}>
      <div className="remote-row-main">
        <ConnectorBadge connector={c} size={32} />
        <div className="remote-row-text">
          <div className="remote-row-title">{title}</div>
          <div className="remote-row-sub" data-testid={`remote-holders-${c.name}`}>
            {line}
          </div>
        </div>
        <div className="remote-row-controls">
          <button type="button" className="remote-pill" aria-expanded={open} onClick={onToggle}>
            {t('machines.connectors.tools', { count: tools.length })}
          </button>
          {c.name === 'slack' && <ApprovalChannelSelect machine={ctx.machine.id} />}
          {routed && (
            <button
              type="button"
              className="remote-link"
              data-testid={`remote-configure-${c.name}`}
              onClick={() => onConfigure(c.name)}
            >
              {t('inbox.configure_arrow')}
            </button>
          )}
          <button
            type="button"
            className="remote-danger"
            data-testid={`remote-disconnect-${c.name}`}
            disabled={disconnecting}
            aria-busy={disconnecting}
            onClick={() => void disconnect()}
          >
            {others.length ? t('machines.connectors.disconnect_here') : t('connector.disconnect')}
          </button>
        </div>
      </div>
      {open && (
        <ul className="remote-tools">
          {tools.map((tool) => (
            <li key={tool.name}>
              <label>
                <input
                  type="checkbox"
                  checked={tool.enabled !== false}
                  disabled={write.isBusy(`tool:${tool.name}`)}
                  aria-busy={write.isBusy(`tool:${tool.name}`)}
                  onChange={(event) => void switchTool(tool.name, event.target.checked)}
                />
                <span className="remote-tool-label">{tool.label || tool.name}</span>
                {tool.description && <span className="remote-tool-help">{tool.description}</span>}
              </label>
            </li>
          ))}
        </ul>
      )}
      {write.error && (
        <p className="remote-error" role="alert">
          {write.error}
        </p>
      )}
    </div>
  );
}

// An app held by another computer, offered to this one: copied or moved
// without a new sign-in where its connection allows it.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { type Connector } from '../shell/api/connectors';
import { ConnectorBadge } from '../shell/icons';
import { handOffConnection, holderName, isCopyable, otherHolder } from './remoteConnectorsModel';
import './remoteConnectors.css';
import { RemoteConnectorRow, type Context } from './RemoteConnectorRow';

export function HeldConnectorRow({
  c,
  ctx,
  heldHere,
}: {
  c: Connector;
  ctx: Context;
  heldHere: boolean;
}) {
  const { t } = useTranslation();
  const [running, setRunning] = useState<'enable' | 'move' | null>(null);
  const [error, setError] = useState('');
  const [bareOpen, setBareOpen] = useState(false);
  const connection = ctx.cloud.get(c.name);
  const copyable = isCopyable(connection);

  const holderId = otherHolder(connection, ctx.routeId);
  let source = t('machines.connectors.another_machine');
  if (heldHere) source = t('machines.this_mac');
  else if (holderId) source = holderName(holderId, ctx.machines, ctx.hosted, t);
  let line = connection?.provider_account ? `${connection.provider_account} · ` : '';
  line += t('machines.connectors.held_on', { source });
  if (!copyable) line += ` · ${t('machines.connectors.separate_signin')}`;

  const run = async (kind: 'enable' | 'move') => {
    if (running) return;
    setRunning(kind);
    setError('');
    try {
      const failed = await handOffConnection({
        connector: c,
        target: ctx.machine,
        targetRouteId: ctx.routeId,
        heldHere,
        connection,
        machines: ctx.machines,
        hosted: ctx.hosted,
        move: kind === 'move',
        t,
      });
      if (failed) setError(failed);
      else ctx.reload();
    } finally {
      setRunning(null);
    }
  };

  return (
    <div className="remote-row" data-testid={`remote-held-${c.name}`}>
      <div className="remote-row-main">
        <ConnectorBadge connector={c} size={32} />
        <div className="remote-row-text">
          <div className="remote-row-title">{c.title || c.name}</div>
          <div className="remote-row-sub">{line}</div>
        </div>
        {copyable && (
          <div className="remote-row-controls">
            <button
              type="button"
              className="remote-pill remote-pill-accent"
              title={t('machines.connectors.enable_title')}
              data-testid={`remote-enable-${c.name}`}
              disabled={running !== null}
              onClick={() => void run('enable')}
            >
              {running === 'enable'
                ? t('machines.connectors.enabling')
                : t('machines.connectors.enable')}
            </button>
            <button
              type="button"
              className="remote-button"
              data-testid={`remote-move-${c.name}`}
              disabled={running !== null}
              onClick={() => void run('move')}
            >
              {running === 'move'
                ? t('machines.connectors.moving')
                : t('machines.connectors.move_here')}
            </button>
          </div>
        )}
      </div>
      {!copyable && (
        <RemoteConnectorRow
          c={c}
          ctx={ctx}
          bare
          open={bareOpen}
          onToggle={() => setBareOpen((o) => !o)}
        />
      )}
      {error && <p className="remote-error">{error}</p>}
    </div>
  );
}

// The connected apps of one remote computer, shown by the settings page's
// connectors tab when a machine is its scope: the apps connected there, the
// apps already connected elsewhere that can be copied or moved to it without
// a new sign-in, and the apps that can be connected on it directly. Secrets
// typed here and browser sign-in grants are sealed in this window to the
// machine's key, so nothing readable passes through this computer.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { readConnectors, type Connector } from '../shell/api/connectors';
import { ConnectorBadge } from '../shell/icons';
import {
  connectManagedForMachine,
  connectSealed,
  disconnectConnector,
  fetchCloudConnections,
  readCloudMachines,
  fetchConnectors,
  fetchMachineConnectors,
  fetchMachines,
  getCloudBase,
  isCloudMode,
  isWalletEnabled,
  removeConnectionHolder,
  revokeCloudConnection,
  sendSealedManagedGrant,
  setConnectorToolsEnabled,
  startManagedOauth,
  type Machine,
  accepted,
  answerFailure,
  shownError,
} from '../shell/api';
import { ApprovalChannelSelect } from './ApprovalChannelSelect';
import { usePoll } from '../shell/usePoll';
import {
  canConnectInBrowser,
  cloudConnectionsByConnector,
  handOffConnection,
  holderName,
  isCopyable,
  managedGrantPlaintext,
  otherHolder,
  routeMachineId,
  routedConnectors,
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
import { sealToMachine } from './sealing';
import './remoteConnectors.css';

/** Pause between the reloads while a browser sign-in is awaited. */
export const waitingReloadMs = 4000;
/** Reloads before the waiting gives up (three minutes). */
export const waitingReloads = 45;

const grantMessageType = 'quillmarsh-managed-grant';

interface Context {
  machine: Machine;
  machineName: string;
  routeId: string;
  hosted: boolean;
  machines: Machine[];
  cloud: Map<string, CloudConnection>;
  reload: () => Promise<void>;
}

function sealKeyOf(machine: Machine): string {
  return typeof machine.seal_pubkey === 'string' ? machine.seal_pubkey : '';
}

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

function MachineConnectorRow({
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
  const [error, setError] = useState('');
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
    const lastCopy = others.length === 0;
    const question = lastCopy
      ? t('machines.connectors.confirm_disconnect_last', { title, name: ctx.machineName })
      : t('machines.connectors.confirm_disconnect_here', { title, name: ctx.machineName });
    if (!window.confirm(question)) return;
    setError('');
    try {
      // A machine that refused, or did not answer, still holds its copy, so
      // the cloud's list of holders is left as it is.
      const failed = answerFailure(
        await disconnectConnector(c.name, ctx.machine.id),
        t('outcome.write_failed'),
      );
      if (failed) {
        setError(failed);
        return;
      }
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
    } catch (failure) {
      setError(shownError(failure, t('outcome.write_failed')));
    }
    ctx.reload();
  };

  const switchTool = async (tool: string, on: boolean) => {
    setError('');
    try {
      const failed = answerFailure(
        await setConnectorToolsEnabled(c.name, { [tool]: on }, ctx.machine.id),
        t('outcome.write_failed'),
      );
      if (failed !== null) setError(failed);
    } catch (failure) {
      setError(shownError(failure, t('outcome.write_failed')));
    }
    ctx.reload();
  };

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
                  onChange={(event) => void switchTool(tool.name, event.target.checked)}
                />
                <span className="remote-tool-label">{tool.label || tool.name}</span>
                {tool.description && <span className="remote-tool-help">{tool.description}</span>}
              </label>
            </li>
          ))}
        </ul>
      )}
      {error && <p className="remote-error">{error}</p>}
    </div>
  );
}

function HeldConnectorRow({ c, ctx, heldHere }: { c: Connector; ctx: Context; heldHere: boolean }) {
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

function RemoteConnectorRow({
  c,
  ctx,
  bare = false,
  open,
  onToggle,
}: {
  c: Connector;
  ctx: Context;
  bare?: boolean;
  open: boolean;
  onToggle: () => void;
}) {
  const { t } = useTranslation();
  const [values, setValues] = useState<Record<string, string>>({});
  const [sending, setSending] = useState(false);
  const [error, setError] = useState('');
  const [waiting, setWaiting] = useState(false);
  const stopWaiting = useRef<(() => void) | null>(null);
  const fields = Array.isArray(c.fields) ? c.fields : [];
  const instructions = Array.isArray(c.instructions) ? c.instructions : [];
  const title = c.title || c.name;
  const sealKey = sealKeyOf(ctx.machine);
  const cloudBase = getCloudBase();
  const popupFlow = !isWalletEnabled();
  const browser = canConnectInBrowser(c, isWalletEnabled(), ctx.hosted && cloudBase !== '');
  const reload = ctx.reload;

  // The message listener goes with the row.
  useEffect(() => () => stopWaiting.current?.(), []);

  // While a browser sign-in is awaited the row reloads every 4 s, one reload
  // at a time (a slow machine holds the next one back), and stops waiting
  // after the last of its counted reloads.
  const reloads = useRef(0);
  usePoll(
    async () => {
      reloads.current += 1;
      const last = reloads.current >= waitingReloads;
      await reload();
      if (last) stopWaiting.current?.();
    },
    waitingReloadMs,
    waiting,
    { immediate: false },
  );

  const startWaiting = (listen?: (event: MessageEvent) => void) => {
    stopWaiting.current?.();
    reloads.current = 0;
    if (listen) window.addEventListener('message', listen);
    const end = () => {
      if (listen) window.removeEventListener('message', listen);
      if (stopWaiting.current === end) stopWaiting.current = null;
      setWaiting(false);
    };
    stopWaiting.current = end;
    setWaiting(true);
  };

  const connectInBrowser = async () => {
    setError('');
    if (!popupFlow) {
      try {
        const answer = await connectManagedForMachine(ctx.machine.id, c.name, ctx.machineName);
        if (answer.ok === true) startWaiting();
        else {
          const failed = answerFailure(answer);
          setError(
            failed === 'not signed in'
              ? t('machines.connectors.sign_in_cloud_first')
              : failed || t('machines.connectors.start_failed'),
          );
        }
      } catch (failure) {
        setError(shownError(failure, t('outcome.write_failed')));
      }
      return;
    }
    if (!sealKey) {
      setError(t('machines.connectors.no_seal_key'));
      return;
    }
    // The window is opened before any request, while the click still
    // counts as the user's, or the browser would block it.
    const popup = window.open('', 'quillmarsh-connect', 'popup,width=640,height=760');
    const started = await startManagedOauth(c.name, ctx.machine.id, sealKey);
    if (!started.ok) {
      popup?.close();
      setError(
        started.error === 'not signed in'
          ? t('machines.connectors.sign_in_first')
          : started.error || t('machines.connectors.start_failed'),
      );
      return;
    }
    if (!popup) {
      setError(t('machines.connectors.popup_blocked'));
      return;
    }
    const address = safeSignInAddress(started.authorize_url);
    if (!address) {
      popup.close();
      setError(t('machines.connectors.start_failed'));
      return;
    }
    popup.location.href = address;
    const cloudOrigin = originOf(cloudBase);
    const listen = (event: MessageEvent) => {
      const data = event.data as Record<string, unknown> | null;
      if (!cloudOrigin || event.origin !== cloudOrigin) return;
      // Only the sign-in window this page opened may hand over a grant; any
      // other window of the cloud's origin (another tab, a frame) is ignored.
      if (event.source !== popup) return;
      if (typeof data !== 'object' || data === null) return;
      if (data.type !== grantMessageType || data.connector !== c.name) return;
      stopWaiting.current?.();
      if (data.error !== undefined && data.error !== null && data.error !== '') {
        setError(String(data.error));
        return;
      }
      void storeGrant(data);
    };
    startWaiting(listen);
  };

  const storeGrant = async (message: Record<string, unknown>) => {
    try {
      const plaintext = new TextEncoder().encode(JSON.stringify(managedGrantPlaintext(message)));
      const answer = await sendSealedManagedGrant(
        ctx.machine.id,
        c.name,
        sealToMachine(sealKey, plaintext),
      );
      if (answer.ok === true) reload();
      else
        setError(
          answerFailure(answer, t('machines.connectors.store_failed')) ??
            t('machines.connectors.store_failed'),
        );
    } catch (failure) {
      setError(shownError(failure, t('outcome.write_failed')));
    }
  };

  const submit = async () => {
    if (sending) return;
    if (!sealKey) {
      setError(t('machines.connectors.no_seal_key'));
      return;
    }
    setSending(true);
    setError('');
    try {
      const plaintext = new TextEncoder().encode(JSON.stringify({ fields: values }));
      const answer = await connectSealed(ctx.machine.id, c.name, sealToMachine(sealKey, plaintext));
      if (answer.ok === true) {
        setValues({});
        if (open) onToggle();
        reload();
      } else
        setError(
          answerFailure(answer, t('machines.connectors.connect_failed')) ??
            t('machines.connectors.connect_failed'),
        );
    } catch (failure) {
      setError(shownError(failure, t('outcome.write_failed')));
    } finally {
      setSending(false);
    }
  };

  const controls = (
    <div className="remote-row-controls">
      {browser && (
        <button
          type="button"
          className={fields.length ? 'remote-button' : 'remote-pill remote-pill-accent'}
          data-testid={`remote-connect-browser-${c.name}`}
          disabled={waiting}
          onClick={() => void connectInBrowser()}
        >
          {waiting
            ? t('machines.connectors.waiting_browser')
            : t('machines.connectors.connect_in_browser')}
        </button>
      )}
      {fields.length > 0 ? (
        <button
          type="button"
          className="remote-pill"
          data-testid={`remote-connect-${c.name}`}
          aria-expanded={open}
          onClick={onToggle}
        >
          {t('connector.connect')}
        </button>
      ) : (
        !browser && (
          <span
            className="remote-tag"
            title={t('machines.connectors.browser_signin_title', { title })}
          >
            {t('machines.connectors.browser_signin')}
          </span>
        )
      )}
    </div>
  );

  const body = (
    <>
      {waiting && (
        <p className="remote-note">
          {t('machines.connectors.awaiting_note', { name: ctx.machineName })}
        </p>
      )}
      {open && (
        <form
          className="remote-form"
          onSubmit={(event) => {
            event.preventDefault();
            void submit();
          }}
        >
          {instructions.length > 0 && (
            <ol className="remote-instructions">
              {instructions.map((step, index) => (
                <li key={index}>{step}</li>
              ))}
            </ol>
          )}
          {fields.map((field) => (
            <label key={field.key} className="remote-field">
              <span>
                {field.label || field.key}
                {!field.required && ` ${t('machines.connectors.optional')}`}
              </span>
              <input
                type={field.secret ? 'password' : 'text'}
                placeholder={field.placeholder}
                spellCheck={false}
                autoComplete="off"
                value={values[field.key] ?? ''}
                onChange={(event) =>
                  setValues((before) => ({ ...before, [field.key]: event.target.value }))
                }
              />
              {field.help && <span className="remote-field-help">{field.help}</span>}
            </label>
          ))}
          <button
            type="submit"
            className="remote-pill remote-pill-accent"
            data-testid={`remote-connect-submit-${c.name}`}
            disabled={sending}
          >
            {sending
              ? t('modal.validating')
              : t('machines.connectors.connect_on', { name: ctx.machineName })}
          </button>
          <p className="remote-foot">
            {t('machines.connectors.encrypted_note', { name: ctx.machineName })}
          </p>
          {error && <p className="remote-error">{error}</p>}
        </form>
      )}
      {!open && error && <p className="remote-error">{error}</p>}
    </>
  );

  if (bare) {
    return (
      <div className="remote-bare">
        {controls}
        {body}
      </div>
    );
  }
  return (
    <div className="remote-row" data-testid={`remote-available-${c.name}`}>
      <div className="remote-row-main">
        <ConnectorBadge connector={c} size={32} />
        <div className="remote-row-text">
          <div className="remote-row-title">{title}</div>
          {c.blurb && <div className="remote-row-sub">{c.blurb}</div>}
        </div>
        {controls}
      </div>
      {body}
    </div>
  );
}

function originOf(base: string): string {
  try {
    return new URL(base).origin;
  } catch {
    return '';
  }
}

// The sign-in page comes from the cloud's answer; only a web address may be
// loaded into the window, never a script or data address.
function safeSignInAddress(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  try {
    const url = new URL(value);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}

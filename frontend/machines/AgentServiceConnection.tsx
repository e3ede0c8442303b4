import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { agentServicesRequest, isObject, type ApiAnswer } from '../shell/api';
import { pickFolder } from '../shell/bridge';
import {
  ConnectionStatusLine,
  Disclosure,
  ErrorLines,
  NetworkSelect,
  type ServiceNetwork,
} from './ConnectionParts';
import { keepAddress } from './phoneNetwork';
import { useServiceStatus } from './servicePage';
import './phone.css';
import { textOf as text } from '../shell/api/read';

export type AgentServiceMode = 'opencode' | 'dsh';

export function serviceLabel(service: string): string {
  return service === 'opencode' ? 'OpenCode' : 'DS Harness';
}

export interface AgentServiceStatus {
  mode: string;
  running: boolean;
  healthy: boolean;
  status: string;
  detail: string;
  installing: boolean;
  node: boolean;
  installed: Record<string, boolean>;
  networks: ServiceNetwork[];
  default_directory: string;
  home: string;
  qr: string;
  error?: string;
}

export function readAgentServiceStatus(answer: ApiAnswer): AgentServiceStatus {
  const installed: Record<string, boolean> = {};
  if (isObject(answer.installed))
    for (const [mode, ready] of Object.entries(answer.installed)) installed[mode] = ready === true;
  const networks = Array.isArray(answer.networks)
    ? answer.networks
        .filter(isObject)
        .map((item) => ({ address: text(item.address), label: text(item.label) }))
        .filter((item) => item.address !== '')
    : [];
  const status: AgentServiceStatus = {
    mode: text(answer.mode),
    running: answer.running === true,
    healthy: answer.healthy === true,
    status: text(answer.status),
    detail: text(answer.detail),
    installing: answer.installing === true,
    node: answer.node !== false,
    installed,
    networks,
    default_directory: text(answer.default_directory),
    home: text(answer.home),
    qr: text(answer.qr),
  };
  if (typeof answer.error === 'string' && answer.error) status.error = answer.error;
  return status;
}

// Whether the status's connection serves this page's mode and can be used.
export function isUsable(status: AgentServiceStatus, mode: AgentServiceMode): boolean {
  return status.healthy && status.mode === mode;
}

// The state line of a mode's page: its text key and the values it needs.
export function agentStateText(
  status: AgentServiceStatus,
  mode: AgentServiceMode,
): [string, Record<string, string>?] {
  if (status.installing) return ['connections.installing'];
  if (status.running && status.mode !== mode)
    return ['connections.other_running', { name: serviceLabel(status.mode) }];
  if (isUsable(status, mode)) return ['connections.ready'];
  if (status.running)
    return [status.status === 'Connecting' ? 'connections.starting' : 'connections.unavailable'];
  return ['connections.disconnected'];
}

// The server's QR code is SVG markup; an image element shows it, so nothing
// in it can run in the page.
export function qrImageSource(svg: string): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

const pollMs = 2200;

// Lets a phone use OpenCode or DS Harness on this computer: the local server
// prepares the connection tools, starts the connection for a project folder
// on a chosen address and reports its QR code; this page shows that state
// and sends the user's commands.
export function AgentServiceConnection({ mode }: { mode: AgentServiceMode }) {
  const { t, i18n } = useTranslation();
  const name = serviceLabel(mode);
  const [status, setStatus] = useState<AgentServiceStatus | null>(null);
  const [folder, setFolder] = useState('');
  const [address, setAddress] = useState('');

  const takeStatus = useCallback((answer: ApiAnswer) => {
    const next = readAgentServiceStatus(answer);
    setStatus(next);
    setFolder((current) => current || next.default_directory || next.home);
    setAddress((current) =>
      keepAddress(
        current,
        next.networks.map((item) => item.address),
      ),
    );
  }, []);

  const { mounted, loadError, busy, actionError, setActionError, post } = useServiceStatus(
    agentServicesRequest,
    pollMs,
    takeStatus,
    t('connections.unavailable'),
    i18n.language,
  );

  const chooseFolder = async () => {
    try {
      const picked = await pickFolder();
      if (picked && mounted.current) setFolder(picked);
    } catch {
      if (mounted.current) setActionError(t('connections.folder_error'));
    }
  };

  const locked = busy || Boolean(status?.installing);
  const usable = status ? isUsable(status, mode) : false;
  const [stateKey, stateValues] = status ? agentStateText(status, mode) : ['', undefined];

  return (
    <section className="ocean-phone office-service-connection">
      <h2>{t('connections.title', { name })}</h2>
      <p>{t(mode === 'opencode' ? 'connections.opencode_benefit' : 'connections.dsh_benefit')}</p>
      {!status && !loadError && <p>{t('connections.loading')}</p>}
      {status && (
        <div className="ocean-phone-pair">
          <ConnectionStatusLine ready={usable}>{t(stateKey, stateValues)}</ConnectionStatusLine>
          {!status.node ? (
            <p>{t('connections.node_required')}</p>
          ) : status.installed[mode] === false ? (
            <>
              <p>{t('connections.install_hint')}</p>
              <button
                type="button"
                disabled={locked || status.running}
                onClick={() => void post('/install', {})}
              >
                {t(locked ? 'connections.installing' : 'connections.install')}
              </button>
            </>
          ) : (
            <>
              <NetworkSelect
                label={t('connections.network')}
                emptyHint={t('connections.no_network')}
                networks={status.networks}
                value={address}
                disabled={locked || status.running}
                onChange={setAddress}
              />
              <Disclosure summary={t('connections.folder')}>
                <p dir="auto" className="dazaze-connection-folder">
                  {folder}
                </p>
                <button
                  type="button"
                  className="secondary"
                  disabled={locked || status.running}
                  onClick={() => void chooseFolder()}
                >
                  {t('connections.choose_folder')}
                </button>
              </Disclosure>
              {status.running ? (
                <button
                  type="button"
                  className="secondary"
                  disabled={locked}
                  onClick={() => void post('/stop', {})}
                >
                  {t('connections.stop')}
                </button>
              ) : (
                <button
                  type="button"
                  disabled={locked || !address || !folder}
                  onClick={() => void post('/start', { mode, address, directory: folder })}
                >
                  {t(busy ? 'connections.starting' : 'connections.start')}
                </button>
              )}
              {status.running && !usable && status.mode === mode && status.detail && (
                <p role="status">{status.detail}</p>
              )}
            </>
          )}
        </div>
      )}
      {status && usable && status.qr && (
        <div className="ocean-phone-code">
          <img src={qrImageSource(status.qr)} alt={t('connections.qr')} width={232} height={232} />
          <p>{t('connections.scan', { name })}</p>
        </div>
      )}
      <ErrorLines messages={[actionError, status?.error ?? '', loadError]} />
      <p className="ocean-phone-hint">{t('connections.network_hint')}</p>
    </section>
  );
}

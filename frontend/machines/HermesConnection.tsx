import { useCallback, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { hermesRequest, type ApiAnswer } from '../shell/api';
import { openExternal } from '../shell/bridge';
import { ConnectionStatusLine, Disclosure, ErrorLines, NetworkSelect } from './ConnectionParts';
import { keepAddress } from './phoneNetwork';
import { PhoneQrCode } from './PhoneQrCode';
import { hermesInstallUrl } from './serviceSites';
import { useServiceStatus } from './servicePage';
import { copyText } from '../shell/files';
import './phone.css';
import { textOf as text } from '../shell/api/read';

export interface HermesStatus {
  ready: boolean;
  running: boolean;
  installed: boolean;
  can_start?: boolean;
  attached: boolean;
  installation_status: string;
  networks: string[];
  url: string;
  credentials_available?: boolean;
  error?: string;
}

// The user name of a connection started here is always this one; only the
// password is made anew for each connection.
export const hermesUserName = 'tavrel';

export function readHermesStatus(answer: ApiAnswer): HermesStatus {
  const status: HermesStatus = {
    ready: answer.ready === true,
    running: answer.running === true,
    installed: answer.installed === true,
    attached: answer.attached === true,
    installation_status: text(answer.installation_status),
    networks: Array.isArray(answer.networks)
      ? answer.networks.filter((item): item is string => typeof item === 'string' && item !== '')
      : [],
    url: text(answer.url),
  };
  if (typeof answer.can_start === 'boolean') status.can_start = answer.can_start;
  if (typeof answer.credentials_available === 'boolean')
    status.credentials_available = answer.credentials_available;
  if (typeof answer.error === 'string' && answer.error) status.error = answer.error;
  return status;
}

// Whether a connection can be started on this computer: the server says so
// outright, or else an installed Hermes can be started.
export function canStartHere(status: HermesStatus): boolean {
  return status.can_start ?? status.installed;
}

const pollMs = 2500;
const sampleAddress = 'http://192.168.1.20:9119';

const selectAll = (event: { currentTarget: HTMLInputElement }) => event.currentTarget.select();

// Lets a phone use Hermes Agent through this computer: the local server
// starts Hermes here, finds one that runs, or attaches to one at a given
// address, and the page shows the dashboard's address as a QR code with the
// sign-in details of a connection started here.
export function HermesConnection() {
  const { t, i18n } = useTranslation();
  const [status, setStatus] = useState<HermesStatus | null>(null);
  const shownUrl = useRef<string | null>(null);
  const [network, setNetwork] = useState('');
  const [existing, setExisting] = useState('');
  const [password, setPassword] = useState<string | null>(null);
  const [copied, setCopied] = useState(false);

  const takeStatus = useCallback((answer: ApiAnswer) => {
    const next = readHermesStatus(answer);
    // Sign-in details belong to one dashboard address while it is ready.
    if (next.url !== shownUrl.current || !next.ready) setPassword(null);
    shownUrl.current = next.url;
    setStatus(next);
    setNetwork((current) => keepAddress(current, next.networks));
  }, []);

  const service = useServiceStatus(
    hermesRequest,
    pollMs,
    takeStatus,
    t('connections.unavailable'),
    i18n.language,
  );
  const { mounted, loadError, busy, actionError, setActionError, act } = service;

  const post = (suffix: string, body: object) => {
    setCopied(false);
    return service.post(suffix, body);
  };

  const showCredentials = () =>
    act(async () => {
      const answer = await hermesRequest('/credentials', {});
      const shown = text(answer.password);
      if (!shown) throw new Error(t('connections.unavailable'));
      if (mounted.current) setPassword(shown);
    });

  const copy = (url: string) => {
    void copyText(url).then((done) => {
      if (!mounted.current) return;
      if (done) setCopied(true);
      else setActionError(t('hermes_connection.copy_hint'));
    });
  };

  const restricted = status?.installation_status === 'restricted';

  return (
    <section className="ocean-phone office-service-connection">
      <h2>{t('connections.title', { name: 'Hermes Agent' })}</h2>
      <p>{t('hermes_connection.benefit')}</p>
      {status ? (
        <div className="ocean-phone-pair">
          <ConnectionStatusLine ready={status.ready}>
            {t(
              status.ready
                ? 'connections.ready'
                : status.running
                  ? 'connections.starting'
                  : 'connections.disconnected',
            )}
          </ConnectionStatusLine>
          {!status.running && (
            <>
              <button type="button" disabled={busy} onClick={() => void post('/discover', {})}>
                {t('hermes_connection.find')}
              </button>
              {restricted && <p>{t('hermes_connection.restricted_hint')}</p>}
              <Disclosure
                summary={t('hermes_connection.existing')}
                initiallyOpen={!status.installed}
              >
                <form
                  onSubmit={(event) => {
                    event.preventDefault();
                    if (!busy && existing.trim()) void post('/attach', { url: existing });
                  }}
                >
                  <label>
                    {t('hermes_connection.existing_address')}
                    <input
                      dir="ltr"
                      type="url"
                      required
                      placeholder={sampleAddress}
                      value={existing}
                      onChange={(event) => setExisting(event.target.value)}
                    />
                  </label>
                  <p>{t('hermes_connection.existing_hint')}</p>
                  <button type="submit" disabled={busy || !existing.trim()}>
                    {t('hermes_connection.connect_qr')}
                  </button>
                </form>
              </Disclosure>
            </>
          )}
          {canStartHere(status) && !status.attached ? (
            <>
              <NetworkSelect
                label={t('connections.network')}
                emptyHint={t('connections.no_network')}
                networks={status.networks.map((item) => ({ address: item, label: item }))}
                value={network}
                disabled={busy || status.running}
                onChange={setNetwork}
              />
              <button
                type="button"
                disabled={busy || (!status.running && !network)}
                onClick={() =>
                  void (status.running ? post('/stop', {}) : post('/start', { address: network }))
                }
              >
                {t(status.running ? 'connections.stop' : 'connections.start')}
              </button>
            </>
          ) : (
            status.running && (
              <button type="button" disabled={busy} onClick={() => void post('/stop', {})}>
                {t('hermes_connection.detach')}
              </button>
            )
          )}
          {!restricted && !status.installed && !status.running && (
            <Disclosure summary={t('hermes_connection.host_here')}>
              <p>{t('hermes_connection.install_hint')}</p>
              <button
                type="button"
                className="secondary"
                onClick={() => void openExternal(hermesInstallUrl)}
              >
                {t('hermes_connection.install')}
              </button>
            </Disclosure>
          )}
          <p className="ocean-phone-hint">{t('hermes_connection.hint')}</p>
          {status.ready && (
            <>
              {!status.attached && status.credentials_available !== false && (
                <button
                  type="button"
                  className="secondary"
                  disabled={busy}
                  onClick={() => void showCredentials()}
                >
                  {t('hermes_connection.login')}
                </button>
              )}
              {status.attached && <p>{t('hermes_connection.existing_login')}</p>}
              {password !== null && (
                <div className="dazaze-hermes-login">
                  <p>
                    {t('hermes_connection.username')}: <strong>{hermesUserName}</strong>
                  </p>
                  <label>
                    {t('hermes_connection.password')}
                    <input dir="ltr" readOnly value={password} onFocus={selectAll} />
                  </label>
                  <p>{t('hermes_connection.password_hint')}</p>
                </div>
              )}
              <button
                type="button"
                className="secondary"
                onClick={() => void openExternal(status.url)}
              >
                {t('hermes_connection.open')}
              </button>
            </>
          )}
          {status.ready && status.url && (
            <div className="ocean-phone-code">
              <PhoneQrCode value={status.url} />
              <p>{t('hermes_connection.scan')}</p>
              <input
                dir="ltr"
                readOnly
                aria-label={t('hermes_connection.address')}
                value={status.url}
                onFocus={selectAll}
              />
              <button type="button" className="secondary" onClick={() => copy(status.url)}>
                {t(copied ? 'hermes_connection.copied' : 'hermes_connection.copy')}
              </button>
            </div>
          )}
        </div>
      ) : (
        <p>{t('connections.loading')}</p>
      )}
      <ErrorLines messages={[actionError, loadError, status?.error ?? '']} />
    </section>
  );
}

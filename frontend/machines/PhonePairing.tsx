import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isObject, pathSegment, phoneRequest } from '../shell/api';
import {
  chooseKind,
  keepAddress,
  networkKind,
  remainingSeconds,
  type NetworkKind,
} from './phoneNetwork';
import { ErrorLines } from './ConnectionParts';
import { PhoneQrCode } from './PhoneQrCode';
import { phoneTexts } from './phoneTexts';
import { failureMessage, useActions, useStatusPoll } from './servicePage';
import { copyText } from '../shell/files';
import './phone.css';

export interface PhoneDevice {
  id: string;
  name: string;
  state: string;
  verification: string;
}

export interface PhoneStatus {
  addresses: string[];
  devices: PhoneDevice[];
}

interface Pairing {
  code: string;
  expires: number;
}

const text = (value: unknown) => (typeof value === 'string' ? value : String(value ?? ''));

function readStatus(answer: unknown): PhoneStatus {
  const body = isObject(answer) ? answer : {};
  const addresses = Array.isArray(body.addresses)
    ? body.addresses.filter((item): item is string => typeof item === 'string')
    : [];
  const devices = Array.isArray(body.devices)
    ? body.devices.filter(isObject).map((item) => ({
        id: text(item.id),
        name: text(item.name),
        state: text(item.state),
        verification: text(item.verification),
      }))
    : [];
  return { addresses, devices };
}

const pollMs = 2500;

// Pairs the product's phone app with this computer over the local network:
// the user picks a network, shows a short-lived code as a QR code, and
// allows or declines the phones that scanned it.
export function PhonePairing() {
  const { t, i18n } = useTranslation();
  const texts = phoneTexts(i18n.language);
  const [status, setStatus] = useState<PhoneStatus | null>(null);
  const [kind, setKind] = useState<NetworkKind>('wifi');
  const remembered = useRef<NetworkKind | null>(null);
  const [address, setAddressState] = useState('');
  // Pending answers compare against this mirror, not a stale closure.
  const addressRef = useRef('');
  const [pairing, setPairing] = useState<Pairing | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [copied, setCopied] = useState(false);
  const [copyFallback, setCopyFallback] = useState(false);
  const [loadError, setLoadError] = useState('');

  const setAddress = useCallback((next: string) => {
    if (next !== addressRef.current) setPairing(null);
    addressRef.current = next;
    setAddressState(next);
  }, []);

  const takeStatus = useCallback(
    (next: PhoneStatus) => {
      setStatus(next);
      const chosen = chooseKind(next.addresses, remembered.current);
      if (next.addresses.length > 0 && !remembered.current) remembered.current = chosen;
      setKind(chosen);
      const ofKind = next.addresses.filter((item) => networkKind(item) === chosen);
      setAddress(keepAddress(addressRef.current, ofKind));
      setLoadError('');
    },
    [setAddress],
  );

  const mounted = useStatusPoll(
    () => phoneRequest(),
    pollMs,
    (answer) => takeStatus(readStatus(answer)),
    (error) => setLoadError(failureMessage(error) || 'Connection unavailable'),
  );
  const { busy, actionError, setActionError, act } = useActions(mounted, 'Please try again.');

  useEffect(() => {
    const clock = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(clock);
  }, []);

  const chooseNetwork = (next: NetworkKind) => {
    remembered.current = next;
    setKind(next);
    const first = (status?.addresses ?? []).find((item) => networkKind(item) === next) ?? '';
    addressRef.current = first;
    setAddressState(first);
    setPairing(null);
    setActionError('');
  };

  const requestCode = () =>
    act(async () => {
      const forAddress = addressRef.current;
      const answer = await phoneRequest('/pairing', { url: forAddress });
      if (!mounted.current || forAddress !== addressRef.current) return;
      setPairing({ code: text(answer.code), expires: Number(answer.expires) || 0 });
      setCopied(false);
      setCopyFallback(false);
    });

  const deviceAction = (device: PhoneDevice, action: 'approve' | 'revoke') =>
    act(async () => {
      await phoneRequest(`/devices/${pathSegment(device.id, 'device id')}/${action}`, {});
      if (!mounted.current) return;
      setPairing(null);
      const answer = await phoneRequest();
      if (mounted.current) takeStatus(readStatus(answer));
    });

  const revoke = (device: PhoneDevice) => {
    if (device.state !== 'pending' && !window.confirm(texts.removeConfirm(device.name))) return;
    void deviceAction(device, 'revoke');
  };

  const copy = () => {
    if (!pairing) return;
    void copyText(pairing.code).then((done) => {
      if (!mounted.current) return;
      if (done) setCopied(true);
      else setCopyFallback(true);
    });
  };

  const ofKind = (status?.addresses ?? []).filter((item) => networkKind(item) === kind);
  const remaining = pairing ? remainingSeconds(pairing.expires, now) : 0;

  // The tab's own texts are English (or Chinese) in every language of the
  // page, so the section is marked as theirs and set left to right: under
  // Arabic a full stop would otherwise open each sentence. The network
  // switch is in the page's language and keeps the page's direction.
  return (
    <section className="ocean-phone" lang={texts.lang} dir="ltr">
      <h2>{texts.title}</h2>
      <p>{texts.lead}</p>
      <div className="ocean-phone-pair">
        <h3>{texts.pairTitle}</h3>
        <ol>
          <li>{texts.step1}</li>
          <li>{texts.step2}</li>
        </ol>
        <p className="ocean-phone-hint">{texts.hint}</p>
      </div>
      <div
        className="ocean-phone-network"
        role="group"
        aria-label={t('phone_network.label')}
        lang={i18n.language}
        dir={i18n.dir()}
      >
        <button type="button" aria-pressed={kind === 'wifi'} onClick={() => chooseNetwork('wifi')}>
          {t('phone_network.wifi')}
        </button>
        <button
          type="button"
          aria-pressed={kind === 'tailscale'}
          onClick={() => chooseNetwork('tailscale')}
        >
          Tailscale
        </button>
        <p>
          {t(kind === 'tailscale' ? 'phone_network.tailscale_hint' : 'phone_network.wifi_hint')}
        </p>
      </div>
      {status && ofKind.length > 1 && (
        <label>
          {texts.connectOver}
          <select
            aria-label={texts.address}
            value={address}
            onChange={(event) => setAddress(event.target.value)}
          >
            {ofKind.map((item) => (
              <option key={item} value={item}>
                {item}
              </option>
            ))}
          </select>
        </label>
      )}
      {status && ofKind.length === 0 && (
        <p role="status" lang={i18n.language} dir={i18n.dir()}>
          {t(
            kind === 'tailscale' ? 'phone_network.tailscale_missing' : 'phone_network.wifi_missing',
          )}
        </p>
      )}
      <button
        type="button"
        disabled={busy || !address || Boolean(loadError)}
        onClick={() => void requestCode()}
      >
        {busy ? texts.preparing : pairing ? texts.newCode : texts.showCode}
      </button>
      {pairing && (
        <div className="ocean-phone-code">
          {remaining > 0 ? (
            <>
              <PhoneQrCode value={pairing.code} />
              <p role="status">{texts.expires(remaining)}</p>
              <button type="button" className="secondary" onClick={copy}>
                {copied ? texts.copied : texts.copy}
              </button>
              {copyFallback && (
                <label className="ocean-phone-fallback">
                  {texts.selectCopy}
                  <textarea
                    aria-label={texts.code}
                    readOnly
                    spellCheck={false}
                    value={pairing.code}
                    onFocus={(event) => event.currentTarget.select()}
                  />
                </label>
              )}
            </>
          ) : (
            <p role="status">{texts.expired}</p>
          )}
        </div>
      )}
      <ErrorLines messages={[actionError, loadError]} />
      {!status && !loadError && <p>{texts.loading}</p>}
      {status && status.devices.length > 0 && (
        <div>
          <h3>{texts.phones}</h3>
          {status.devices.map((device) => {
            const pending = device.state === 'pending';
            return (
              <article key={device.id} className="ocean-phone-device">
                <strong dir="auto">{device.name}</strong>
                <p>{pending ? texts.waiting : texts.paired}</p>
                {pending && (
                  <>
                    <strong className="ocean-phone-verification">{device.verification}</strong>
                    <p>{texts.match}</p>
                  </>
                )}
                <div className="ocean-phone-actions">
                  {pending && (
                    <button
                      type="button"
                      disabled={busy}
                      onClick={() => void deviceAction(device, 'approve')}
                    >
                      {texts.allow}
                    </button>
                  )}
                  <button
                    type="button"
                    className="secondary"
                    disabled={busy}
                    onClick={() => revoke(device)}
                  >
                    {pending ? texts.decline : texts.remove}
                  </button>
                </div>
              </article>
            );
          })}
        </div>
      )}
    </section>
  );
}

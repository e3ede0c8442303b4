// An app that can be connected on a remote computer directly: by a secret
// typed here or a browser sign-in, each sealed in this window to the
// machine's key. The rows of the connectors tab share its context.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { type Connector } from '../shell/api/connectors';
import { ConnectorBadge } from '../shell/icons';
import {
  connectManagedForMachine,
  connectSealed,
  getCloudBase,
  isWalletEnabled,
  sendSealedManagedGrant,
  startManagedOauth,
  type Machine,
  answerFailure,
  shownError,
} from '../shell/api';
import { usePoll } from '../shell/usePoll';
import {
  canConnectInBrowser,
  managedGrantPlaintext,
  type CloudConnection,
} from './remoteConnectorsModel';
import { sealToMachine } from './sealing';
import './remoteConnectors.css';

/** Pause between the reloads while a browser sign-in is awaited. */
export const waitingReloadMs = 4000;
/** Reloads before the waiting gives up (three minutes). */
export const waitingReloads = 45;

const grantMessageType = 'quillmarsh-managed-grant';

export interface Context {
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

export function RemoteConnectorRow({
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

  // The start of a browser sign-in is busy until it is answered: a second
  // click neither asks again nor opens a second sign-in.
  const startingRef = useRef(false);
  const [starting, setStarting] = useState(false);
  const connectInBrowser = async () => {
    if (startingRef.current) return;
    startingRef.current = true;
    setStarting(true);
    try {
      await startSignIn();
    } catch (failure) {
      setError(shownError(failure, t('outcome.write_failed')));
    } finally {
      startingRef.current = false;
      setStarting(false);
    }
  };
  const startSignIn = async () => {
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
    const started = await startManagedOauth(c.name, ctx.machine.id, sealKey).catch(
      (failure: unknown) => {
        popup?.close();
        throw failure;
      },
    );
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
          disabled={waiting || starting}
          aria-busy={waiting || starting}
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

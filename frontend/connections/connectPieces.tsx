// The pieces the connect form and the add-connection dialog's panes share:
// the cloud sign-in state and its inline sign-in, the one-click button and
// its start, the manual fields and their connect, the error line and the
// recommended foot.
//
// Tokens typed here are secrets: they live only in the inputs' state until
// they are sent, are never logged, and secret fields are password inputs.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  cloudSignIn,
  connectConnector,
  notifyCloudChanged,
  waitForCloudSignIn,
} from '../shell/api';
import { errorText, listOf, type CloudStatus, type Connector, type ConnectorField } from './model';
import { useMountedRef } from '../shell/useMountedRef';
import { useSignInStart } from './useSignInStart';

export type CloudState = 'pending' | 'in' | 'out';

export function cloudState(cloud: CloudStatus | null | undefined): CloudState {
  if (!cloud || typeof cloud.signed_in !== 'boolean') return 'pending';
  return cloud.signed_in ? 'in' : 'out';
}

// Every one-click start follows the one sign-in start rule: `started` is
// the short "Check your browser…" stretch after a start (and while it is
// sent), `begun` says a start has succeeded in this view.
export function useOneClickStart(fallback: string) {
  const { busy, begun, error, start } = useSignInStart(fallback);
  return { started: busy, begun, error, start };
}

// Sends typed fields to connect an app, with the in-flight flag and the
// error line the manual panes show. Values go to the server exactly as
// given: it judges required fields and the shape of every token. Nothing is
// set once the pane has gone.
export function useFieldsConnect(name: string, fallback: string, onConnected: () => void) {
  const [validating, setValidating] = useState(false);
  const [error, setError] = useState('');
  const live = useMountedRef();
  const connect = async (fields: Record<string, string>) => {
    setValidating(true);
    setError('');
    try {
      const answer = await connectConnector(name, { fields });
      if (!live.current) return;
      if (answer.ok === true) {
        onConnected();
        return;
      }
      setError(errorText(answer) || fallback);
    } catch {
      if (live.current) setError(fallback);
    } finally {
      if (live.current) setValidating(false);
    }
  };
  return { validating, error, connect };
}

export function ErrorLine({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="conn-error" role="alert">
      {text}
    </div>
  );
}

export function CloudStatusPending() {
  const { t } = useTranslation();
  return (
    <div className="conn-hint" role="status">
      {t('cloud.checking')}
    </div>
  );
}

export function InlineCloudSignIn({
  blurb,
  onSignedIn,
}: {
  blurb?: string;
  onSignedIn?: () => void;
}) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const cancelWait = useRef<(() => void) | null>(null);
  const live = useMountedRef();
  const signedIn = useRef(onSignedIn);
  signedIn.current = onSignedIn;
  useEffect(() => {
    return () => {
      cancelWait.current?.();
      cancelWait.current = null;
    };
  }, []);
  const signIn = async () => {
    setError('');
    setBusy(true);
    try {
      await cloudSignIn();
    } catch (failure) {
      if (!live.current) return;
      setBusy(false);
      const message = failure instanceof Error ? failure.message : '';
      setError(message || 'Could not start sign-in. Please try again.');
      return;
    }
    if (!live.current) return;
    cancelWait.current?.();
    cancelWait.current = waitForCloudSignIn((status) => {
      cancelWait.current = null;
      if (!live.current) return;
      setBusy(false);
      if (status && status.signed_in === true) {
        notifyCloudChanged();
        signedIn.current?.();
      }
    });
  };
  return (
    <div className="conn-signin">
      <button
        type="button"
        className="conn-pill conn-pill-accent conn-wide"
        disabled={busy}
        onClick={() => void signIn()}
      >
        {busy ? t('cloud.check_browser') : t('cloud.sign_in')}
      </button>
      {error && (
        <div className="conn-error" role="alert">
          {error}
        </div>
      )}
      <div className="conn-hint">{blurb ?? t('misc.cloud_signin.blurb')}</div>
    </div>
  );
}

// Shows the one-click control while signed in, the inline sign-in while
// signed out, and the pending line while the cloud status is not known.
export function CloudGate({
  cloud,
  blurb,
  onSignedIn,
  children,
}: {
  cloud: CloudStatus | null | undefined;
  blurb?: string;
  onSignedIn?: () => void;
  children: ReactNode;
}) {
  const state = cloudState(cloud);
  if (state === 'in') return <>{children}</>;
  if (state === 'out') return <InlineCloudSignIn blurb={blurb} onSignedIn={onSignedIn} />;
  return <CloudStatusPending />;
}

export function OneClickButton({
  label,
  started,
  disabled,
  onClick,
  wide,
}: {
  label: string;
  started: boolean;
  disabled?: boolean;
  onClick: () => void;
  wide?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <button
      type="button"
      className={`conn-pill conn-pill-accent${wide ? ' conn-wide' : ''}`}
      disabled={started || disabled}
      onClick={onClick}
    >
      {started ? t('manage.check_browser') : label}
    </button>
  );
}

export function ManualFields({ c, onConnected }: { c: Connector; onConnected: () => void }) {
  const { t } = useTranslation();
  const [values, setValues] = useState<Record<string, string>>({});
  const { validating, error, connect } = useFieldsConnect(
    c.name,
    t('manage.could_not_connect'),
    onConnected,
  );
  const fields = listOf<ConnectorField>(c.fields).filter((f) => typeof f?.key === 'string');
  const instructions = listOf<unknown>(c.instructions).filter(
    (line): line is string => typeof line === 'string',
  );
  return (
    <div className="conn-form">
      {instructions.length > 0 && (
        <ol className="conn-steps">
          {instructions.map((line, index) => (
            <li key={index}>{line}</li>
          ))}
        </ol>
      )}
      {fields.map((field) => {
        const id = `conn-field-${c.name}-${field.key}`;
        return (
          <div className="conn-field" key={field.key}>
            <label htmlFor={id}>
              {field.label || field.key}
              {field.required !== true && (
                <>
                  {' '}
                  <em className="conn-faint">{t('manage.optional')}</em>
                </>
              )}
            </label>
            <input
              id={id}
              type={field.secret === true ? 'password' : 'text'}
              autoComplete={field.secret === true ? 'new-password' : 'off'}
              placeholder={field.placeholder ?? ''}
              spellCheck={false}
              value={values[field.key] ?? ''}
              onChange={(event) => {
                const value = event.target.value;
                setValues((old) => ({ ...old, [field.key]: value }));
              }}
            />
            {field.help && <div className="conn-hint">{field.help}</div>}
          </div>
        );
      })}
      <button
        type="button"
        className="conn-pill conn-pill-accent"
        disabled={validating}
        onClick={() => void connect({ ...values })}
      >
        {validating ? t('manage.validating') : t('manage.connect')}
      </button>
      <ErrorLine text={error} />
    </div>
  );
}

export function RecommendedFoot({ text }: { text: string }) {
  const { t } = useTranslation();
  return (
    <div className="conn-foot">
      <span className="conn-tag conn-tag-accent">{t('modal.recommended')}</span> {text}
    </div>
  );
}

// Getting an app connected on this computer: the connect form (one-click
// sign-in through the vendor's hosted sign-in or the cloud account, and the
// manual form built from the connector's fields), the add-connection dialog
// with its one-click and manual panes, and the inline cloud sign-in.
//
// Tokens typed here are secrets: they live only in the inputs' state until
// they are sent, are never logged, and secret fields are password inputs.
// Sign-in addresses that a start answer carries open in the system browser
// through the shell's opener and are never shown on the page.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  cloudSignIn,
  connectConnector,
  connectManaged,
  connectViaMcp,
  fetchConnectors,
  notifyCloudChanged,
  waitForCloudSignIn,
} from '../shell/api';
import { ConnectorBadge } from '../shell/icons';
import {
  errorText,
  listOf,
  readConnectors,
  type CloudStatus,
  type Connector,
  type ConnectorField,
} from './model';
import { PaneSwitch } from './PaneSwitch';
import { useMountedRef } from '../shell/useMountedRef';
import { usePoll } from '../shell/usePoll';
import { useSignInStart } from './useSignInStart';
import { Dialog } from '../shell/layers/Dialog';
import { ModalHead } from './ModalHead';

// How long the MCP pane waits between reads of the list while a browser
// sign-in is under way.
const signInWaitMs = 2000;

type CloudState = 'pending' | 'in' | 'out';

export function cloudState(cloud: CloudStatus | null | undefined): CloudState {
  if (!cloud || typeof cloud.signed_in !== 'boolean') return 'pending';
  return cloud.signed_in ? 'in' : 'out';
}

// Every one-click start follows the one sign-in start rule: `started` is
// the short "Check your browser…" stretch after a start (and while it is
// sent), `begun` says a start has succeeded in this view.
function useOneClickStart(fallback: string) {
  const { busy, begun, error, start } = useSignInStart(fallback);
  return { started: busy, begun, error, start };
}

// Sends typed fields to connect an app, with the in-flight flag and the
// error line the manual panes show. Values go to the server exactly as
// given: it judges required fields and the shape of every token. Nothing is
// set once the pane has gone.
function useFieldsConnect(name: string, fallback: string, onConnected: () => void) {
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

function ErrorLine({ text }: { text: string }) {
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
function CloudGate({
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

function OneClickButton({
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

function ManualFields({ c, onConnected }: { c: Connector; onConnected: () => void }) {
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

export function ConnectorConnectForm({
  c,
  cloud,
  onConnected,
  manualOnly = false,
}: {
  c: Connector;
  cloud: CloudStatus | null | undefined;
  onConnected: () => void;
  manualOnly?: boolean;
}) {
  const { t } = useTranslation();
  const mcp = useOneClickStart(t('manage.could_not_start_connect'));
  const managed = useOneClickStart(t('manage.could_not_start_managed'));
  const title = c.title || c.name;
  const hasFields = listOf(c.fields).length > 0;
  const state = cloudState(cloud);
  const showMcp = Boolean(c.mcp) && !manualOnly;
  const showManaged = Boolean(c.managed) && !c.mcp && !manualOnly;
  const paused = c.managed_paused === true;
  return (
    <div className="conn-connect">
      {showMcp && (
        <div className="conn-oneclick">
          <OneClickButton
            label={t('manage.connect_one_click', { title })}
            started={mcp.started}
            onClick={() => void mcp.start(() => connectViaMcp(c.name))}
          />
          <ErrorLine text={mcp.error} />
          {hasFields && <div className="conn-hint">{t('manage.or_connect_manually')}</div>}
        </div>
      )}
      {showManaged && (
        <div className="conn-oneclick">
          {paused ? (
            <>
              <button type="button" className="conn-pill conn-pill-accent" disabled>
                {t('manage.connect_one_click', { title })}{' '}
                <span className="conn-tag conn-tag-neutral">{t('manage.coming_soon')}</span>
              </button>
              <div className="conn-hint">{t('manage.one_click_coming')}</div>
            </>
          ) : (
            <CloudGate cloud={cloud} blurb={t('manage.signin_unlocks', { title })}>
              <OneClickButton
                label={t('manage.connect_one_click', { title })}
                started={managed.started}
                onClick={() => void managed.start(() => connectManaged(c.name))}
              />
            </CloudGate>
          )}
          <ErrorLine text={managed.error} />
          {!paused && state === 'in' && (
            <div className="conn-hint">{t('manage.or_connect_manually')}</div>
          )}
        </div>
      )}
      <ManualFields c={c} onConnected={onConnected} />
    </div>
  );
}

function RecommendedFoot({ text }: { text: string }) {
  const { t } = useTranslation();
  return (
    <div className="conn-foot">
      <span className="conn-tag conn-tag-accent">{t('modal.recommended')}</span> {text}
    </div>
  );
}

export function McpOneClickPane({ c, onConnected }: { c: Connector; onConnected: () => void }) {
  const { t } = useTranslation();
  const { started, begun, error, start } = useOneClickStart(t('modal.could_not_start_connect'));
  const title = c.title || c.name;
  const connected = useRef(onConnected);
  connected.current = onConnected;
  const seen = useRef(false);
  // Once the browser sign-in is under way, this pane watches the list
  // itself, so the dialog closes as soon as the app shows up connected. One
  // read at a time, 2 s after the last one answered; a failed read is simply
  // asked again.
  usePoll(
    async (current) => {
      if (seen.current) return;
      const list = await fetchConnectors();
      if (!current() || seen.current) return;
      const found = readConnectors(list).find((entry) => entry.name === c.name);
      if (found?.connected === true) {
        seen.current = true;
        connected.current();
      }
    },
    signInWaitMs,
    begun,
    { restartKey: c.name, immediate: false },
  );
  return (
    <div className="conn-pane">
      <p className="conn-blurb">{t('modal.mcp_blurb', { title })}</p>
      <OneClickButton
        wide
        label={t('modal.connect_title', { title })}
        started={started}
        onClick={() => void start(() => connectViaMcp(c.name))}
      />
      <ErrorLine text={error} />
      <RecommendedFoot text={t('modal.mcp_recommended_foot', { title })} />
    </div>
  );
}

export function ManagedOneClickPane({
  c,
  cloud,
}: {
  c: Connector;
  cloud: CloudStatus | null | undefined;
}) {
  const { t } = useTranslation();
  const { started, error, start } = useOneClickStart(t('modal.could_not_start_connect'));
  const title = c.title || c.name;
  return (
    <div className="conn-pane">
      <p className="conn-blurb">{t('modal.generic_blurb', { title })}</p>
      <CloudGate cloud={cloud}>
        <OneClickButton
          wide
          label={t('modal.connect_title', { title })}
          started={started}
          onClick={() => void start(() => connectManaged(c.name))}
        />
      </CloudGate>
      <ErrorLine text={error} />
      <RecommendedFoot text={t('modal.tokens_stay_local')} />
    </div>
  );
}

// Always installs Slack itself; the connector is taken for the pane's
// uniform properties.
export function AddToSlackPane({ cloud }: { c: Connector; cloud: CloudStatus | null | undefined }) {
  const { t } = useTranslation();
  const { started, error, start } = useOneClickStart(t('modal.could_not_start_install'));
  const [needsSignIn, setNeedsSignIn] = useState(false);
  const install = () =>
    void start(
      () => connectManaged('slack'),
      (answer) => {
        if (answer.signed_in === false) {
          setNeedsSignIn(true);
          return true;
        }
        return false;
      },
    );
  const restart = () => {
    setNeedsSignIn(false);
    install();
  };
  const state = cloudState(cloud);
  let control: ReactNode;
  if (started) {
    control = (
      <button type="button" className="conn-pill conn-pill-accent conn-wide" disabled>
        {t('manage.check_browser')}
      </button>
    );
  } else if (needsSignIn) {
    control = <InlineCloudSignIn onSignedIn={restart} />;
  } else if (state === 'in') {
    control = (
      <button type="button" className="conn-pill conn-pill-accent conn-wide" onClick={install}>
        {t('modal.add_to_slack')}
      </button>
    );
  } else if (state === 'out') {
    control = <InlineCloudSignIn onSignedIn={install} />;
  } else {
    control = <CloudStatusPending />;
  }
  return (
    <div className="conn-pane">
      <p className="conn-blurb">{t('modal.slack_blurb')}</p>
      {control}
      <ErrorLine text={error} />
      <RecommendedFoot text={t('modal.slack_recommended_foot')} />
    </div>
  );
}

export function InstallGithubAppPane({
  c,
  cloud,
  flow,
}: {
  c: Connector;
  cloud: CloudStatus | null | undefined;
  flow?: string;
}) {
  const { t } = useTranslation();
  const { started, error, start } = useOneClickStart(t('modal.could_not_start_install'));
  const install = flow === 'install';
  return (
    <div className="conn-pane">
      <p className="conn-blurb">
        {t(install ? 'modal.github_install_blurb' : 'modal.github_blurb')}
      </p>
      <CloudGate cloud={cloud}>
        <OneClickButton
          wide
          label={t(install ? 'modal.choose_github_account' : 'modal.connect_github')}
          started={started}
          onClick={() => void start(() => connectManaged(c.name, flow ? { flow } : {}))}
        />
      </CloudGate>
      <ErrorLine text={error} />
      <RecommendedFoot text={t('modal.github_recommended_foot')} />
    </div>
  );
}

export function HubspotAccessPane({
  c,
  cloud,
}: {
  c: Connector;
  cloud: CloudStatus | null | undefined;
}) {
  const { t } = useTranslation();
  const { started, error, start } = useOneClickStart(t('modal.could_not_start_connect'));
  const [access, setAccess] = useState<'read' | 'write'>('read');
  const choices = [
    { value: 'read', label: 'modal.hubspot_readonly', line: 'modal.hubspot_readonly_blurb' },
    { value: 'write', label: 'modal.hubspot_readwrite', line: 'modal.hubspot_readwrite_blurb' },
  ] as const;
  return (
    <div className="conn-pane">
      <p className="conn-blurb">{t('modal.hubspot_blurb')}</p>
      <div className="conn-choices" role="radiogroup">
        {choices.map((choice) => (
          <label key={choice.value} className="conn-choice">
            <input
              type="radio"
              name="hubspot-access"
              value={choice.value}
              checked={access === choice.value}
              onChange={() => setAccess(choice.value)}
            />
            <span>
              <strong>{t(choice.label)}</strong>
              <span className="conn-hint">{t(choice.line)}</span>
            </span>
          </label>
        ))}
      </div>
      <CloudGate cloud={cloud}>
        <OneClickButton
          wide
          label={t('modal.connect_hubspot')}
          started={started}
          onClick={() => void start(() => connectManaged(c.name, { access }))}
        />
      </CloudGate>
      <ErrorLine text={error} />
      <div className="conn-foot">{t('modal.hubspot_foot')}</div>
    </div>
  );
}

export function SlackManualPane({ onConnected }: { onConnected: () => void }) {
  const { t } = useTranslation();
  const [bot, setBot] = useState('');
  const [app, setApp] = useState('');
  const { validating, error, connect } = useFieldsConnect(
    'slack',
    t('modal.could_not_connect'),
    onConnected,
  );
  const blank = !bot.trim() || !app.trim();
  return (
    <div className="conn-pane">
      <ol className="conn-steps">
        <li>{t('modal.slack_manual_step1')}</li>
        <li>{t('modal.slack_manual_step2')}</li>
        <li>{t('modal.slack_manual_step3')}</li>
      </ol>
      <input
        type="password"
        autoComplete="new-password"
        spellCheck={false}
        aria-label={t('modal.bot_token_placeholder')}
        placeholder={t('modal.bot_token_placeholder')}
        value={bot}
        onChange={(event) => setBot(event.target.value)}
      />
      <input
        type="password"
        autoComplete="new-password"
        spellCheck={false}
        aria-label={t('modal.app_token_placeholder')}
        placeholder={t('modal.app_token_placeholder')}
        value={app}
        onChange={(event) => setApp(event.target.value)}
      />
      <button
        type="button"
        className="conn-pill conn-pill-accent conn-wide"
        disabled={validating || blank}
        onClick={() => void connect({ bot_token: bot.trim(), app_token: app.trim() })}
      >
        {validating ? t('modal.validating') : t('modal.connect')}
      </button>
      <ErrorLine text={error} />
      <div className="conn-warn">{t('modal.slack_manual_pause_note')}</div>
    </div>
  );
}

const twoPaneNames = new Set(['slack', 'hubspot', 'github', 'notion', 'attio']);

export function offersTwoPanes(c: Connector): boolean {
  return twoPaneNames.has(c.name) || (Boolean(c.mcp) && listOf(c.fields).length > 0);
}

export function AddConnectionModal({
  c,
  cloud,
  title,
  githubFlow,
  onClose,
  onChanged,
}: {
  c: Connector;
  cloud: CloudStatus | null | undefined;
  title?: string;
  githubFlow?: string;
  onClose: () => void;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  const [pane, setPane] = useState<'one' | 'manual'>('one');
  // Escape closes the dialog (the dialog frame's), wherever the focus is in it.
  const heading = title ?? t('modal.connect_title', { title: c.title || c.name });
  const connected = () => {
    onChanged();
    onClose();
  };
  const oneClick = () => {
    if (c.mcp) return <McpOneClickPane c={c} onConnected={connected} />;
    if (c.name === 'hubspot') return <HubspotAccessPane c={c} cloud={cloud} />;
    if (c.name === 'github') return <InstallGithubAppPane c={c} cloud={cloud} flow={githubFlow} />;
    if (c.name === 'slack') return <AddToSlackPane c={c} cloud={cloud} />;
    return <ManagedOneClickPane c={c} cloud={cloud} />;
  };
  const manual = () =>
    c.name === 'slack' ? (
      <SlackManualPane onConnected={connected} />
    ) : (
      <ConnectorConnectForm c={c} cloud={cloud} onConnected={connected} manualOnly />
    );
  let body: ReactNode;
  if (offersTwoPanes(c)) {
    body = (
      <>
        <PaneSwitch
          keys={['one', 'manual'] as const}
          current={pane}
          label={(key) => t(key === 'one' ? 'modal.one_click' : 'modal.manual')}
          onPick={setPane}
        />
        {pane === 'one' ? oneClick() : manual()}
      </>
    );
  } else if (c.mcp) {
    body = <McpOneClickPane c={c} onConnected={connected} />;
  } else {
    body = <ConnectorConnectForm c={c} cloud={cloud} onConnected={connected} />;
  }
  // A click beside the dialog closes it only while nothing is typed in it,
  // so a stray click never throws away a pasted token.
  const box = useRef<HTMLDivElement | null>(null);
  const backdropClick = () => {
    const typed = Array.from(
      box.current?.querySelectorAll<HTMLInputElement | HTMLTextAreaElement>(
        'input:not([type=radio]):not([type=checkbox]), textarea',
      ) ?? [],
    ).some((field) => field.value !== '');
    if (!typed) onClose();
  };
  return (
    <Dialog className="conn-modal-layer" label={heading} onClose={onClose}>
      <div className="conn-backdrop" data-testid="conn-backdrop" onClick={backdropClick} />
      <div ref={box} className="conn-modal">
        <ModalHead
          badge={<ConnectorBadge connector={c} size={34} title={c.title} />}
          heading={heading}
          onClose={onClose}
        />
        {body}
      </div>
    </Dialog>
  );
}

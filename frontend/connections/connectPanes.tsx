// The panes of the add-connection dialog: the one-click panes of an MCP
// app, a managed app, Slack, GitHub and HubSpot, and Slack's manual pane.
// Sign-in addresses that a start answer carries open in the system browser
// through the shell's opener and are never shown on the page.
import { useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { connectManaged, connectViaMcp, fetchConnectors } from '../shell/api';
import { readConnectors, type CloudStatus, type Connector } from './model';
import { usePoll } from '../shell/usePoll';
import {
  CloudGate,
  CloudStatusPending,
  ErrorLine,
  InlineCloudSignIn,
  OneClickButton,
  RecommendedFoot,
  cloudState,
  useFieldsConnect,
  useOneClickStart,
} from './connectPieces';

// How long the MCP pane waits between reads of the list while a browser
// sign-in is under way.
const signInWaitMs = 2000;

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

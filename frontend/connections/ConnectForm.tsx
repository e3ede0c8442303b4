// Getting an app connected on this computer: the connect form (one-click
// sign-in through the vendor's hosted sign-in or the cloud account, and the
// manual form built from the connector's fields) and the add-connection
// dialog. The dialog's panes are in connectPanes.tsx, and the pieces both
// share (the inline cloud sign-in among them) in connectPieces.tsx.
//
// Tokens typed here are secrets: they live only in the inputs' state until
// they are sent, are never logged, and secret fields are password inputs.
// Sign-in addresses that a start answer carries open in the system browser
// through the shell's opener and are never shown on the page.
import { useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { connectManaged, connectViaMcp } from '../shell/api';
import { ConnectorBadge } from '../shell/icons';
import { listOf, type CloudStatus, type Connector } from './model';
import { PaneSwitch } from './PaneSwitch';
import { Dialog } from '../shell/layers/Dialog';
import { ModalHead } from './ModalHead';
import {
  CloudGate,
  ErrorLine,
  ManualFields,
  OneClickButton,
  cloudState,
  useOneClickStart,
} from './connectPieces';
import {
  AddToSlackPane,
  HubspotAccessPane,
  InstallGithubAppPane,
  ManagedOneClickPane,
  McpOneClickPane,
  SlackManualPane,
} from './connectPanes';

export { CloudStatusPending, InlineCloudSignIn, cloudState } from './connectPieces';
export {
  AddToSlackPane,
  HubspotAccessPane,
  InstallGithubAppPane,
  ManagedOneClickPane,
  McpOneClickPane,
  SlackManualPane,
} from './connectPanes';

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

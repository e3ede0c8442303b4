// The dialogs that prepare a machine for a sandbox type: the Windows setup
// and its removal, and the OpenShell setup with its checks and download.
import type { ReactNode } from 'react';
import type { Write } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import type { TFunction } from 'i18next';
import { openExternal } from '../shell/bridge';
import { ModalFrame } from './sandboxPieces';
import {
  dockerDesktopMacDocs,
  dockerHostNetworkDocs,
  formatElapsed,
  setupPanelModel,
  stepSatisfied,
  windowsSetupChanges,
  type RowState,
  type SandboxReadiness,
  type SandboxSetupJob,
} from './sandboxModel';

export type WindowsStep = 'ask' | 'working' | 'done' | 'failed';

function ChangeList({ t, kind }: { t: TFunction; kind: 'setup' | 'remove' }) {
  return (
    <ul className="sbx-changes">
      {windowsSetupChanges.map((change) => (
        <li key={change}>
          <div className="sbx-title">{t(`settingsx.sandbox.setup_change_${change}`)}</div>
          <div className="sbx-desc">{t(`settingsx.sandbox.${kind}_change_${change}_desc`)}</div>
        </li>
      ))}
    </ul>
  );
}

export function WindowsSetupDialog({
  t,
  step,
  result,
  onNotNow,
  onSetUp,
  onDone,
  onClose,
  onTryAgain,
}: {
  t: TFunction;
  step: WindowsStep;
  result: { checked?: string; error?: string } | null;
  onNotNow: () => void;
  onSetUp: () => void;
  onDone: () => void;
  onClose: () => void;
  onTryAgain: () => void;
}) {
  if (step === 'ask')
    return (
      <ModalFrame label={t('settingsx.sandbox.setup_title')}>
        <h2 className="sbx-dialog-title">{t('settingsx.sandbox.setup_title')}</h2>
        <p className="sbx-text">{t('settingsx.sandbox.setup_intro')}</p>
        <h3 className="sbx-subhead">{t('settingsx.sandbox.setup_changes')}</h3>
        <ChangeList t={t} kind="setup" />
        <div className="sbx-dialog-foot">
          <span className="sbx-note">{t('settingsx.sandbox.setup_not_now_note')}</span>
          <button type="button" className="sbx-button" onClick={onNotNow}>
            {t('settingsx.sandbox.not_now')}
          </button>
          <button type="button" className="sbx-button primary" onClick={onSetUp}>
            {t('settingsx.sandbox.set_up_now')}
          </button>
        </div>
      </ModalFrame>
    );
  if (step === 'working')
    return (
      <ModalFrame label={t('settingsx.sandbox.setup_working_title')}>
        <h2 className="sbx-dialog-title">{t('settingsx.sandbox.setup_working_title')}</h2>
        <p className="sbx-text">{t('settingsx.sandbox.setup_working_intro')}</p>
        <p className="sbx-spin-line" role="status">
          <span className="sbx-spinner" aria-hidden="true" />
          {t('settingsx.sandbox.setup_waiting')}
        </p>
      </ModalFrame>
    );
  if (step === 'done')
    return (
      <ModalFrame label={t('settingsx.sandbox.setup_done_title')}>
        <h2 className="sbx-dialog-title">{t('settingsx.sandbox.setup_done_title')}</h2>
        <p className="sbx-text">{t('settingsx.sandbox.setup_done_intro')}</p>
        <p className="sbx-ok-box">
          {t('settingsx.sandbox.setup_done_box', { checked: result?.checked ?? '' })}
        </p>
        <div className="sbx-dialog-foot">
          <button type="button" className="sbx-button primary" onClick={onDone}>
            {t('settingsx.sandbox.done')}
          </button>
        </div>
      </ModalFrame>
    );
  return (
    <ModalFrame label={t('settingsx.sandbox.setup_failed_title')}>
      <h2 className="sbx-dialog-title">{t('settingsx.sandbox.setup_failed_title')}</h2>
      <p className="sbx-text">{t('settingsx.sandbox.setup_failed_intro')}</p>
      <pre className="sbx-error-box">{result?.error ?? ''}</pre>
      <div className="sbx-dialog-foot">
        <button type="button" className="sbx-button" onClick={onClose}>
          {t('settingsx.sandbox.close')}
        </button>
        <button type="button" className="sbx-button primary" onClick={onTryAgain}>
          {t('settingsx.sandbox.try_again')}
        </button>
      </div>
    </ModalFrame>
  );
}

export function WindowsRemovalDialog({
  t,
  working,
  onCancel,
  onRemove,
}: {
  t: TFunction;
  working: boolean;
  onCancel: () => void;
  onRemove: () => void;
}) {
  return (
    <ModalFrame label={t('settingsx.sandbox.remove_title')}>
      <h2 className="sbx-dialog-title">{t('settingsx.sandbox.remove_title')}</h2>
      <p className="sbx-text">{t('settingsx.sandbox.remove_intro')}</p>
      <h3 className="sbx-subhead">{t('settingsx.sandbox.remove_what')}</h3>
      <ChangeList t={t} kind="remove" />
      <div className="sbx-dialog-foot">
        <span className="sbx-note">{t('settingsx.sandbox.remove_keep_note')}</span>
        <button type="button" className="sbx-button" disabled={working} onClick={onCancel}>
          {t('settingsx.sandbox.cancel')}
        </button>
        <button type="button" className="sbx-button danger" disabled={working} onClick={onRemove}>
          {working ? t('settingsx.sandbox.setup_waiting') : t('settingsx.sandbox.remove')}
        </button>
      </div>
    </ModalFrame>
  );
}

function Mark({ state }: { state: RowState }) {
  if (state === 'run') return <span className="sbx-spinner" data-mark="run" aria-hidden="true" />;
  return (
    <span className={`sbx-mark ${state}`} data-mark={state} aria-hidden="true">
      {state === 'ok' ? '✓' : state === 'bad' ? '!' : ''}
    </span>
  );
}

function Link({ href, children }: { href: string; children: string }) {
  return (
    <button type="button" className="sbx-link" onClick={() => void openExternal(href)}>
      {children}
    </button>
  );
}

export interface SandboxSetupPanelProps {
  t: TFunction;
  platform: string;
  readiness: SandboxReadiness | null;
  // The latest read of the readiness failed: `readiness` holds the checks
  // last read, if any.
  readinessFailed?: boolean;
  job: SandboxSetupJob | null;
  ready: boolean;
  onStart: () => void;
  onCancel: () => void;
  // The start and cancel of the set-up: busy until answered, and a refusal
  // told here, where the user asked for it.
  setupWrite?: Pick<Write, 'busy' | 'error'>;
  onCheck: () => void;
  onClose: () => void;
  copy: (text: string) => void;
  copied: string;
}

export function SandboxSetupPanel({
  t,
  platform,
  readiness,
  readinessFailed = false,
  job,
  ready,
  onStart,
  onCancel,
  setupWrite = { busy: false, error: null },
  onCheck,
  onClose,
  copy,
  copied,
}: SandboxSetupPanelProps) {
  const model = setupPanelModel(readiness, job, ready);
  const mac = platform === 'darwin';
  const checking = !readiness && !job && !readinessFailed;
  // Nothing was ever read: the checks are not shown as waiting, only the note.
  const unread = !readiness && !job && readinessFailed;
  const title = model.done
    ? t('settingsx.sandbox.os_done_title')
    : model.running
      ? t('settingsx.sandbox.os_running_title')
      : t('settingsx.sandbox.os_title');
  const intro = model.done
    ? mac
      ? t('settingsx.sandbox.os_done_intro_mac')
      : t('settingsx.sandbox.os_done_intro')
    : t('settingsx.sandbox.os_intro');

  const { docker, landlock, hostnet, openshell, blocking } = model;
  let dockerExplain = null;
  if (stepSatisfied(docker) && landlock && !stepSatisfied(landlock)) {
    dockerExplain = (
      <>
        <div>
          {t('settingsx.sandbox.os_docker_update')}{' '}
          <Link href={landlock.docs || dockerDesktopMacDocs}>
            {t('settingsx.sandbox.get_docker_mac')}
          </Link>
        </div>
        <div>{t('settingsx.sandbox.os_docker_update_why')}</div>
      </>
    );
  } else if (stepSatisfied(docker) && hostnet && !stepSatisfied(hostnet)) {
    dockerExplain = (
      <>
        <div>
          {t('settingsx.sandbox.os_docker_hostnet')}{' '}
          <Link href={hostnet.docs || dockerHostNetworkDocs}>
            {t('settingsx.sandbox.docker_hostnet_link')}
          </Link>
        </div>
        <div>{t('settingsx.sandbox.os_docker_hostnet_where')}</div>
        <div>{t('settingsx.sandbox.os_docker_hostnet_why')}</div>
      </>
    );
  } else if (docker && !stepSatisfied(docker)) {
    dockerExplain = (
      <div>
        {mac ? t('settingsx.sandbox.os_docker_fix_mac') : t('settingsx.sandbox.os_docker_fix')}
        {docker.docs && (
          <>
            {' '}
            <Link href={docker.docs}>
              {mac ? t('settingsx.sandbox.get_docker_mac') : t('settingsx.sandbox.get_docker')}
            </Link>
          </>
        )}
      </div>
    );
  }

  let openshellExplain = null;
  if (openshell && !stepSatisfied(openshell))
    openshellExplain = (
      <div>
        {openshell.hint ? `${openshell.hint}. ` : ''}
        {t('settingsx.sandbox.os_openshell_fix')}
        {openshell.docs && (
          <>
            {' '}
            <Link href={openshell.docs}>{t('settingsx.sandbox.os_openshell_guide')}</Link>
          </>
        )}
      </div>
    );

  let setupExplain = null;
  const progress = job?.progress;
  if (model.setupRow === 'bad' && blocking) {
    setupExplain = (
      <>
        <div>{blocking.hint || blocking.what}</div>
        {blocking.command && (
          <div className="sbx-command">
            <code>{blocking.command}</code>
            <button
              type="button"
              className="sbx-button small"
              onClick={() => copy(blocking.command!)}
            >
              {copied === blocking.command
                ? t('settingsx.sandbox.copied')
                : t('settingsx.sandbox.copy')}
            </button>
          </div>
        )}
      </>
    );
  } else if (model.running && progress && Number(progress.layers_total)) {
    const total = Number(progress.layers_total);
    const doneLayers = Number(progress.layers_done) || 0;
    const percent = Math.round((100 * doneLayers) / total);
    setupExplain = (
      <>
        <div>
          {t('settingsx.sandbox.download_progress', {
            done: doneLayers,
            total,
            elapsed: formatElapsed(Number(progress.elapsed_s) || 0),
          })}
        </div>
        <div
          className="sbx-bar"
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={percent}
        >
          <span style={{ width: `${percent}%` }} />
        </div>
      </>
    );
  } else if (model.setupRow !== 'ok') {
    setupExplain = <div>{t('settingsx.sandbox.os_row_setup_desc')}</div>;
  }

  const row = (state: RowState, label: string, explain: ReactNode, key: string) => (
    <li className="sbx-step" data-step={key} data-state={state}>
      <Mark state={state} />
      <div>
        <div className={`sbx-title${state === 'wait' ? ' faint' : ''}`}>{label}</div>
        {explain && <div className="sbx-desc">{explain}</div>}
      </div>
    </li>
  );

  return (
    <ModalFrame label={title}>
      <h2 className="sbx-dialog-title">{title}</h2>
      <p className="sbx-text">{intro}</p>
      {readinessFailed && (
        <p className="sbx-text" role="alert" data-testid="sandbox-readiness-failed">
          {unread ? t('outcome.load_failed') : t('outcome.refresh_failed')}
        </p>
      )}
      {unread ? null : checking ? (
        <p className="sbx-spin-line" role="status">
          <span className="sbx-spinner" aria-hidden="true" />
          {t('settingsx.sandbox.readiness_loading')}
        </p>
      ) : (
        <ol className="sbx-steps">
          {row(
            model.dockerRow,
            mac ? t('settingsx.sandbox.os_row_docker_mac') : t('settingsx.sandbox.os_row_docker'),
            dockerExplain,
            'docker',
          )}
          {row(
            model.openshellRow,
            t('settingsx.sandbox.os_row_openshell'),
            openshellExplain,
            'openshell',
          )}
          {row(model.setupRow, t('settingsx.sandbox.os_row_setup'), setupExplain, 'setup')}
        </ol>
      )}
      <WriteError write={setupWrite} testId="sandbox-setup-error" />
      <div className="sbx-dialog-foot">
        {model.done ? (
          <button type="button" className="sbx-button primary" onClick={onClose}>
            {t('settingsx.sandbox.done')}
          </button>
        ) : model.running ? (
          <>
            <button
              type="button"
              className="sbx-button"
              disabled={setupWrite.busy}
              onClick={onCancel}
            >
              {t('settingsx.sandbox.os_cancel_setup')}
            </button>
            <button type="button" className="sbx-button primary" onClick={onClose}>
              {t('settingsx.sandbox.os_hide')}
            </button>
          </>
        ) : (
          <>
            <button type="button" className="sbx-button" onClick={onClose}>
              {t('settingsx.sandbox.cancel')}
            </button>
            {model.prerequisitesMet && model.setupRow !== 'bad' ? (
              <button
                type="button"
                className="sbx-button primary"
                disabled={setupWrite.busy}
                onClick={onStart}
              >
                {t('settingsx.sandbox.set_up')}
              </button>
            ) : (
              <button
                type="button"
                className="sbx-button primary"
                disabled={checking}
                onClick={onCheck}
              >
                {t('settingsx.sandbox.setup_again')}
              </button>
            )}
          </>
        )}
      </div>
    </ModalFrame>
  );
}

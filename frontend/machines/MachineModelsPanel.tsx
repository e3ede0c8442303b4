// The Models & Keys panel of a remote computer: the models the machine
// reports as working, its audit export, the keys deployed from here, and
// the ways to send it a key (from this computer's wallet, or typed and
// sealed in this window).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  deleteMachineSecrets,
  deployMachineSecrets,
  fetchMachineSettings,
  fetchWalletProfiles,
  isObject,
  isWalletEnabled,
  type Machine,
  answerFailure,
  shownError,
} from '../shell/api';
import { PageHeading } from '../shell/icons';
import { loadDeployedKeys, profilesNotTaken, sendTypedKey } from './keyDeploy';
import { groupModelsByProvider, sealKeyFingerprint, type DeployedKey } from './sealing';
import { SealedKeyForm } from './SealedKeyForm';
import './machineKeys.css';

interface AuditExport {
  enabled?: boolean;
  sink?: string;
  url?: string;
  exported?: number;
  pending?: number;
  last_error?: string;
}

type Note = { ok: boolean; text: string } | null;

export function MachineModelsPanel({ machine }: { machine: Machine }) {
  const { t, i18n } = useTranslation();
  const sealKey = typeof machine.seal_pubkey === 'string' ? machine.seal_pubkey : '';
  // Computed from the key the page seals to, not taken from the server.
  const fingerprint = sealKey ? sealKeyFingerprint(sealKey) : '';
  const name = machine.name ?? machine.id;
  const [models, setModels] = useState<string[] | null>(null);
  const [modelsFailure, setModelsFailure] = useState<string | null>(null);
  const [audit, setAudit] = useState<AuditExport | null>(null);
  const [deployed, setDeployed] = useState<DeployedKey[]>([]);
  // The last read of the deployed keys failed: the ledger keeps what was
  // last read and says it may be out of date.
  const [keysFailed, setKeysFailed] = useState(false);
  const [wallet, setWallet] = useState<string[]>([]);
  const [walletPick, setWalletPick] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note>(null);
  // Answers that belong to an earlier machine are dropped.
  const generation = useRef(0);

  const load = useCallback(async () => {
    const mine = generation.current;
    const current = () => generation.current === mine;
    const settings = fetchMachineSettings(machine.id).then(
      (answer) => {
        // An error answer is a failed read, not a machine without models.
        if (!current()) return;
        const failed = answerFailure(answer, t('outcome.load_failed'));
        if (failed !== null) {
          setModelsFailure(failed);
          return;
        }
        setModelsFailure(null);
        const list = Array.isArray(answer.models)
          ? answer.models.filter((m): m is string => typeof m === 'string')
          : [];
        // A current model that is not ready yet is not a working model.
        const shown = answer.model_ready === false ? list.filter((m) => m !== answer.model) : list;
        setModels(shown);
        setAudit(isObject(answer.audit_export) ? (answer.audit_export as AuditExport) : null);
      },
      (reason: unknown) => {
        // The machine could not be read: its models stay unread, and the
        // panel says so instead of waiting.
        if (current()) setModelsFailure(shownError(reason, t('outcome.load_failed')));
      },
    );
    const keys = loadDeployedKeys(machine.id).then(
      (list) => {
        if (!current()) return;
        setDeployed(list);
        setKeysFailed(false);
      },
      () => {
        if (current()) setKeysFailed(true);
      },
    );
    const walletRead = isWalletEnabled()
      ? fetchWalletProfiles().then(
          (entries) => {
            if (!current()) return;
            setWallet(
              entries
                .map((e) => (typeof e.profile === 'string' ? e.profile : ''))
                .filter((p) => p.startsWith('provider:')),
            );
          },
          () => {
            if (current()) setWallet([]);
          },
        )
      : Promise.resolve();
    await Promise.all([settings, keys, walletRead]);
    // The translation function only shapes the error text; a language change
    // is no reason to read the machine again.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- as said above
  }, [machine.id]);

  useEffect(() => {
    generation.current += 1;
    setModels(null);
    setModelsFailure(null);
    setAudit(null);
    setDeployed([]);
    setKeysFailed(false);
    setNote(null);
    setWalletPick('');
    void load();
    return () => {
      generation.current += 1;
    };
  }, [load]);

  // Runs one request with the busy flag set, turning its answer into the note.
  const running = useRef(false);
  // `sent` names the keys a deploy sends: the machine must list each of them
  // as stored for the deploy to count as done.
  const run = async (
    request: () => Promise<Record<string, unknown>>,
    success: () => string,
    sent: string[] = [],
  ) => {
    // A second click before the answer sends nothing.
    if (running.current) return false;
    running.current = true;
    const mine = generation.current;
    setBusy(true);
    setNote(null);
    try {
      const answer = await request();
      if (generation.current !== mine) return false;
      const missing = profilesNotTaken(answer, sent);
      const failed =
        answerFailure(answer, t('outcome.write_failed')) ??
        (missing.length > 0
          ? t('machines.keys.not_taken', { profile: missing.join(', '), name })
          : null);
      setNote(failed ? { ok: false, text: failed } : { ok: true, text: success() });
      void load();
      return failed === null;
    } catch (error) {
      if (generation.current === mine)
        setNote({ ok: false, text: shownError(error, t('outcome.write_failed')) });
      return false;
    } finally {
      running.current = false;
      if (generation.current === mine) setBusy(false);
    }
  };

  const deployTyped = (profile: string, typed: string) =>
    run(
      () => sendTypedKey(machine.id, sealKey, profile, typed),
      () => t('machines.models.deployed_note', { profile, name }),
      [profile],
    );

  const sendFromWallet = () => {
    const chosen = walletPick;
    if (!chosen || busy) return;
    void run(
      () => deployMachineSecrets(machine.id, [chosen]),
      () => t('machines.models.sent_note', { profile: chosen, name }),
      [chosen],
    );
  };

  const revoke = (key: string) =>
    void run(
      () => deleteMachineSecrets(machine.id, [key]),
      () => t('machines.models.revoked_note', { profile: key, name }),
    );

  const auditLine = () => {
    if (!audit?.enabled) return null;
    const parts = [
      `${t('machines.models.audit_exported')} ${
        audit.sink === 'http'
          ? t('machines.models.audit_to_url', { url: audit.url ?? '' })
          : t('machines.models.audit_via_cloud')
      }`,
      t('machines.models.audit_sent', { n: audit.exported ?? 0 }),
    ];
    if (audit.pending) parts.push(t('machines.models.audit_pending', { n: audit.pending }));
    if (audit.last_error) parts.push(audit.last_error);
    return (
      <p className="machine-keys-notice" data-testid="audit-export-notice">
        {parts.join(' · ')}
      </p>
    );
  };

  return (
    <section className="machine-models-panel" data-testid="machine-models-panel">
      <PageHeading
        title={t('machines.models.title')}
        subtitle={
          fingerprint
            ? t('machines.models.sub_sealed', { name, fingerprint })
            : t('machines.models.sub', { name })
        }
      />
      <h3>{t('machines.models.active_heading')}</h3>
      <div className="machine-keys-card">
        {models !== null && modelsFailure !== null && (
          // A later read failed: the models last read stay, marked.
          <p className="machine-keys-muted" role="alert" data-testid="machine-models-stale">
            {t('outcome.refresh_failed')}
          </p>
        )}
        {models === null && modelsFailure !== null && machine.connected ? (
          <p className="machine-keys-muted" role="alert" data-testid="machine-models-failure">
            {modelsFailure}
          </p>
        ) : models === null ? (
          <p className="machine-keys-muted">
            {machine.connected ? t('machines.models.loading') : t('machines.models.offline')}
          </p>
        ) : models.length === 0 ? (
          <p className="machine-keys-muted">{t('machines.models.none')}</p>
        ) : (
          groupModelsByProvider(models).map((group) => (
            <div
              key={group.provider}
              className="machine-models-row"
              data-testid={`active-${group.provider}`}
            >
              <span className="machine-models-dot" aria-hidden="true" />
              <b>{group.provider}</b> <span>{group.names.join(' · ')}</span>
            </div>
          ))
        )}
      </div>
      <p className="machine-keys-muted">{t('machines.models.reported_note')}</p>
      {auditLine()}
      {keysFailed && (
        <p className="machine-keys-note-bad" role="alert" data-testid="keys-list-failed">
          {t('machines.keys.list_failed', { name })}
        </p>
      )}
      {deployed.length > 0 && (
        <>
          <h3>{t('machines.models.ledger_heading')}</h3>
          <ul className="machine-keys-list">
            {deployed.map((key) => (
              <li key={key.profile} data-testid={`ledger-${key.profile}`}>
                <code className="machine-keys-mono">{key.profile}</code>
                <span className="machine-keys-muted">
                  {t('machines.keys.deployed_on', {
                    date: key.deployed_at
                      ? new Date(key.deployed_at * 1000).toLocaleDateString(i18n.language)
                      : '',
                  })}
                </span>
                {key.stale && (
                  <span className="machine-keys-stale">{t('machines.models.stale')}</span>
                )}
                <button type="button" disabled={busy} onClick={() => revoke(key.profile)}>
                  {t('settings.trust_revoke')}
                </button>
              </li>
            ))}
          </ul>
        </>
      )}
      <h3>{t('machines.models.send_heading')}</h3>
      {sealKey === '' ? (
        <p className="machine-keys-muted">{t('machines.models.no_seal_key')}</p>
      ) : (
        <>
          {isWalletEnabled() && wallet.length > 0 && (
            <div className="machine-keys-form">
              <select
                data-testid="wallet-pick"
                value={walletPick}
                onChange={(event) => setWalletPick(event.target.value)}
              >
                <option value="">{t('machines.models.from_wallet')}</option>
                {wallet.map((p) => (
                  <option key={p} value={p}>
                    {p}
                  </option>
                ))}
              </select>
              <button
                type="button"
                data-testid="wallet-send"
                disabled={busy || !walletPick}
                onClick={sendFromWallet}
              >
                {t('common.send')}
              </button>
            </div>
          )}
          <SealedKeyForm
            busy={busy}
            sealKey={sealKey}
            resetKey={machine.id}
            placeholder={t('machines.models.paste_placeholder')}
            testIds={{ value: 'paste-key', deploy: 'paste-deploy' }}
            onDeploy={deployTyped}
          />
        </>
      )}
      {note && (
        <p
          data-testid="keys-panel-note"
          className={note.ok ? 'machine-keys-note-ok' : 'machine-keys-note-bad'}
        >
          {note.text}
        </p>
      )}
    </section>
  );
}

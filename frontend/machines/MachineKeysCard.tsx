// The Keys card of the machines page: the keys deployed to one remote
// computer, their revocation, and a form that seals a typed model key in
// this window to the machine's pinned key before it is sent.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { answerFailure, deleteMachineSecrets, shownError, type Machine } from '../shell/api';
import { loadDeployedKeys, profilesNotTaken, sendTypedKey } from './keyDeploy';
import { sealKeyFingerprint, type DeployedKey } from './sealing';
import { SealedKeyForm } from './SealedKeyForm';
import './machineKeys.css';

interface Props {
  machine: Machine;
  onClose: () => void;
}

type Note = { ok: boolean; text: string } | null;

export function MachineKeysCard({ machine, onClose }: Props) {
  const { t, i18n } = useTranslation();
  const sealKey = typeof machine.seal_pubkey === 'string' ? machine.seal_pubkey : '';
  // Computed from the key the page seals to, not taken from the server.
  const fingerprint = sealKey ? sealKeyFingerprint(sealKey) : '';
  const name = machine.name ?? machine.id;
  const [deployed, setDeployed] = useState<DeployedKey[]>([]);
  // Set when the last read of the deployed keys failed: the list then keeps
  // what was last read and says it may be out of date.
  const [listFailed, setListFailed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note>(null);
  // Answers for an earlier machine, or after the card closed, are dropped.
  const generation = useRef(0);

  const load = useCallback(async () => {
    const mine = generation.current;
    try {
      const list = await loadDeployedKeys(machine.id);
      if (generation.current !== mine) return;
      setDeployed(list);
      setListFailed(false);
    } catch {
      if (generation.current === mine) setListFailed(true);
    }
  }, [machine.id]);

  useEffect(() => {
    generation.current += 1;
    setDeployed([]);
    setListFailed(false);
    setNote(null);
    void load();
    return () => {
      generation.current += 1;
    };
  }, [load]);

  // One write at a time: a second click before the answer sends nothing.
  const running = useRef(false);

  const deploy = async (profile: string, typed: string): Promise<boolean> => {
    if (running.current) return false;
    running.current = true;
    const mine = generation.current;
    setBusy(true);
    setNote(null);
    try {
      const answer = await sendTypedKey(machine.id, sealKey, profile, typed);
      if (generation.current !== mine) return false;
      const failed = answerFailure(answer, t('outcome.write_failed'));
      if (failed) {
        setNote({ ok: false, text: failed });
        return false;
      }
      if (profilesNotTaken(answer, [profile]).length > 0) {
        setNote({ ok: false, text: t('machines.keys.not_taken', { profile, name }) });
        void load();
        return false;
      }
      setNote({ ok: true, text: t('machines.keys.deployed_note', { profile }) });
      void load();
      return true;
    } catch (error) {
      if (generation.current === mine)
        setNote({ ok: false, text: shownError(error, t('outcome.write_failed')) });
      return false;
    } finally {
      running.current = false;
      if (generation.current === mine) setBusy(false);
    }
  };

  const revoke = async (name: string) => {
    if (running.current) return;
    running.current = true;
    const mine = generation.current;
    setBusy(true);
    setNote(null);
    try {
      const answer = await deleteMachineSecrets(machine.id, [name]);
      if (generation.current !== mine) return;
      const failed = answerFailure(answer, t('outcome.write_failed'));
      setNote(
        failed
          ? { ok: false, text: failed }
          : { ok: true, text: t('machines.keys.revoked_note', { profile: name }) },
      );
    } catch (error) {
      if (generation.current === mine)
        setNote({ ok: false, text: shownError(error, t('outcome.write_failed')) });
    } finally {
      running.current = false;
      if (generation.current === mine) setBusy(false);
    }
    if (generation.current === mine) void load();
  };

  const dateOf = (seconds?: number) =>
    seconds ? new Date(seconds * 1000).toLocaleDateString(i18n.language) : '';

  return (
    <section className="machine-keys-card" data-testid="machine-keys-card">
      <header className="machine-keys-head">
        <h3>{t('machines.keys.title', { name })}</h3>
        <button type="button" onClick={onClose}>
          {t('modal.close')}
        </button>
      </header>
      {sealKey === '' ? (
        <p className="machine-keys-muted">{t('machines.keys.no_seal_key')}</p>
      ) : (
        <>
          <p className="machine-keys-muted">{t('machines.keys.sealed_note')}</p>
          <p className="machine-keys-muted">
            <Trans
              i18nKey="machines.keys.fingerprint_line"
              components={{
                fp: (
                  <code className="machine-keys-mono" data-testid="seal-fingerprint">
                    {fingerprint}
                  </code>
                ),
                cmd: <code className="machine-keys-mono" />,
              }}
            />
          </p>
          {listFailed && (
            <p className="machine-keys-note-bad" role="alert" data-testid="keys-list-failed">
              {t('machines.keys.list_failed', { name })}
            </p>
          )}
          {deployed.length > 0 && (
            <ul className="machine-keys-list">
              {deployed.map((key) => (
                <li key={key.profile} data-testid={`deployed-${key.profile}`}>
                  <code className="machine-keys-mono">{key.profile}</code>
                  <span className="machine-keys-muted">
                    {t('machines.keys.deployed_on', { date: dateOf(key.deployed_at) })}
                  </span>
                  <button type="button" disabled={busy} onClick={() => void revoke(key.profile)}>
                    {t('settings.trust_revoke')}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <SealedKeyForm
            busy={busy}
            sealKey={sealKey}
            resetKey={machine.id}
            placeholder={t('machines.keys.api_key_placeholder')}
            testIds={{ provider: 'keys-provider', value: 'keys-value', deploy: 'keys-deploy' }}
            onDeploy={deploy}
          />
          {note && (
            <p
              data-testid="keys-note"
              className={note.ok ? 'machine-keys-note-ok' : 'machine-keys-note-bad'}
            >
              {note.text}
            </p>
          )}
        </>
      )}
    </section>
  );
}

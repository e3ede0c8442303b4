// The Keys card of the machines page: the keys deployed to one remote
// computer, their revocation, and a form that seals a typed model key in
// this window to the machine's pinned key before it is sent.
import { useCallback, useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Trans, useTranslation } from 'react-i18next';
import { deleteMachineSecrets, type Machine } from '../shell/api';
import { answerError, loadDeployedKeys, messageOf, sendTypedKey } from './keyDeploy';
import { modelKeyProviders, type DeployedKey } from './sealing';
import './machineKeys.css';

interface Props {
  machine: Machine;
  onClose: () => void;
}

type Note = { ok: boolean; text: string } | null;

export function MachineKeysCard({ machine, onClose }: Props) {
  const { t, i18n } = useTranslation();
  const sealKey = typeof machine.seal_pubkey === 'string' ? machine.seal_pubkey : '';
  const fingerprint = typeof machine.seal_fingerprint === 'string' ? machine.seal_fingerprint : '';
  const name = machine.name ?? machine.id;
  const [deployed, setDeployed] = useState<DeployedKey[]>([]);
  const [provider, setProvider] = useState(modelKeyProviders[0].id);
  const [customProfile, setCustomProfile] = useState('');
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState<Note>(null);
  // Answers for an earlier machine, or after the card closed, are dropped.
  const generation = useRef(0);

  const load = useCallback(async () => {
    const mine = generation.current;
    const list = await loadDeployedKeys(machine.id);
    if (generation.current === mine) setDeployed(list);
  }, [machine.id]);

  useEffect(() => {
    generation.current += 1;
    setDeployed([]);
    setNote(null);
    setTyped('');
    void load();
    return () => {
      generation.current += 1;
    };
  }, [load]);

  const profile = provider === 'custom' ? customProfile.trim() : `provider:${provider}`;
  const canDeploy = !busy && typed.trim() !== '' && profile !== '' && sealKey !== '';

  const deploy = async () => {
    if (!canDeploy) return;
    const mine = generation.current;
    setBusy(true);
    setNote(null);
    try {
      const answer = await sendTypedKey(machine.id, sealKey, profile, typed);
      if (generation.current !== mine) return;
      const failed = answerError(answer);
      if (failed) {
        setNote({ ok: false, text: failed });
      } else {
        setTyped('');
        setNote({ ok: true, text: t('machines.keys.deployed_note', { profile }) });
        void load();
      }
    } catch (error) {
      if (generation.current === mine) setNote({ ok: false, text: messageOf(error) });
    } finally {
      if (generation.current === mine) setBusy(false);
    }
  };

  const revoke = async (name: string) => {
    const mine = generation.current;
    setNote(null);
    try {
      const answer = await deleteMachineSecrets(machine.id, [name]);
      if (generation.current !== mine) return;
      const failed = answerError(answer);
      setNote(
        failed
          ? { ok: false, text: failed }
          : { ok: true, text: t('machines.keys.revoked_note', { profile: name }) },
      );
    } catch (error) {
      if (generation.current === mine) setNote({ ok: false, text: messageOf(error) });
    }
    if (generation.current === mine) void load();
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      void deploy();
    }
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
          {deployed.length > 0 && (
            <ul className="machine-keys-list">
              {deployed.map((key) => (
                <li key={key.profile} data-testid={`deployed-${key.profile}`}>
                  <code className="machine-keys-mono">{key.profile}</code>
                  <span className="machine-keys-muted">
                    {t('machines.keys.deployed_on', { date: dateOf(key.deployed_at) })}
                  </span>
                  <button type="button" onClick={() => void revoke(key.profile)}>
                    {t('settings.trust_revoke')}
                  </button>
                </li>
              ))}
            </ul>
          )}
          <div className="machine-keys-form">
            <select
              data-testid="keys-provider"
              value={provider}
              onChange={(event) => setProvider(event.target.value)}
            >
              {modelKeyProviders.map((p) => (
                <option key={p.id} value={p.id}>
                  {p.label}
                </option>
              ))}
              <option value="custom">{t('machines.keys.custom_profile')}</option>
            </select>
            {provider === 'custom' && (
              <input
                type="text"
                value={customProfile}
                placeholder={t('machines.keys.profile_placeholder')}
                onChange={(event) => setCustomProfile(event.target.value)}
              />
            )}
            <input
              type="password"
              autoComplete="off"
              spellCheck={false}
              data-testid="keys-value"
              value={typed}
              placeholder={t('machines.keys.api_key_placeholder')}
              onChange={(event) => setTyped(event.target.value)}
              onKeyDown={onKey}
            />
            <button
              type="button"
              data-testid="keys-deploy"
              disabled={!canDeploy}
              onClick={() => void deploy()}
            >
              {busy ? t('machines.keys.sealing') : t('machines.keys.deploy')}
            </button>
          </div>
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

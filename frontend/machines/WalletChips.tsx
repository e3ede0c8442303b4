// The per-machine deploy chips of a key profile stored on this computer:
// where the key is available, and one click to deploy, redeploy or remove
// it on a remote computer (the local server seals the stored key itself).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  deleteMachineSecrets,
  deployMachineSecrets,
  fetchMachines,
  type Machine,
  answerFailure,
  shownError,
} from '../shell/api';
import { loadDeployedKeys, profilesNotTaken } from './keyDeploy';
import './machineKeys.css';
// The page's spinner is shared with the machines page.
import './machinesPage.css';

interface ChipState {
  machine: Machine;
  deployed: boolean;
  stale: boolean;
  // The machine's keys could not be read: whether it holds this one is
  // unknown, so the chip neither says it does nor offers to deploy it.
  unread: boolean;
}

async function loadChips(profile: string): Promise<ChipState[]> {
  let machines: Machine[] = [];
  try {
    const answer = await fetchMachines();
    machines = Array.isArray(answer.machines)
      ? (answer.machines as unknown[]).filter(
          (m): m is Machine =>
            typeof m === 'object' && m !== null && typeof (m as Machine).id === 'string',
        )
      : [];
  } catch {
    return [];
  }
  return Promise.all(
    machines.map(async (machine) => {
      let keys;
      try {
        keys = await loadDeployedKeys(machine.id);
      } catch {
        return { machine, deployed: false, stale: false, unread: true };
      }
      const entry = keys.find((k) => k.profile === profile);
      return {
        machine,
        deployed: entry !== undefined,
        stale: entry?.stale === true,
        unread: false,
      };
    }),
  );
}

export function WalletChips({ profiles, caption }: { profiles: string[]; caption?: string }) {
  const { t } = useTranslation();
  const [chips, setChips] = useState<ChipState[] | null>(null);
  const [busy, setBusy] = useState<Set<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const first = profiles[0] ?? '';
  const generation = useRef(0);
  const running = useRef(new Set<string>());

  const reload = useCallback(async () => {
    const mine = ++generation.current;
    const loaded = await loadChips(first);
    if (generation.current === mine) setChips(loaded);
  }, [first]);

  useEffect(() => {
    void reload();
    return () => {
      generation.current += 1;
    };
  }, [reload]);

  if (!chips || chips.length === 0) return null;

  const click = async (chip: ChipState) => {
    const id = chip.machine.id;
    // The ref holds at once, so a second click before the redraw sends nothing.
    if (!chip.machine.connected || chip.unread || running.current.has(id)) return;
    running.current.add(id);
    setBusy((set) => new Set(set).add(id));
    setError(null);
    try {
      const removing = chip.deployed && !chip.stale;
      const answer = removing
        ? await deleteMachineSecrets(id, profiles)
        : await deployMachineSecrets(id, profiles);
      const missing = removing ? [] : profilesNotTaken(answer, profiles);
      const failed =
        answerFailure(answer, t('outcome.write_failed')) ??
        (missing.length > 0
          ? t('machines.keys.not_taken', {
              profile: missing.join(', '),
              name: chip.machine.name ?? id,
            })
          : null);
      if (failed) setError(failed);
    } catch (failure) {
      setError(shownError(failure, t('outcome.write_failed')));
    }
    running.current.delete(id);
    setBusy((set) => {
      const next = new Set(set);
      next.delete(id);
      return next;
    });
    void reload();
  };

  const tooltip = (chip: ChipState) =>
    !chip.machine.connected
      ? t('machines.wallet.offline')
      : chip.unread
        ? t('machines.keys.list_failed', { name: chip.machine.name ?? chip.machine.id })
        : chip.stale
          ? t('machines.wallet.stale_click')
          : chip.deployed
            ? t('machines.wallet.deployed_click')
            : t('machines.wallet.deploy_click');

  return (
    <div className="wallet-chips" data-testid="wallet-chips">
      <span className="machine-keys-muted">{t('machines.wallet.available_on')}</span>
      <span className="wallet-chip wallet-chip-on">{t('machines.this_mac')} ✓</span>
      {chips.map((chip) => {
        const name = chip.machine.name ?? chip.machine.id;
        const running = busy.has(chip.machine.id);
        return (
          <button
            key={chip.machine.id}
            type="button"
            data-testid={`wallet-chip-${name}`}
            className={`wallet-chip${chip.deployed ? ' wallet-chip-on' : ''}${
              chip.machine.connected ? '' : ' wallet-chip-off'
            }`}
            disabled={!chip.machine.connected || chip.unread || running}
            title={tooltip(chip)}
            onClick={() => void click(chip)}
          >
            {`⌂ ${name} `}
            {running ? (
              <span className="machines-spinner" aria-hidden="true" />
            ) : chip.unread ? (
              <span aria-label={t('machines.keys.list_failed', { name })}>?</span>
            ) : chip.stale ? (
              <span title={t('machines.wallet.stale')}>↻</span>
            ) : chip.deployed ? (
              '✓'
            ) : null}
          </button>
        );
      })}
      <p className="machine-keys-muted wallet-chips-caption">
        {caption ?? t('machines.wallet.caption')}
      </p>
      {error && <p className="machine-keys-warn">{error}</p>}
    </div>
  );
}

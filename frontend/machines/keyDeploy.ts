// The requests shared by the views that deploy keys to a machine.
import { fetchMachineSecrets, storeSealedSecrets, type ApiAnswer } from '../shell/api';
import { keyRecordHash, newKeyRecord, sealProfiles, type DeployedKey } from './sealing';

/** Seals a typed key in this window and hands only the envelope and its hash on. */
export async function sendTypedKey(
  machine: string,
  sealKey: string,
  profile: string,
  typed: string,
): Promise<ApiAnswer> {
  const record = newKeyRecord(typed);
  const envelope = sealProfiles(sealKey, { [profile]: record });
  return storeSealedSecrets(machine, envelope, [profile], { [profile]: keyRecordHash(record) });
}

/** The machine's deployed keys; a list that cannot be read counts as empty. */
export async function loadDeployedKeys(machine: string): Promise<DeployedKey[]> {
  let list: unknown[];
  try {
    list = await fetchMachineSecrets(machine);
  } catch {
    return [];
  }
  return list.flatMap((entry) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const { profile, deployed_at, stale } = entry as Record<string, unknown>;
    if (typeof profile !== 'string') return [];
    return [
      {
        profile,
        deployed_at: typeof deployed_at === 'number' ? deployed_at : undefined,
        stale: stale === true,
      },
    ];
  });
}

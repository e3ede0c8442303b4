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

// The profiles a deploy answer leaves out of the keys it says the machine
// stored: an answer that lists them and omits one did not store that one,
// even with `ok` true. An answer without such a list is taken at its word.
export function profilesNotTaken(answer: ApiAnswer, profiles: readonly string[]): string[] {
  if (!Array.isArray(answer.deployed)) return [];
  const taken = new Set(answer.deployed.map(String));
  return profiles.filter((profile) => !taken.has(profile));
}

/**
 * The machine's deployed keys. A list that cannot be read (a failure status,
 * a body that is not JSON, a dropped connection) fails rather than reading
 * as no keys, so a view never says a machine holds none when it was not told.
 */
export async function loadDeployedKeys(machine: string): Promise<DeployedKey[]> {
  const list: unknown[] = await fetchMachineSecrets(machine);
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

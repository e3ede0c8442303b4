// The rules of the connectors view of a remote computer: which section each
// app belongs in, how holders are named, and the hand-off of a connection
// that another machine (or this computer) already holds. The hand-off runs
// its steps in order and stops at the first failure with that step's text;
// nothing done before is undone.
import {
  accepted,
  answerFailure,
  shownError,
  delegateCloudConnection,
  delegateConnector,
  deployMachineSecrets,
  fetchHandoffInfo,
  forgetLocalConnector,
  forgetLocalOnMachine,
  handoffSealed,
  isObject,
  removeConnectionHolder,
  storeSealedSecrets,
  type ApiAnswer,
  type Machine,
} from '../shell/api';
import { cloudMachinePrefix } from '../shell/api';
import type { Connector } from '../shell/api/connectors';

export type Translate = (key: string, options?: Record<string, unknown>) => string;

/** The connectors whose answering machine is shown and that have a tab of their own. */
export const routedConnectors: readonly string[] = ['slack', 'github'];

/** The id by which holders and delegations name this computer. */
export const thisComputerId = 'desktop';

export interface CloudConnection {
  connection_id: string;
  connector: string;
  status?: string;
  holders: Array<{ machine_id?: string }>;
  default_machine_id?: string;
  copyable?: boolean;
  provider_account?: string;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The id holders and delegations use for the machine; empty when it has none. */
export function routeMachineId(machine: Machine, hosted: boolean): string {
  if (machine.origin === 'cloud') {
    return machine.id.startsWith(cloudMachinePrefix)
      ? machine.id.slice(cloudMachinePrefix.length)
      : machine.id;
  }
  return hosted ? machine.id : '';
}

/** The account's live cloud connections by connector; "disconnected" ones are left out. */
export function cloudConnectionsByConnector(list: unknown): Map<string, CloudConnection> {
  const out = new Map<string, CloudConnection>();
  for (const entry of Array.isArray(list) ? list : []) {
    if (!isObject(entry) || entry.status === 'disconnected') continue;
    const connector = text(entry.connector);
    const id = text(entry.connection_id);
    if (!connector || !id || out.has(connector)) continue;
    out.set(connector, {
      connection_id: id,
      connector,
      status: text(entry.status) || undefined,
      holders: (Array.isArray(entry.holders) ? entry.holders : []).filter(isObject).map((h) => ({
        machine_id: text(h.machine_id) || undefined,
      })),
      default_machine_id: text(entry.default_machine_id) || undefined,
      copyable: typeof entry.copyable === 'boolean' ? entry.copyable : undefined,
      provider_account: text(entry.provider_account) || undefined,
    });
  }
  return out;
}

/** A holder's name: this computer, the known machine with that route id, else the id. */
export function holderName(
  holderId: string,
  machines: Machine[],
  hosted: boolean,
  t: Translate,
): string {
  if (holderId === thisComputerId) return t('machines.this_mac');
  const known = machines.find((m) => routeMachineId(m, hosted) === holderId);
  return known ? (known.name ?? known.id) : holderId;
}

export function machineWithRouteId(
  holderId: string,
  machines: Machine[],
  hosted: boolean,
): Machine | null {
  return machines.find((m) => routeMachineId(m, hosted) === holderId) ?? null;
}

/** The first holder that is set and is not the target machine. */
export function otherHolder(connection: CloudConnection | undefined, routeId: string) {
  return connection?.holders.find((h) => h.machine_id && h.machine_id !== routeId)?.machine_id;
}

export interface Sections {
  connected: Connector[];
  held: Connector[];
  available: Connector[];
}

export function splitSections(
  connectors: Connector[],
  localConnected: ReadonlySet<string>,
  cloud: ReadonlyMap<string, CloudConnection>,
  routeId: string,
): Sections {
  const sections: Sections = { connected: [], held: [], available: [] };
  for (const c of connectors) {
    if (c.connected) sections.connected.push(c);
    else if (!c.available) continue;
    else if (localConnected.has(c.name) || otherHolder(cloud.get(c.name), routeId))
      sections.held.push(c);
    else sections.available.push(c);
  }
  return sections;
}

/** A connection can be copied when no cloud connection says otherwise. */
export function isCopyable(connection: CloudConnection | undefined): boolean {
  return !connection || connection.copyable === true;
}

export function canConnectInBrowser(
  c: Connector,
  wallet: boolean,
  hostedWithCloud: boolean,
): boolean {
  return Boolean(c.managed) && !c.managed_paused && (wallet || hostedWithCloud);
}

/** What is sealed to the machine from a managed-grant window message. */
export function managedGrantPlaintext(message: Record<string, unknown>): Record<string, unknown> {
  const {
    type: _type,
    machine_credential,
    broker_user_id,
    machine_id: _machineId,
    ...form
  } = message;
  return { form, machine_credential, broker_user_id };
}

export interface HandOffContext {
  connector: Connector;
  target: Machine;
  targetRouteId: string;
  /** True when this computer holds the connection. */
  heldHere: boolean;
  connection: CloudConnection | undefined;
  machines: Machine[];
  hosted: boolean;
  move: boolean;
  t: Translate;
}

// A step fails by the request layer's rule (a failure status, `ok` false, a
// lost connection), so a refused request never reads as done.
function stepError(answer: ApiAnswer, t: Translate): string | null {
  return answerFailure(answer, t('outcome.write_failed'));
}

function failureOf(answer: ApiAnswer, fallback: string): string {
  return answerFailure(answer, fallback) ?? fallback;
}

// Whether the machine took every key it was sent. An answer that lists the
// keys it stored and leaves one out did not take it, even with `ok` true.
function tookEvery(answer: ApiAnswer, profiles: string[]): boolean {
  if (!Array.isArray(answer.deployed)) return true;
  const taken = new Set(answer.deployed.map(String));
  return profiles.every((profile) => taken.has(profile));
}

/** Copies (or moves) a held connection to the target; answers the failure text or null. */
export async function handOffConnection(ctx: HandOffContext): Promise<string | null> {
  const { connector: c, target, t } = ctx;
  const title = c.title || c.name;
  const sealKey = text(target.seal_pubkey);
  if (!sealKey) return t('machines.connectors.no_seal_key');
  try {
    if (ctx.heldHere) {
      const info = await fetchHandoffInfo(c.name);
      const profiles = Array.isArray(info.profiles) ? info.profiles.map(String) : [];
      if (info.ok !== true || info.portable !== true || profiles.length === 0) {
        return info.reason === 'refresh_binding'
          ? t('machines.connectors.cant_copy_refresh', { title })
          : t('machines.connectors.cant_copy', { title });
      }
      if (info.needs_delegation === true) {
        const delegated = await delegateConnector(c.name, sealKey, ctx.targetRouteId || null);
        if (delegated.ok !== true)
          return failureOf(delegated, t('machines.connectors.delegate_failed'));
      }
      const deployed = await deployMachineSecrets(target.id, profiles);
      const deployError = stepError(deployed, t);
      if (deployError !== null) return deployError;
      // The copy here is only forgotten once the target holds every key.
      if (!tookEvery(deployed, profiles))
        return t('outcome.keys_not_taken', { name: target.name ?? target.id });
      if (ctx.move) accepted(await forgetLocalConnector(c.name));
      return null;
    }
    const holderId = otherHolder(ctx.connection, ctx.targetRouteId);
    const holder = holderId ? machineWithRouteId(holderId, ctx.machines, ctx.hosted) : null;
    if (!ctx.connection || !holderId || !holder)
      return t('machines.connectors.holder_unreachable', { title });
    const grant = await delegateCloudConnection(
      ctx.connection.connection_id,
      sealKey,
      ctx.targetRouteId,
    );
    if (grant.ok !== true) return text(grant.error) || t('machines.connectors.delegate_failed');
    const sealed = await handoffSealed(holder.id, c.name, sealKey, {
      user_id: grant.user_id,
      machine_credential: grant.machine_credential,
    });
    const envelope = text(sealed.sealed_b64);
    if (sealed.ok !== true || !envelope) {
      const source = holder.name ?? holder.id;
      return failureOf(sealed, t('machines.connectors.cant_copy_from', { title, source }));
    }
    const profiles = Array.isArray(sealed.profiles) ? sealed.profiles.map(String) : [];
    const stored = await storeSealedSecrets(target.id, envelope, profiles, {});
    const storeError = stepError(stored, t);
    if (storeError !== null) return storeError;
    if (!tookEvery(stored, profiles))
      return t('outcome.keys_not_taken', { name: target.name ?? target.id });
    if (ctx.move) {
      // The copy on the target is already stored; a holder that cannot be
      // told to forget, or a cloud list that cannot be updated, must not
      // turn the move into a failure.
      await forgetLocalOnMachine(holder.id, c.name).catch(() => undefined);
      await removeConnectionHolder(ctx.connection.connection_id, holderId).catch(() => false);
    }
    return null;
  } catch (error) {
    return shownError(error, t('outcome.write_failed'));
  }
}

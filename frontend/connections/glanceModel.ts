// The rules of the Slack and GitHub overview across machines, as plain
// functions over the records it reads: which machines hold the connection
// and what they are called, the scopes (Slack workspaces or GitHub
// installations) and where each one's mentions go, who may post in each,
// and how a subscribed channel is named. Every record comes from a server
// or from the cloud, so each reader keeps only well-formed entries.
import { isObject, type Machine } from '../shell/api';
import { cloudMachinePrefix } from '../shell/api';
import type { CloudSubscription, Holder as GlanceHolder } from './githubModel';
import {
  channelConnector,
  listOf,
  mapOf,
  type ChannelSubscription,
  type Connector,
  type Translate,
} from './model';

export interface CloudConnection {
  connection_id: string;
  connector: string;
  status?: string;
  holders?: Array<{ machine_id?: string }>;
  routing?: Record<string, { machine_id?: string; persona?: string }>;
  default_machine_id?: string;
}

export interface PersonEntry {
  scope: string;
  member: string;
  name?: string;
  pinned?: boolean;
}

// The holders and cloud subscriptions are the records the GitHub
// configuration list reads as well.
export type { CloudSubscription, Holder as GlanceHolder } from './githubModel';

export interface GlanceScope {
  id: string;
  label: string;
  installer: string;
  allowed: string[];
  names: Record<string, string>;
}

export interface GlancePerson {
  member: string;
  name: string;
  pinned: boolean;
}

export const desktopHolder = 'desktop';

export const glanceTitles: Readonly<Record<string, string>> = { slack: 'Slack', github: 'GitHub' };

export function glanceTitle(connector: string): string {
  return Object.prototype.hasOwnProperty.call(glanceTitles, connector)
    ? glanceTitles[connector]
    : connector;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '';
}

export function readCloudConnection(list: unknown, connector: string): CloudConnection | null {
  const found = listOf<unknown>(list).find(
    (c): c is CloudConnection =>
      isObject(c) &&
      c.connector === connector &&
      c.status !== 'disconnected' &&
      text(c.connection_id) !== '',
  );
  return found ?? null;
}

export function readPeople(list: unknown): PersonEntry[] {
  return listOf<unknown>(list)
    .filter(isObject)
    .map((p) => ({
      scope: text(p.scope),
      member: text(p.member),
      name: text(p.name),
      pinned: p.pinned === true,
    }))
    .filter((p) => p.scope !== '' && p.member !== '');
}

export function readCloudSubscriptions(list: unknown): CloudSubscription[] {
  return listOf<unknown>(list).filter(
    (s): s is CloudSubscription => isObject(s) && typeof s.source === 'string' && s.source !== '',
  );
}

export function readMachines(list: unknown): Machine[] {
  return listOf<unknown>(list).filter(
    (m): m is Machine => isObject(m) && typeof m.id === 'string' && m.id !== '',
  );
}

export function readChannelSubscriptions(list: unknown): ChannelSubscription[] {
  return listOf<unknown>(list).filter(
    (s): s is ChannelSubscription => isObject(s) && typeof s.channel === 'string',
  );
}

// The id the cloud knows a machine by: a cloud machine's id without its
// prefix, any machine's own id in the hosted dashboard, and none for
// machines that only the local network knows.
export function glanceMachineId(machine: Machine, hosted: boolean): string {
  if (machine.origin === 'cloud') {
    return machine.id.startsWith(cloudMachinePrefix)
      ? machine.id.slice(cloudMachinePrefix.length)
      : machine.id;
  }
  return hosted ? machine.id : '';
}

function machineOf(id: string, machines: readonly Machine[], hosted: boolean): Machine | null {
  if (!id) return null;
  return machines.find((m) => glanceMachineId(m, hosted) === id) ?? null;
}

export function holderIds(
  connection: CloudConnection | null,
  connectedHere: boolean,
  hosted: boolean,
): string[] {
  const ids = connectedHere && !hosted ? [desktopHolder] : [];
  for (const holder of listOf<unknown>(connection?.holders)) {
    const id = isObject(holder) ? text(holder.machine_id) : '';
    if (id && id !== desktopHolder && !ids.includes(id)) ids.push(id);
  }
  return ids;
}

export function holderName(
  id: string,
  machines: readonly Machine[],
  hosted: boolean,
  t: Translate,
): string {
  if (id === '' || id === desktopHolder) {
    return hosted ? t('connglance.the_desktop') : t('connglance.this_mac');
  }
  const machine = machineOf(id, machines, hosted);
  return (machine && typeof machine.name === 'string' && machine.name) || id;
}

// A computer is marked "⌂", as everywhere else in the page, and a cloud
// sandbox "☁": both are in the page's fonts, where the computer emoji would
// draw as an empty box on a system without an emoji font.
export const computerGlyph = '⌂';

export function machineGlyph(machine: Machine | null): string {
  if (machine?.provenance === 'fly') return '☁';
  return computerGlyph;
}

export function holderGlyph(id: string, machines: readonly Machine[], hosted: boolean): string {
  return machineGlyph(machineOf(id, machines, hosted));
}

// The id under which the local server routes requests to the holder; none
// for this computer and for a holder no listed machine stands for.
export function machineRoute(
  id: string,
  machines: readonly Machine[],
  hosted: boolean,
): string | null {
  if (id === desktopHolder) return null;
  return machineOf(id, machines, hosted)?.id ?? null;
}

export function glanceHolders(
  ids: readonly string[],
  machines: readonly Machine[],
  hosted: boolean,
  t: Translate,
): GlanceHolder[] {
  return ids.map((id) => ({
    id,
    name: holderName(id, machines, hosted, t),
    glyph: holderGlyph(id, machines, hosted),
    guiId: machineRoute(id, machines, hosted),
  }));
}

// The workspaces or installations of the scope record, then every scope
// that only a people entry or a routing key names, labelled by its id.
export function glanceScopes(
  connector: string,
  record: Connector | null,
  people: readonly PersonEntry[],
  connection: CloudConnection | null,
): GlanceScope[] {
  const scopes: GlanceScope[] = [];
  const has = (id: string) => scopes.some((s) => s.id === id);
  const own = connector === 'slack' ? record?.workspaces : record?.installations;
  for (const entry of listOf<unknown>(own)) {
    if (!isObject(entry)) continue;
    const id = text(connector === 'slack' ? entry.team_id : entry.installation_id);
    if (!id || has(id)) continue;
    const label = text(connector === 'slack' ? entry.account : entry.account_login) || id;
    scopes.push({
      id,
      label,
      installer: text(connector === 'slack' ? entry.installer_user_id : entry.github_login),
      allowed: listOf<unknown>(entry.allowed_users).filter(
        (u): u is string => typeof u === 'string' && u !== '',
      ),
      names: connector === 'slack' ? mapOf(entry.allowed_user_names) : {},
    });
  }
  const named = [
    ...people.map((p) => p.scope),
    ...Object.keys(isObject(connection?.routing) ? connection.routing : {}),
  ];
  for (const id of named) {
    if (id && !has(id)) scopes.push({ id, label: id, installer: '', allowed: [], names: {} });
  }
  return scopes;
}

export function scopeRouting(
  scope: string,
  connection: CloudConnection | null,
  holders: readonly string[],
): { machine: string; persona: string } {
  const routing = isObject(connection?.routing) ? connection.routing : {};
  const entry = Object.prototype.hasOwnProperty.call(routing, scope) ? routing[scope] : undefined;
  const fromEntry = isObject(entry) ? text(entry.machine_id) : '';
  return {
    machine: fromEntry || text(connection?.default_machine_id) || holders[0] || '',
    persona: isObject(entry) ? text(entry.persona) : '',
  };
}

// The cloud's people of the scope, then (desktop shell) the ids this
// computer allows, then the installer; the installer always stands for the
// user.
export function scopePeople(
  scope: GlanceScope,
  people: readonly PersonEntry[],
  hosted: boolean,
): GlancePerson[] {
  const out: GlancePerson[] = [];
  const has = (member: string) => out.some((p) => p.member === member);
  for (const entry of people) {
    if (entry.scope !== scope.id || has(entry.member)) continue;
    out.push({ member: entry.member, name: entry.name ?? '', pinned: entry.pinned === true });
  }
  if (!hosted) {
    for (const id of scope.allowed) {
      if (has(id)) continue;
      out.push({ member: id, name: scope.names[id] ?? '', pinned: id === scope.installer });
    }
  }
  if (scope.installer && !has(scope.installer)) {
    out.push({ member: scope.installer, name: '', pinned: true });
  }
  return out;
}

// Local subscriptions of this connector that no cloud subscription lists.
export function unlistedLocal(
  connector: string,
  local: readonly ChannelSubscription[],
  cloud: readonly CloudSubscription[],
): ChannelSubscription[] {
  const listed = new Set(cloud.map((s) => s.source));
  // A channel without a colon belongs to Slack, as everywhere else.
  const ours = (channel: string) =>
    connector === 'slack'
      ? channelConnector(channel) === 'slack'
      : channel.startsWith(`${connector}:`);
  return local.filter(
    (s) =>
      typeof s.channel === 'string' &&
      ours(s.channel) &&
      !listed.has(s.channel) &&
      !listed.has(`${connector}:${s.channel}`),
  );
}

export function ofScope(
  connector: string,
  scope: string,
  subs: readonly ChannelSubscription[],
): ChannelSubscription[] {
  const prefix = `${connector}:${scope}/`;
  return subs.filter((s) => typeof s.channel === 'string' && s.channel.startsWith(prefix));
}

// What a subscribed address is called: a whole Slack workspace (a team id
// beginning with "T", or an enterprise id beginning with "E") by its id,
// a channel by the name some subscription knows it by, else by its id.
export function sourceLabel(
  connector: string,
  source: string,
  known: readonly ChannelSubscription[],
  t: Translate,
): string {
  const colon = source.indexOf(':');
  const address = colon < 0 ? source : source.slice(colon + 1);
  if (connector !== 'slack') return address;
  const slash = address.indexOf('/');
  const id = slash < 0 ? address : address.slice(slash + 1);
  if (id.startsWith('T') || id.startsWith('E')) {
    return t('connglance.whole_workspace', { id });
  }
  const named = known.find((s) => s.channel === source && typeof s.channel_name === 'string');
  return `#${named?.channel_name || id}`;
}

// The routed fernwick is missing when the machine's list is known, not
// empty, and lacks it; the select then shows the default.
export function fernwickMissing(persona: string, list: readonly { id: string }[] | undefined) {
  return (
    persona !== '' && list !== undefined && list.length > 0 && !list.some((p) => p.id === persona)
  );
}

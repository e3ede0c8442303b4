// Plain functions behind the sandbox settings: the values the page derives
// from the server's configuration, the site and path checks, the display
// texts of entries and the state of the OpenShell setup dialog.
import type { TFunction } from 'i18next';

export interface SandboxProviderInfo {
  name: string;
  usable?: boolean;
  why?: string;
  state?: string;
}

export interface WindowsSandboxSetup {
  state?: string;
  can_elevate?: boolean;
  command?: string;
  set_up_at?: string;
}

export interface SandboxCredential {
  name: string;
  title?: string;
  path: string;
  kind?: 'file' | 'folder';
  label?: 'credential' | 'configuration';
  hosts?: string[];
  does?: string;
  enabled?: boolean;
  shipped?: boolean;
}

export interface SandboxToolchain {
  name: string;
  title?: string;
  path: string;
  enabled?: boolean;
  exists?: boolean;
  shipped?: boolean;
}

export interface SiteGroup {
  group: string;
  hosts: string[];
}

export interface SandboxConfig {
  platform?: string;
  provider?: string;
  effective_provider?: string;
  providers?: SandboxProviderInfo[];
  windows_setup?: WindowsSandboxSetup;
  refused?: string;
  network_profiles?: Array<{ name: string }>;
  network_profile?: string;
  network_hosts?: string[];
  network_sites?: SiteGroup[];
  credentials?: SandboxCredential[];
  credential_presets?: SandboxCredential[];
  toolchains?: SandboxToolchain[];
  config_path?: string;
}

export interface ReadinessStep {
  key: string;
  state?: string;
  ok?: boolean;
  what?: string;
  hint?: string;
  command?: string;
  docs?: string;
}

export interface SandboxReadiness {
  platform: string;
  supported: boolean;
  steps: ReadinessStep[];
  all_ok: boolean;
}

export interface SandboxSetupJob {
  status?: string;
  rows?: ReadinessStep[];
  progress?: { layers_done?: number; layers_total?: number; elapsed_s?: number };
}

// The four things the Windows setup creates, as its dialogs list them.
export const windowsSetupChanges = ['accounts', 'rules', 'folder', 'record'] as const;

const list = <T>(value: T[] | undefined | null): T[] => (Array.isArray(value) ? value : []);

export function effectiveType(config: SandboxConfig): string {
  return config.provider || config.effective_provider || 'direct';
}

export function windowsReady(config: SandboxConfig): boolean {
  return config.windows_setup?.state === 'ready';
}

// The types the page lists: never "direct", and the built-in sandboxes of
// macOS and Windows only on their own systems.
export function listedTypes(config: SandboxConfig): SandboxProviderInfo[] {
  return list(config.providers).filter((p) => {
    if (!p || typeof p.name !== 'string' || p.name === 'direct') return false;
    if (p.name === 'seatbelt') return config.platform === 'darwin';
    if (p.name === 'windows') return config.platform === 'win32';
    return true;
  });
}

export interface TypeRow {
  provider: SandboxProviderInfo;
  selected: boolean;
  selectable: boolean;
  setupOffered: boolean;
  // The reason shown under a type that can be neither chosen nor set up;
  // the administrator's command comes back separately so it can be shown.
  reason: { adminCommand: string } | { why: string } | null;
  disabled: boolean;
}

export function typeRow(config: SandboxConfig, provider: SandboxProviderInfo): TypeRow {
  const selected = effectiveType(config) === provider.name;
  const usable = provider.usable === true;
  const ready = windowsReady(config);
  const selectable = provider.name === 'windows' ? ready && usable : usable;
  let setupOffered = false;
  if (provider.name === 'windows')
    setupOffered = !ready && config.windows_setup?.can_elevate === true;
  else if (provider.name === 'openshell') setupOffered = config.platform !== 'win32' && !usable;
  let reason: TypeRow['reason'] = null;
  if (!selectable && !setupOffered) {
    const setup = config.windows_setup;
    if (provider.name === 'windows' && setup && setup.can_elevate === false)
      reason = { adminCommand: setup.command ?? '' };
    else if (provider.why) reason = { why: provider.why };
  }
  return {
    provider,
    selected,
    selectable,
    setupOffered,
    reason,
    disabled: !selectable && !selected,
  };
}

// A list of display names for a summary line: "a", "a and b", "a, b and c",
// or the first `limit` and a count of the rest.
export function listWithMore(t: TFunction, names: string[], limit: number): string {
  if (names.length === 0) return '';
  if (names.length === 1) return names[0];
  if (names.length > limit)
    return t('settingsx.sandbox.list_more', {
      list: names.slice(0, limit).join(', '),
      count: names.length - limit,
    });
  return t('settingsx.sandbox.list_and', {
    list: names.slice(0, -1).join(', '),
    last: names[names.length - 1],
  });
}

// Sites are shown without the default port.
export function siteLabel(host: string): string {
  return host.endsWith(':443') ? host.slice(0, -4) : host;
}

// A path an entry may name: one under the home folder, an absolute one, or
// one that begins with a drive letter.
export function isPathLike(text: string): boolean {
  if (text.length < 3) return false;
  return text.startsWith('~/') || text.startsWith('/') || /^[A-Za-z]:[\\/]/.test(text);
}

const LABEL = /^[a-z0-9-]+$/;

// Reads what the user typed or pasted as a site: a host name of at least two
// labels (a leading "*." is allowed) and a port, "443" unless one is given.
// Anything else, including addresses with user names, odd characters or
// ports out of range, answers the empty text.
export function parseHostPort(text: string): string {
  let rest = text.trim().toLowerCase();
  if (rest.endsWith('.')) rest = rest.slice(0, -1);
  const scheme = rest.indexOf('://');
  if (scheme >= 0) {
    rest = rest.slice(scheme + 3);
    const slash = rest.indexOf('/');
    if (slash >= 0) rest = rest.slice(0, slash);
  }
  let host = rest;
  let port = '443';
  const colon = rest.lastIndexOf(':');
  if (colon >= 0) {
    host = rest.slice(0, colon);
    port = rest.slice(colon + 1);
  }
  if (!/^\d+$/.test(port)) return '';
  const number = Number(port);
  if (number < 1 || number > 65535) return '';
  const bare = host.startsWith('*.') ? host.slice(2) : host;
  const labels = bare.split('.');
  if (labels.length < 2 || labels.some((label) => !LABEL.test(label))) return '';
  return `${host}:${number}`;
}

// The key made from a title or a folder: lower case, every run of other
// characters than a-z and 0-9 turned into "-", none at either end.
export function nameFromText(text: string): string {
  return text
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-/, '')
    .replace(/-$/, '');
}

// A name for a new entry that no other entry of its list has: the name
// itself, else the name with "-2", "-3" and so on. Entries are edited and
// removed by name, so two with one name would be changed together.
export function uniqueName(name: string, taken: Iterable<string>): string {
  const used = new Set(taken);
  if (!used.has(name)) return name;
  let n = 2;
  while (used.has(`${name}-${n}`)) n++;
  return `${name}-${n}`;
}

// The title and description of an entry: its own, else the built-in text of
// its name, else the name (title) or nothing (description).
export function credentialTitle(t: TFunction, exists: (key: string) => boolean) {
  return (entry: { name: string; title?: string }): string => {
    if (entry.title) return entry.title;
    const key = `settingsx.sandbox.title_${entry.name}`;
    return exists(key) ? t(key) : entry.name;
  };
}

export function credentialDoes(t: TFunction, exists: (key: string) => boolean) {
  return (entry: { name: string; does?: string }): string => {
    if (entry.does) return entry.does;
    const key = `settingsx.sandbox.does_${entry.name}`;
    return exists(key) ? t(key) : '';
  };
}

// The fields the server fills in are left out of a saved list.
export function credentialsForSave(entries: SandboxCredential[]): SandboxCredential[] {
  return entries.map((entry) => {
    const copy = { ...entry };
    delete copy.kind;
    delete copy.shipped;
    return copy;
  });
}

export function toolchainsForSave(entries: SandboxToolchain[]): SandboxToolchain[] {
  return entries.map((entry) => {
    const copy = { ...entry };
    delete copy.exists;
    delete copy.shipped;
    return copy;
  });
}

// Splits the hosts field at blanks, line breaks and commas; a piece that
// reads as a site is stored in its checked form, any other as typed.
export function hostsFromField(text: string): string[] {
  return text
    .split(/[\s,]+/)
    .map((piece) => parseHostPort(piece) || piece.trim())
    .filter((piece) => piece !== '');
}

// ---- OpenShell readiness and setup job ----

export function stepSatisfied(step: ReadinessStep | undefined): boolean {
  if (!step) return false;
  if (typeof step.state === 'string') return step.state === 'ok' || step.state === 'fixed';
  return step.ok === true;
}

export type RowState = 'ok' | 'bad' | 'run' | 'todo' | 'wait';

export interface SetupPanelModel {
  running: boolean;
  rows: ReadinessStep[];
  docker?: ReadinessStep;
  landlock?: ReadinessStep;
  hostnet?: ReadinessStep;
  openshell?: ReadinessStep;
  blocking?: ReadinessStep;
  dockerFine: boolean;
  prerequisitesMet: boolean;
  done: boolean;
  dockerRow: RowState;
  openshellRow: RowState;
  setupRow: RowState;
}

const known = new Set(['docker', 'docker_landlock', 'docker_host_network', 'openshell']);

export function setupPanelModel(
  readiness: SandboxReadiness | null,
  job: SandboxSetupJob | null,
  ready: boolean,
): SetupPanelModel {
  const running = job?.status === 'running';
  const jobRows = job && job.status !== 'idle' ? list(job.rows) : [];
  const rows = jobRows.length > 0 ? jobRows : list(readiness?.steps);
  const find = (key: string) => rows.find((row) => row.key === key);
  const docker = find('docker');
  const landlock = find('docker_landlock');
  const hostnet = find('docker_host_network');
  const openshell = find('openshell');
  const setupSteps = rows.filter((row) => !known.has(row.key));
  const blocking = setupSteps.find((row) => row.state === 'needs_you' || row.state === 'failed');
  const dockerFine =
    stepSatisfied(docker) &&
    (!landlock || stepSatisfied(landlock)) &&
    (!hostnet || stepSatisfied(hostnet));
  const prerequisitesMet = dockerFine && stepSatisfied(openshell);
  const allSatisfied = rows.length > 0 && rows.every(stepSatisfied);
  const done = job?.status === 'done' || (!job && ready && allSatisfied);
  const dockerRow: RowState = !docker ? 'wait' : dockerFine ? 'ok' : 'bad';
  const openshellRow: RowState = !openshell ? 'wait' : stepSatisfied(openshell) ? 'ok' : 'bad';
  let setupRow: RowState;
  if (done || (rows.length > 0 && setupSteps.every(stepSatisfied) && prerequisitesMet))
    setupRow = 'ok';
  else if (blocking) setupRow = 'bad';
  else if (running) setupRow = 'run';
  else if (prerequisitesMet) setupRow = 'todo';
  else setupRow = 'wait';
  return {
    running,
    rows,
    docker,
    landlock,
    hostnet,
    openshell,
    blocking,
    dockerFine,
    prerequisitesMet,
    done,
    dockerRow,
    openshellRow,
    setupRow,
  };
}

// "59 s", "1 min 0 s", "2 min 5 s".
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  if (whole < 60) return `${whole} s`;
  return `${Math.floor(whole / 60)} min ${whole % 60} s`;
}

// Help pages used when a readiness step names none of its own.
export const dockerDesktopMacDocs = 'https://docs.docker.com/desktop/setup/install/mac-install/';
export const dockerHostNetworkDocs =
  'https://docs.docker.com/engine/network/drivers/host/#docker-desktop';

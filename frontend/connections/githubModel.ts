// The GitHub configurations as the cloud keeps them, and the pure rules the
// configuration list, its dialog and its session picker share: event and
// approval-mode labels, what a row says about its target, how typed
// repositories and logins are read, which models stay chosen, and how the
// picker groups sessions by machine.
import type { Session } from '../shell/api';
import { modelShortName } from '../shell/agents';
import { listOf, type Translate } from './model';
import { textOf } from '../shell/api/read';

// A machine that holds GitHub: `id` is what routing and targets name
// ("desktop" for this computer), `guiId` what the local server routes
// requests to (none for this computer).
export interface Holder {
  id: string;
  name: string;
  glyph: string;
  guiId?: string | null;
}

export interface ConfigurationTarget {
  kind?: string;
  machine_id?: string;
  session_id?: string;
  title?: string;
  persona?: string;
  models?: string[];
  base_dir?: string;
  skills?: string[];
  instructions?: string;
  board?: string;
  memory?: string;
  approval_mode?: string;
  unattended?: boolean;
}

export interface Configuration {
  config_id: string;
  repos?: string[];
  event?: string;
  name?: string;
  who?: string[];
  state?: string;
  target?: ConfigurationTarget;
}

export interface CloudSubscription {
  source?: string;
  machine_id?: string;
  session_id?: string;
  title?: string;
  state?: string;
}

export const githubEvents = [
  { value: 'mention', label: 'connconfig.event_mention', hint: 'connconfig.event_mention_hint' },
  {
    value: 'named_mention',
    label: 'connconfig.event_named_mention',
    hint: 'connconfig.event_named_mention_hint',
  },
  { value: 'pr_open', label: 'connconfig.event_pr_open', hint: 'connconfig.event_pr_open_hint' },
  { value: 'pr_merge', label: 'connconfig.event_pr_merge', hint: null },
  { value: 'issue_open', label: 'connconfig.event_issue_open', hint: null },
] as const;

export const approvalModes = [
  {
    value: 'auto-approve',
    label: 'composer.mode.auto_approve',
    hint: 'connconfig.mode_auto_approve_hint',
  },
  { value: 'interactive', label: 'connconfig.mode_manual', hint: 'connconfig.mode_manual_hint' },
  { value: 'bypass-approvals', label: 'composer.mode.auto', hint: 'connconfig.mode_bypass_hint' },
] as const;

export const configurationNamePattern = /^[a-z0-9][a-z0-9-]{0,31}$/;

const repositoryPattern = /^[A-Za-z0-9_.-]+(\/[A-Za-z0-9_.-]+)?$/;

export function textsOf(value: unknown): string[] {
  return listOf<unknown>(value).filter((v): v is string => typeof v === 'string');
}

export function readConfigurations(value: unknown): Configuration[] {
  return listOf<Configuration>(value).filter(
    (c) =>
      typeof c === 'object' && c !== null && typeof c.config_id === 'string' && c.config_id !== '',
  );
}

export function githubEventLabel(event: unknown, t: Translate): string {
  const entry = githubEvents.find((e) => e.value === event);
  return entry ? t(entry.label) : textOf(event);
}

// An empty mode is the default one; a mode this page does not know is shown
// as the service wrote it.
export function approvalModeLabel(mode: unknown, t: Translate): string {
  const value = textOf(mode) || 'auto-approve';
  const entry = approvalModes.find((m) => m.value === value);
  return entry ? t(entry.label) : value;
}

// "owner/repo" shows as its repository; a bare owner stands for all of its
// repositories.
export function repositoryShown(repo: string, t: Translate): string {
  const slash = repo.indexOf('/');
  return slash < 0 ? t('connconfig.all_repos') : repo.slice(slash + 1);
}

export function isDefaultConfiguration(cfg: Configuration): boolean {
  const repos = textsOf(cfg.repos);
  return cfg.event === 'mention' && repos.length === 1 && !repos[0].includes('/');
}

export function holderLabel(machineId: unknown, holders: readonly Holder[]): string {
  const holder = holders.find((h) => h.id === machineId);
  return holder ? `${holder.glyph} ${holder.name}` : textOf(machineId);
}

export function targetDescription(
  target: ConfigurationTarget | undefined,
  holders: readonly Holder[],
  t: Translate,
): string {
  const to = target ?? {};
  const holder = holderLabel(to.machine_id, holders);
  if (to.kind === 'existing') {
    return [t('connconfig.existing'), textOf(to.title) || textOf(to.session_id), holder].join(
      ' · ',
    );
  }
  const parts = [
    t('connconfig.new_session'),
    textOf(to.persona) || t('connconfig.default_fernwick_lower'),
  ];
  const models = textsOf(to.models);
  if (models.length > 0) parts.push(modelShortName(models[0]));
  parts.push(holder);
  const dir = textOf(to.base_dir);
  if (dir) parts.push(t('connconfig.target_session_under', { dir }));
  const mode = approvalModeLabel(to.approval_mode, t);
  parts.push(to.unattended === true ? t('connconfig.target_mode_to_inbox', { mode }) : mode);
  return parts.join(' · ');
}

export function whoText(cfg: Configuration, t: Translate): string {
  const n = textsOf(cfg.who).length;
  return n === 0 ? t('connconfig.who_you') : t('connconfig.who_you_plus', { n });
}

// The repository a session subscribed: the part of the source after
// "github:" and its owner, or all repositories when it names only an owner.
export function subscriptionRepository(source: string, t: Translate): string {
  return repositoryShown(source.replace(/^github:/, ''), t);
}

// A typed repository, or a GitHub web address of one, as "owner/repo" or a
// bare owner; null when the text is no repository at all, '' when it is
// empty. A trailing slash after ".git" is dropped as well.
export function readRepositoryInput(text: string): string | null {
  const repo = text
    .trim()
    .replace(/^https?:\/\/(www\.)?github\.com\//i, '')
    .replace(/\/$/, '')
    .replace(/\.git$/, '')
    .replace(/\/$/, '');
  if (repo === '') return '';
  return repositoryPattern.test(repo) ? repo : null;
}

export function readLoginInput(text: string): string {
  return text.trim().replace(/^@/, '');
}

export function normalName(name: string): string {
  return name.trim().toLowerCase();
}

// Keeps the chosen models that are still offered; when none is left, the
// first offered model this machine has is chosen, else the first offered.
export function reconcileModels(
  chosen: readonly string[],
  offered: readonly string[],
  machineModels: readonly string[],
): string[] {
  const kept = chosen.filter((m) => offered.includes(m));
  if (kept.length > 0 || offered.length === 0) return kept;
  return [offered.find((m) => machineModels.includes(m)) ?? offered[0]];
}

// The holder a session lives on: a remote session names its machine as the
// local server routes it; one of this computer belongs to "desktop".
export function sessionHolder(session: Session, holders: readonly Holder[]): Holder | null {
  if (typeof session.machine === 'string' && session.machine !== '') {
    return holders.find((h) => h.guiId === session.machine) ?? null;
  }
  return holders.find((h) => h.id === 'desktop') ?? null;
}

export const pickerCollapsedCount = 8;

export interface PickerGroup {
  holder: Holder;
  shown: Session[];
  hidden: number;
}

const pinnedOrLead = (s: Session) => s.pinned === true || s.team?.role === 'lead';
const hasOrigin = (s: Session) => s.origin !== undefined && s.origin !== null && s.origin !== '';

function sessionOrder(a: Session, b: Session): number {
  const origin = Number(hasOrigin(a)) - Number(hasOrigin(b));
  if (origin !== 0) return origin;
  const pinned = Number(pinnedOrLead(b)) - Number(pinnedOrLead(a));
  if (pinned !== 0) return pinned;
  const au = String(a.updated_at ?? '');
  const bu = String(b.updated_at ?? '');
  return au < bu ? 1 : au > bu ? -1 : 0;
}

export function pickerGroups(
  sessions: readonly Session[],
  holders: readonly Holder[],
  search: string,
  opened: ReadonlySet<string>,
): PickerGroup[] {
  const query = search.trim().toLowerCase();
  const groups: PickerGroup[] = [];
  for (const holder of holders) {
    const matches = (s: Session) =>
      !query ||
      textOf(s.title).toLowerCase().includes(query) ||
      textOf(s.agent).toLowerCase().includes(query) ||
      holder.name.toLowerCase().includes(query);
    const mine = sessions
      .filter((s) => s.archived !== true && sessionHolder(s, holders) === holder && matches(s))
      .sort(sessionOrder);
    const open = opened.has(holder.id) || query !== '';
    const shown = open ? mine : mine.filter((s) => !hasOrigin(s)).slice(0, pickerCollapsedCount);
    if (mine.length === 0) continue;
    groups.push({ holder, shown, hidden: mine.length - shown.length });
  }
  return groups;
}

// The rules of the approval card as plain functions: where an approved call
// reaches, which decisions fit the tool and the session, how long texts are
// folded and measured, and how a lead's verdict on a worker's call reads.
import i18next, { type TFunction } from 'i18next';
import type { ApprovalItem } from '../shell/api';
import { codePointLength, cutText } from '../shell/text/cut';

type Args = Record<string, unknown>;
type Translate = TFunction | ((key: string, values?: Record<string, unknown>) => string);

const pageT: Translate = (key: string, values?: Record<string, unknown>) =>
  i18next.t(key, values ?? {}) as string;

export const fileEditTools = new Set([
  'write_file',
  'replace_in_file',
  'apply_patch',
  'apply_unified_diff',
]);
export const messageTools = new Set(['send_message', 'send_file']);
export const approvalVerbs: Record<string, string> = {
  write_file: 'approval.verbs.write_file',
  replace_in_file: 'approval.verbs.edit_file',
  apply_patch: 'approval.verbs.apply_patch',
  apply_unified_diff: 'approval.verbs.apply_patch',
  run_shell: 'approval.verbs.run_command',
  send_message: 'approval.verbs.send_message',
  send_file: 'approval.verbs.send_file',
};

// The generic text the server sends when it has no reason of its own.
export const genericReason = 'requires approval';

export interface RunTask {
  id: string;
  title?: string | null;
}

function textArg(args: Args | undefined, key: string): string {
  const value = args?.[key];
  if (value === undefined || value === null) return '';
  return typeof value === 'string' ? value : JSON.stringify(value);
}

export function siteHost(url: string): string {
  try {
    const host = new URL(url).hostname.toLowerCase();
    return host.startsWith('www.') ? host.slice(4) : host;
  } catch {
    return '';
  }
}

export interface StandingPermission {
  tool: string;
  target: string;
  access: string;
}

export function standingPermissions(args: Args | undefined): StandingPermission[] {
  const list = args?.permissions;
  if (!Array.isArray(list)) return [];
  const out: StandingPermission[] = [];
  for (const entry of list) {
    if (typeof entry !== 'object' || entry === null || Array.isArray(entry)) continue;
    const record = entry as Args;
    const tool = textArg(record, 'tool');
    const target = textArg(record, 'target');
    if (tool === '' || target === '') continue;
    out.push({ tool, target, access: textArg(record, 'access') || 'read' });
  }
  return out;
}

const chatPlatforms: Record<string, string> = { slack: 'Slack', telegram: 'Telegram' };

export function approvalScope(
  name: string,
  args: Args | undefined,
  category?: string,
  mcpDestination?: { transport?: string; host?: string },
  t: Translate = pageT,
): { text: string; external: boolean } {
  const leaves = (dest: string) => ({
    text: t('approval.scope.leaves_mac', { dest }),
    external: true,
  });
  if (name === 'save_skill') return { text: t('approval.scope.save_skill'), external: false };
  if (name === 'request_network_access')
    return { text: t('approval.scope.network_access'), external: true };
  if (category === 'connector') return { text: t('approval.scope.connector'), external: true };
  if (name.startsWith('mcp__')) {
    if (mcpDestination?.transport === 'http')
      return leaves(mcpDestination.host || t('approval.scope.mcp_server_fallback'));
    if (mcpDestination?.transport === 'stdio')
      return { text: t('approval.scope.mcp_local'), external: false };
    return { text: t('approval.scope.mcp_unknown'), external: true };
  }
  if (name === 'web_fetch')
    return leaves(siteHost(textArg(args, 'url')) || t('approval.scope.web_fallback'));
  if (name === 'web_search') return leaves(t('approval.scope.search_provider_dest'));
  if (messageTools.has(name)) {
    const platform = textArg(args, 'target').split(':')[0];
    return leaves(
      chatPlatforms[platform] ?? (platform || t('approval.scope.connected_chat_fallback')),
    );
  }
  let text = t('approval.scope.stays_mac');
  if (name === 'write_file' && args?.overwrite === true)
    text += ` ${t('approval.scope.overwrite_suffix')}`;
  return { text, external: false };
}

export function approvalButtonLabels(
  name: string,
  t: Translate = pageT,
): { allow: string; deny: string } {
  if (name === 'save_skill')
    return { allow: t('approval.btn.add_to_skills'), deny: t('approval.btn.not_now') };
  return { allow: t('approval.allow_once'), deny: t('approval.btn.deny') };
}

export type ButtonStyle = 'primary' | 'secondary' | 'quiet';

export interface ApprovalButton {
  decision: string;
  label: string;
  style: ButtonStyle;
  title?: string;
  testId?: string;
}

const withoutPort443 = (host: string) => host.replace(/:443$/, '');

// The decision buttons that fit a request, in order. The deny button is
// always last; everything before it is an "allow" of some scope.
export function approvalButtons(
  item: ApprovalItem,
  options: {
    runTask?: RunTask | null;
    autoApprove?: boolean;
    primaryLabel: string;
    denyLabel?: string;
  },
  t: Translate = pageT,
): ApprovalButton[] {
  const { name } = item;
  const denyLabel = options.denyLabel ?? t('approval.btn.deny');
  const deny: ApprovalButton = { decision: 'deny', label: denyLabel, style: 'quiet' };
  const network = item.networkRequest;
  if (network) {
    const hosts = network.hosts.map((h) => withoutPort443(h.host));
    return [
      {
        decision: 'always_domain',
        label: t('approval.btn.network_session'),
        style: 'primary',
        testId: 'approval-network-session',
      },
      {
        decision: 'always_site',
        label:
          hosts.length === 1
            ? t('approval.btn.always_site', { host: hosts[0] })
            : t('approval.btn.network_always_many'),
        style: 'secondary',
        title: t('approval.btn.network_always_title'),
        testId: 'approval-network-always',
      },
      deny,
    ];
  }
  const auto = options.autoApprove === true;
  const connector = item.category === 'connector';
  const mcp = name.startsWith('mcp__') && !connector;
  const routine = Boolean(options.runTask) && Boolean(item.standingTarget);
  const buttons: ApprovalButton[] = [
    { decision: 'once', label: options.primaryLabel, style: 'primary' },
  ];
  if (!auto && !routine && (mcp || connector || messageTools.has(name)))
    buttons.push({
      decision: 'this_run',
      label: t('approval.btn.this_run'),
      style: 'secondary',
      title: t('approval.btn.this_run_title', { name }),
      testId: 'approval-this-run',
    });
  if (routine)
    buttons.push({
      decision: 'always_task',
      label: t('approval.btn.allow_every_time'),
      style: 'secondary',
      title: t('approval.btn.always_task_title', {
        name,
        target: item.standingTarget,
        task: options.runTask?.title || t('approval.btn.this_automation'),
      }),
    });
  const noSessionGrant = new Set(['run_shell', 'save_skill', 'web_fetch', 'web_search']);
  if (!auto && !routine && !connector && !mcp && !noSessionGrant.has(name)) {
    const verb = approvalVerbs[name];
    buttons.push({
      decision: 'always_tool',
      label: t('approval.btn.always_allow'),
      style: 'secondary',
      title: t('approval.btn.always_tool_title', { name: verb ? t(verb).toLowerCase() : name }),
    });
  }
  if (!auto && !routine && mcp)
    buttons.push({
      decision: 'always_trust',
      label: t('approval.btn.always_trust'),
      style: 'secondary',
      title: t('approval.btn.always_trust_title', { name }),
      testId: 'approval-always-trust',
    });
  if (name === 'web_fetch' && !auto && !routine) {
    const host = siteHost(textArg(item.args, 'url'));
    if (host !== '')
      buttons.push({
        decision: 'always_domain',
        label: t('approval.btn.always_domain', { host }),
        style: 'secondary',
        title: t('approval.btn.always_domain_title', { host }),
      });
  }
  if (name === 'web_search' && !auto && !routine)
    buttons.push({
      decision: 'always_tool',
      label: t('approval.btn.always_search'),
      style: 'secondary',
      title: t('approval.btn.always_search_title'),
    });
  if (item.siteWall && !routine)
    buttons.push({
      decision: 'always_site',
      label: t('approval.btn.always_site', { host: item.siteWall }),
      style: 'secondary',
      title: t('approval.btn.always_site_title', { host: item.siteWall }),
      testId: 'approval-always-site',
    });
  if (name === 'run_shell' && !auto)
    buttons.push({
      decision: 'always_command',
      label: t('approval.btn.always_command'),
      style: 'secondary',
    });
  if (name === 'run_shell' && item.readonlyOk)
    buttons.push({
      decision: 'readonly_session',
      label: t('approval.btn.readonly_session'),
      style: 'secondary',
      title: t('approval.btn.readonly_session_title'),
      testId: 'allow-readonly-session',
    });
  buttons.push(deny);
  return buttons;
}

// The status of a host that a network request names.
export function networkHostStatus(blockedSecondsAgo: number | null, t: Translate = pageT): string {
  if (blockedSecondsAgo === null) return t('approval.network.not_seen');
  if (blockedSecondsAgo < 60) return t('approval.network.blocked_now');
  return t('approval.network.blocked_minutes', { count: Math.round(blockedSecondsAgo / 60) });
}

// ---- long texts ----

export const previewMaxLines = 5;
export const previewMaxChars = 420;

export function previewFold(text: string): { long: boolean; collapsed: string; lines: number } {
  const lines = text.split('\n');
  const long = lines.length > previewMaxLines || codePointLength(text) > previewMaxChars;
  if (!long) return { long, collapsed: text, lines: lines.length };
  let collapsed = lines.slice(0, previewMaxLines).join('\n');
  if (codePointLength(collapsed) > previewMaxChars)
    collapsed = `${cutText(collapsed, previewMaxChars).trimEnd()}…`;
  return { long, collapsed, lines: lines.length };
}

export const quoteInlineLimit = 220;

export function quotesInline(text: string): boolean {
  return text.length <= quoteInlineLimit && !/[\r\n]/.test(text);
}

export interface ArgumentListing {
  short: Args;
  long: Array<{ key: string; value: string; size: string }>;
}

export function argumentSize(value: string, t: Translate = pageT): string {
  if (value.length > 1024 && !/\s/.test(value)) {
    const kb = value.length / 1024;
    const size = kb >= 1024 ? `${(value.length / 1048576).toFixed(1)} MB` : `${Math.round(kb)} KB`;
    return t('approval.arg_binary', { size });
  }
  return t('approval.arg_chars', { count: value.length });
}

export function argumentListing(args: Args | undefined, t: Translate = pageT): ArgumentListing {
  const listing: ArgumentListing = { short: {}, long: [] };
  for (const [key, raw] of Object.entries(args ?? {})) {
    const value = typeof raw === 'string' ? raw : (JSON.stringify(raw) ?? String(raw));
    if (value.length > 96 || /[\r\n]/.test(value))
      listing.long.push({ key, value, size: argumentSize(value, t) });
    else listing.short[key] = value;
  }
  return listing;
}

// ---- a lead's verdict on a worker's call ----

export type WorkerCallKind = 'command' | 'file_change' | 'action';

export interface WorkerDecision {
  worker: string;
  callId: string;
  decision: 'allow' | 'deny';
  note: string;
}

export function parseWorkerDecision(args: unknown, t: Translate = pageT): WorkerDecision {
  const record = (typeof args === 'object' && args !== null ? args : {}) as Args;
  const worker = typeof record.worker === 'string' ? record.worker.trim() : '';
  const callId =
    record.call_id === undefined || record.call_id === null ? '' : String(record.call_id);
  const decision =
    typeof record.decision === 'string' && record.decision.trim().toLowerCase() === 'allow'
      ? 'allow'
      : 'deny';
  const note = typeof record.note === 'string' ? record.note.trim() : '';
  return { worker: worker || t('workerdec.a_worker'), callId, decision, note };
}

export function workerCallKind(tool: unknown): WorkerCallKind {
  if (tool === 'run_shell') return 'command';
  if (typeof tool === 'string' && fileEditTools.has(tool)) return 'file_change';
  return 'action';
}

// Cuts to n code points, keeping n - 1 and adding "…" when longer.
function cutCodePoints(text: string, n: number): string {
  const points = Array.from(text);
  return points.length <= n ? text : `${points.slice(0, n - 1).join('')}…`;
}

export function workerCallSummary(workerCall: unknown): string {
  const call = (typeof workerCall === 'object' && workerCall !== null ? workerCall : {}) as Args;
  const args = (
    typeof call.arguments === 'object' && call.arguments !== null ? call.arguments : {}
  ) as Args;
  let argumentLine = '';
  const keys = Object.keys(args);
  if (
    call.tool === 'run_shell' &&
    typeof args.command === 'string' &&
    keys.every((key) => key === 'command' || key === 'description')
  ) {
    argumentLine = cutCodePoints(
      keys
        .map((key) => {
          const value = String(args[key] ?? '')
            .trim()
            .replace(/\s+/g, ' ');
          return `${key}: ${cutCodePoints(value, 80)}`;
        })
        .join(' · '),
      240,
    );
  }
  const reason = typeof call.reason === 'string' ? call.reason : '';
  return reason
    .split('\n')
    .filter((line) => {
      const trimmed = line.trim();
      return trimmed !== genericReason && (argumentLine === '' || trimmed !== argumentLine);
    })
    .join('\n')
    .trim();
}

// Tool calls shown as short English sentences instead of raw names and
// arguments: what a call is about to do (approval cards), what it did
// (transcript steps) and what a worker wanted to do when it was refused.
// The sentences are fixed English on purpose: they name tools and arguments
// of the local server, which are English themselves, and a translated half
// sentence around an untranslated file name reads worse than either.

import { codePointLength, cutText } from '../shell/text/cut';

// A title line: `pre`, then `obj` in emphasis when present, then `post`.
export interface TitleLine {
  pre: string;
  obj?: string;
  post?: string;
}

type Args = Record<string, unknown> | null | undefined;

export function truncate(text: string, n: number): string {
  return codePointLength(text) <= n ? text : `${cutText(text, Math.max(0, n - 1))}…`;
}

export function lastSegment(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  const part = trimmed.slice(trimmed.lastIndexOf('/') + 1);
  return part === '' ? path : part;
}

const platformNames: Record<string, string> = { slack: 'Slack', telegram: 'Telegram' };

export function parseQualifiedName(text: string): { platform: string; tail: string } {
  const parts = text.split(':');
  const platform = platformNames[parts[0]] ?? parts[0];
  let tail = parts.length > 1 ? parts[1] : '';
  if (tail.includes('/')) {
    const last = tail.slice(tail.lastIndexOf('/') + 1);
    if (last !== '') tail = last;
  }
  return { platform, tail };
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Any value as text: a text unchanged, anything else as its JSON text.
function valueText(value: unknown): string {
  if (typeof value === 'string') return value;
  const json = JSON.stringify(value);
  return json === undefined ? String(value) : json;
}

// One argument read as text; a missing (or null) argument gives the empty text.
function arg(args: Args, key: string): string {
  if (!isRecord(args)) return '';
  const value = args[key];
  return value === undefined || value === null ? '' : valueText(value);
}

export function formatToolArgs(args: unknown): string {
  if (!isRecord(args)) return '';
  return Object.entries(args)
    .map(([key, value]) => {
      let text = valueText(value);
      if (codePointLength(text) > 96) text = `${cutText(text, 95)}...`;
      return `${key}=${text.replace(/\r\n|\r|\n/g, ' ')}`;
    })
    .join('  ');
}

const quoted = (text: string) => `“${text}”`;

function fileName(args: Args, fallback: string): string {
  const path = arg(args, 'path');
  const name = path === '' ? '' : lastSegment(path);
  return name === '' ? fallback : name;
}

// " — " and the trimmed description with a lower-case first letter, or nothing.
function descriptionTail(args: Args): string | undefined {
  const raw = isRecord(args) ? args.description : undefined;
  if (typeof raw !== 'string') return undefined;
  const text = raw.trim();
  if (text === '') return undefined;
  return ` — ${text.charAt(0).toLowerCase()}${text.slice(1)}`;
}

function urlHost(url: string): string {
  try {
    return new URL(url).host;
  } catch {
    return '';
  }
}

function line(pre: string, obj?: string, post?: string): TitleLine {
  const out: TitleLine = { pre };
  if (obj !== undefined) out.obj = obj;
  if (post !== undefined) out.post = post;
  return out;
}

const editTools = new Set(['replace_in_file', 'apply_patch', 'apply_unified_diff']);

function networkHosts(args: Args): string {
  const raw = isRecord(args) ? args.hosts : undefined;
  const list = Array.isArray(raw) ? raw : raw === undefined || raw === null ? [] : [raw];
  const hosts = list
    .map((h) => (h === undefined || h === null ? '' : valueText(h)).replace(/:443$/, ''))
    .filter((h) => h !== '');
  if (hosts.length > 2) return `${hosts[0]} and ${hosts.length - 1} more`;
  return hosts.join(' and ');
}

export function describeToolCall(name: string, args: Args): TitleLine {
  if (name === 'write_file') return line('Write ', fileName(args, 'a file'));
  if (editTools.has(name)) return line('Edit ', fileName(args, 'files'));
  switch (name) {
    case 'run_shell':
      return line('Run a command', undefined, descriptionTail(args));
    case 'send_message':
    case 'send_file': {
      const { tail } = parseQualifiedName(arg(args, 'target'));
      const what = name === 'send_message' ? 'Send a message' : 'Send a file';
      return tail === '' ? line(what) : line(`${what} to `, tail);
    }
    case 'create_scheduled_task': {
      const title = arg(args, 'title');
      return title === ''
        ? line('Create an automation')
        : line('Create the automation ', quoted(truncate(title, 60)));
    }
    case 'save_skill': {
      const skill = arg(args, 'name');
      return skill === ''
        ? line('Add a skill to your skills')
        : line('Add skill ', skill, ' to your skills');
    }
    case 'web_fetch': {
      const host = urlHost(arg(args, 'url'));
      return host === '' ? line('Fetch a web page') : line('Fetch from ', host);
    }
    case 'web_search':
      return line('Search the web');
    case 'request_network_access': {
      const hosts = networkHosts(args);
      return hosts === '' ? line('Let commands reach a site') : line('Let commands reach ', hosts);
    }
    default:
      return line(`Use ${name}`);
  }
}

function todoItems(args: Args): unknown[] | null {
  if (!isRecord(args)) return null;
  if (Array.isArray(args.todos)) return args.todos;
  if (Array.isArray(args.items)) return args.items;
  return null;
}

export function describeToolStep(name: string, args: Args): TitleLine {
  if (name === 'read_file') return line('Read ', fileName(args, 'a file'));
  if (name === 'write_file') return line('Wrote ', fileName(args, 'a file'));
  if (editTools.has(name)) return line('Edited ', fileName(args, 'files'));
  switch (name) {
    case 'run_shell': {
      const background = isRecord(args) && args.run_in_background === true;
      return line(
        background ? 'Started in the background: ' : 'Ran ',
        truncate(arg(args, 'command'), 60),
        descriptionTail(args),
      );
    }
    case 'shell_task_output':
      return line('Checked on a background command');
    case 'shell_task_kill':
      return line('Stopped a background command');
    case 'grep':
      return line('Searched the code for ', quoted(truncate(arg(args, 'pattern'), 40)));
    case 'git_log':
      return line('Looked through recent git history');
    case 'todo_write': {
      const items = todoItems(args) ?? [];
      if (items.length === 1) {
        const item = items[0];
        const content = isRecord(item) ? arg(item, 'content') : valueText(item);
        const status = isRecord(item) ? arg(item, 'status') : '';
        return line(
          'Updated the plan — ',
          quoted(truncate(content, 70)),
          status === '' ? undefined : ` → ${status.replace(/_/g, ' ')}`,
        );
      }
      return line(`Updated the plan — ${items.length} items`);
    }
    case 'send_message': {
      const { platform, tail } = parseQualifiedName(arg(args, 'target'));
      return tail === '' ? line('Sent a message') : line(`Sent a ${platform} message to `, tail);
    }
    case 'web_search':
      return line('Searched the web — ', quoted(truncate(arg(args, 'query'), 60)));
    case 'web_fetch': {
      const url = arg(args, 'url');
      const host = urlHost(url);
      return line('Read a web page — ', truncate(host === '' ? url : host, 50));
    }
    case 'explore': {
      const task = arg(args, 'task') || arg(args, 'prompt');
      return line('Sent a sub-agent to explore — ', quoted(truncate(task, 60)));
    }
    case 'load_skill':
      return line('Used skill: ', arg(args, 'name'));
    case 'ask_user':
      return line('Asked you a question');
    case 'propose_plan':
      return line('Proposed a plan');
    case 'request_directory':
      return line('Asked for folder access — ', arg(args, 'path'));
    default: {
      const listed = formatToolArgs(args);
      return line(
        `Used ${name}`,
        undefined,
        listed === '' ? undefined : ` — ${truncate(listed, 80)}`,
      );
    }
  }
}

export function describeDeniedCall(name: string, args: Args): TitleLine {
  if (name === 'write_file') return line('Wanted to write ', fileName(args, 'a file'));
  if (editTools.has(name)) return line('Wanted to edit ', fileName(args, 'files'));
  if (name === 'run_shell') return line('Wanted to run ', truncate(arg(args, 'command'), 60));
  if (name === 'send_message') {
    const { platform, tail } = parseQualifiedName(arg(args, 'target'));
    return tail === ''
      ? line('Wanted to send a message')
      : line('Wanted to message ', tail, ` on ${platform}`);
  }
  return line(`Wanted to use ${name}`);
}

// The line as one plain text, for tooltips and accessible names.
export function titleLineText(title: TitleLine): string {
  return `${title.pre}${title.obj ?? ''}${title.post ?? ''}`;
}

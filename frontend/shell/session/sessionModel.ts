// The open session as the application root keeps it: the conversation views'
// session state (transcript, live reply, gates, inbox) plus what the root
// adds (the to-do list and the sandbox record), and the effects that a frame
// has beyond the session itself (the current model, the folder, the turn's
// outcome, the lists and the rail). Plain functions, tested by tables.
import {
  normalizeTodos,
  readSessionFrame,
  type CommandTrust,
  type SandboxRecord,
  type SessionFrame,
  type TodoEntry,
} from '../api';
import {
  applyFrame,
  initialSessionState,
  type SessionState,
} from './sessionState';

export interface ControllerState extends SessionState {
  todos: TodoEntry[];
  sandbox: SandboxRecord | null;
}

export function initialControllerState(handled?: ReadonlySet<string>): ControllerState {
  return {
    ...initialSessionState(),
    handled: handled ?? new Set(),
    todos: [],
    sandbox: null,
  };
}

export type Outcome = 'success' | 'cancelled' | 'failed';

export type FrameEffect =
  | { kind: 'model'; model: string }
  | { kind: 'workspace'; workspace: string }
  | { kind: 'temporary'; temporary: boolean }
  | { kind: 'trust'; request: CommandTrust }
  | { kind: 'turn_start' }
  | { kind: 'outcome'; outcome: Outcome }
  | { kind: 'turn_done' }
  | { kind: 'memory_changed' }
  | { kind: 'refresh_rail' };

// Tools whose finish changes what the rail lists as results.
const resultTools = new Set(['write_file', 'apply_patch', 'apply_unified_diff', 'replace_in_file']);

export function changesResults(toolName: string | undefined): boolean {
  if (!toolName) return false;
  return toolName.startsWith('browser_') || resultTools.has(toolName);
}

function frameEffects(frame: SessionFrame): FrameEffect[] {
  switch (frame.type) {
    case 'ready': {
      const d = frame.data;
      const effects: FrameEffect[] = [];
      if (d.model) effects.push({ kind: 'model', model: d.model });
      if (d.command_trust?.required === true)
        effects.push({ kind: 'trust', request: d.command_trust });
      if (d.workspace) effects.push({ kind: 'workspace', workspace: d.workspace });
      if (typeof d.temp_workspace === 'boolean')
        effects.push({ kind: 'temporary', temporary: d.temp_workspace });
      return effects;
    }
    case 'turn_start':
      return [{ kind: 'turn_start' }];
    case 'model_changed':
      return frame.data.model ? [{ kind: 'model', model: frame.data.model }] : [];
    case 'memory_saved':
      return [{ kind: 'memory_changed' }];
    case 'interrupted':
      return [{ kind: 'outcome', outcome: 'cancelled' }];
    case 'error':
      return [{ kind: 'outcome', outcome: 'failed' }];
    case 'turn_done':
      return [{ kind: 'turn_done' }];
    case 'tool_finished':
      return changesResults(frame.data.name) ? [{ kind: 'refresh_rail' }] : [];
    default:
      return [];
  }
}

// Applies one server frame: the session state changes as the conversation
// views define it, and the root's own parts of the state change here.
export function applySessionFrame(
  state: ControllerState,
  value: unknown,
): { state: ControllerState; effects: FrameEffect[] } {
  const frame = readSessionFrame(value);
  if (!frame) return { state, effects: [] };
  let next = applyFrame(state, frame) as ControllerState;
  switch (frame.type) {
    case 'ready':
      next = { ...next, sandbox: frame.data.sandbox ?? null };
      break;
    case 'tool_proposed': {
      const d = frame.data;
      const list = d.arguments?.todos ?? d.arguments?.items;
      if (d.name === 'todo_write' && list !== undefined)
        next = { ...next, todos: normalizeTodos(list) };
      break;
    }
    case 'tool_finished':
      if (frame.data.sandbox) next = { ...next, sandbox: frame.data.sandbox };
      break;
    default:
      break;
  }
  return { state: next, effects: frameEffects(frame) };
}

// The outcome of each session's running turn, for the analytics of its end.
// The record holds at most 101 sessions: before a new one is added to a
// record that already holds more than 100, the oldest goes.
export class TurnOutcomes {
  private readonly entries = new Map<string, Outcome>();
  constructor(private readonly limit = 100) {}

  start(session: string): void {
    if (!this.entries.has(session) && this.entries.size > this.limit) {
      const oldest = this.entries.keys().next();
      if (!oldest.done) this.entries.delete(oldest.value);
    }
    this.entries.set(session, 'success');
  }

  // Changes the outcome only of a turn whose start was recorded.
  mark(session: string, outcome: Outcome): void {
    if (this.entries.has(session)) this.entries.set(session, outcome);
  }

  take(session: string): Outcome | null {
    const outcome = this.entries.get(session) ?? null;
    this.entries.delete(session);
    return outcome;
  }

  has(session: string): boolean {
    return this.entries.has(session);
  }

  get size(): number {
    return this.entries.size;
  }
}

import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n } from '../i18n';
import type { TranscriptItem } from '../api';
import {
  applySessionFrame,
  changesResults,
  initialControllerState,
  TurnOutcomes,
  type ControllerState,
  type FrameEffect,
} from './sessionModel';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

type Frame = [string, Record<string, unknown>?];

function run(frames: Frame[], start: ControllerState = initialControllerState()) {
  let state = start;
  const effects: FrameEffect[] = [];
  for (const [type, data] of frames) {
    const applied = applySessionFrame(state, { type, data: data ?? {} });
    state = applied.state;
    effects.push(...applied.effects);
  }
  return { state, effects };
}

const withItems = (items: TranscriptItem[], extra: Partial<ControllerState> = {}) => ({
  ...initialControllerState(),
  items,
  ...extra,
});
const unattended = { attendance: 'inbox' as const };
const kinds = (s: ControllerState) => s.items.map((i) => i.kind);
const last = (s: ControllerState) => s.items[s.items.length - 1];

// One row per frame kind of the session socket: the frames that lead up to
// it, and what the state and the root's effects must then be.
const cases: Array<{
  name: string;
  frames: Frame[];
  start?: ControllerState;
  check: (state: ControllerState, effects: FrameEffect[]) => void;
}> = [
  {
    name: 'sandbox_preparing names the provider, "sandbox" without one',
    frames: [['sandbox_preparing', { provider: 'openshell' }]],
    check: (s) => expect(s.sandboxPreparing).toBe('openshell'),
  },
  {
    name: 'sandbox_preparing without a provider',
    frames: [['sandbox_preparing']],
    check: (s) => expect(s.sandboxPreparing).toBe('sandbox'),
  },
  {
    name: 'sandbox_ready ends the preparation',
    frames: [['sandbox_preparing', { provider: 'seatbelt' }], ['sandbox_ready']],
    check: (s) => expect(s.sandboxPreparing).toBeNull(),
  },
  {
    name: 'ready takes model, mode, sandbox, folder, temporary flag, running and trust',
    frames: [
      [
        'ready',
        {
          model: 'tavrel:swift',
          mode: 'auto-approve',
          sandbox: { state: 'sandboxed', provider: 'openshell' },
          workspace: '/home/u/site',
          temp_workspace: true,
          running: true,
          command_trust: {
            required: true,
            workspace: '/home/u/site',
            requested_commands: ['npm test'],
          },
        },
      ],
    ],
    start: { ...initialControllerState(), refused: true },
    check: (s, effects) => {
      expect(s).toMatchObject({
        connected: true,
        refused: false,
        running: true,
        mode: 'auto-approve',
      });
      expect(s.sandbox).toMatchObject({ state: 'sandboxed', provider: 'openshell' });
      expect(effects).toEqual([
        { kind: 'model', model: 'tavrel:swift' },
        {
          kind: 'trust',
          request: { required: true, workspace: '/home/u/site', requested_commands: ['npm test'] },
        },
        { kind: 'workspace', workspace: '/home/u/site' },
        { kind: 'temporary', temporary: true },
      ]);
    },
  },
  {
    name: 'turn_start adds the shown input once, and starts the outcome',
    frames: [
      ['turn_start', { input: 'go', display: 'Go!' }],
      ['mode_notice', { text: 'n' }],
      ['turn_start', { input: 'go', display: 'Go!' }],
    ],
    check: (s, effects) => {
      expect(s.items.filter((i) => i.kind === 'user')).toMatchObject([{ text: 'Go!' }]);
      expect(s.running).toBe(true);
      expect(effects.filter((e) => e.kind === 'turn_start')).toHaveLength(2);
    },
  },
  {
    name: 'turn_start of a connector message adds it once',
    frames: [
      ['turn_start', { source: { connector: 'slack', ts: '1', text: 'hi' } }],
      ['turn_start', { source: { connector: 'slack', ts: '1', text: 'hi' } }],
    ],
    check: (s) => expect(kinds(s)).toEqual(['connector']),
  },
  {
    name: 'assistant_delta grows the live answer',
    frames: [
      ['assistant_delta', { text: 'Hel' }],
      ['assistant_delta', { text: 'lo' }],
    ],
    check: (s) => expect(s.streamText).toBe('Hello'),
  },
  {
    name: 'reasoning_delta grows the live reasoning',
    frames: [['reasoning_delta', { text: 'Thinking ' }]],
    check: (s) => expect(s.streamReasoning).toBe('Thinking '),
  },
  {
    name: 'assistant_message commits the reply with the streamed reasoning and its usage',
    frames: [
      ['reasoning_delta', { text: 'Why. ' }],
      ['assistant_delta', { text: 'Hi' }],
      ['assistant_message', { text: 'Hi', usage: { model: 'm', input: 7, output: 2 } }],
    ],
    check: (s) => {
      expect(last(s)).toMatchObject({ kind: 'assistant', text: 'Hi', reasoning: 'Why. ' });
      expect([s.streamText, s.streamReasoning]).toEqual(['', '']);
      expect(s.usage.context).toBe(7);
    },
  },
  {
    name: 'tool_proposed adds a running step; a todo_write call sets the to-do list',
    frames: [
      [
        'tool_proposed',
        {
          name: 'todo_write',
          arguments: { todos: [{ content: 'Draft', status: 'completed' }, 'Review'] },
        },
      ],
    ],
    check: (s) => {
      expect(last(s)).toMatchObject({ kind: 'tool', name: 'todo_write', status: '…' });
      expect((last(s) as { id: string }).id).toHaveLength(12);
      expect(s.todos).toEqual([
        { content: 'Draft', status: 'done' },
        { content: 'Review', status: 'pending' },
      ]);
    },
  },
  {
    name: 'permission_required adds an approval',
    frames: [['permission_required', { tool_call_id: 'c1', name: 'write_file', arguments: {} }]],
    check: (s) => expect(last(s)).toMatchObject({ kind: 'approval', toolCallId: 'c1' }),
  },
  {
    name: 'permission_required of a call already handled adds nothing',
    frames: [['permission_required', { tool_call_id: 'c1', name: 'write_file' }]],
    start: { ...initialControllerState(), handled: new Set(['c1']) },
    check: (s) => expect(s.items).toEqual([]),
  },
  {
    name: 'permission_required while unattended adds nothing',
    frames: [['permission_required', { tool_call_id: 'c2', name: 'write_file' }]],
    start: withItems([], unattended),
    check: (s) => expect(s.items).toEqual([]),
  },
  {
    name: 'directory_requested adds a folder request',
    frames: [['directory_requested', { reason: 'needs docs', path: '/d', primary: true }]],
    check: (s) => expect(last(s)).toMatchObject({ kind: 'dirreq', path: '/d', primary: true }),
  },
  {
    name: 'tool_requested adds a tool request',
    frames: [['tool_requested', { name: 'pandoc', installable: true }]],
    check: (s) =>
      expect(last(s)).toMatchObject({ kind: 'toolreq', tool: 'pandoc', installable: true }),
  },
  {
    name: 'plan_proposed adds a plan',
    frames: [['plan_proposed', { plan: '1. Read' }]],
    check: (s) => expect(last(s)).toMatchObject({ kind: 'planreq', plan: '1. Read' }),
  },
  {
    name: 'plan_proposed while unattended adds nothing',
    frames: [['plan_proposed', { plan: '1. Read' }]],
    start: withItems([], unattended),
    check: (s) => expect(s.items).toEqual([]),
  },
  {
    name: 'team_proposed adds a team proposal',
    frames: [['team_proposed', { tool_call_id: 't1', title: 'A team', members: [] }]],
    check: (s) => expect(last(s)).toMatchObject({ kind: 'teamreq', toolCallId: 't1' }),
  },
  {
    name: 'team_proposed of a handled call adds nothing',
    frames: [['team_proposed', { tool_call_id: 't1', title: 'A team' }]],
    start: { ...initialControllerState(), handled: new Set(['t1']) },
    check: (s) => expect(s.items).toEqual([]),
  },
  {
    name: 'connector_requested adds a connector request',
    frames: [['connector_requested', { request: 'connect', connector: 'gmail' }]],
    check: (s) => expect(last(s)).toMatchObject({ kind: 'connreq', connector: 'gmail' }),
  },
  {
    name: 'items_proposed adds a work-items proposal',
    frames: [['items_proposed', { tool_call_id: 'i1', items: [{ title: 'x' }] }]],
    check: (s) => expect(last(s)).toMatchObject({ kind: 'itemsreq', toolCallId: 'i1' }),
  },
  {
    name: 'question_requested is added even while unattended',
    frames: [['question_requested', { question: 'Which?', options: ['A', 'B'] }]],
    start: withItems([], unattended),
    check: (s) => expect(last(s)).toMatchObject({ kind: 'question', question: 'Which?' }),
  },
  {
    name: 'tool_finished finishes the step, marks the call handled and drops its inbox item',
    frames: [
      ['tool_proposed', { name: 'write_file', arguments: { path: 'a' }, tool_call_id: 'w1' }],
      ['permission_required', { tool_call_id: 'w1', name: 'write_file' }],
      [
        'tool_finished',
        {
          name: 'write_file',
          tool_call_id: 'w1',
          status: 'ok',
          result_preview: 'written',
          sandbox: { state: 'sandboxed' },
          reviewer_paused: 'Paused for this turn.',
          display: { team_created: { team_id: 'T', workers: [] } },
        },
      ],
    ],
    start: withItems([], {
      pendingInbox: [
        { id: 'x', tool_call_id: 'w1', state: 'pending' },
        { id: 'y', tool_call_id: 'other', state: 'pending' },
      ],
    }),
    check: (s, effects) => {
      expect(s.handled.has('w1')).toBe(true);
      expect(s.pendingInbox.map((i) => i.id)).toEqual(['y']);
      expect(kinds(s)).toEqual(['tool', 'teamcreated', 'notice']);
      expect(s.items[0]).toMatchObject({ status: 'ok', preview: 'written' });
      expect(s.reviewerPaused).toBe(true);
      expect(s.sandbox).toMatchObject({ state: 'sandboxed' });
      expect(effects).toContainEqual({ kind: 'refresh_rail' });
    },
  },
  {
    name: 'tool_finished of a superseded worker call drops its approvals and inbox items',
    frames: [['tool_finished', { name: 'x', superseded_worker_call: 'wc1' }]],
    start: withItems(
      [
        {
          kind: 'approval',
          name: 'decide_worker_call',
          args: { call_id: 'wc1' },
          reason: '',
        } as TranscriptItem,
      ],
      {
        pendingInbox: [
          {
            id: 'p',
            state: 'pending',
            data: { tool: 'decide_worker_call', arguments: { call_id: 'wc1' } },
          },
        ],
      },
    ),
    check: (s) => {
      expect(s.items).toEqual([]);
      expect(s.pendingInbox).toEqual([]);
    },
  },
  {
    name: 'turn_end that hit the iteration limit says so',
    frames: [['turn_end', { status: 'max_iterations_exceeded' }]],
    check: (s) =>
      expect(last(s)).toMatchObject({ tone: 'warn', text: 'Stopped: max iterations reached.' }),
  },
  {
    name: 'turn_end of a truncated reply says so',
    frames: [['turn_end', { status: 'truncated' }]],
    check: (s) =>
      expect(last(s)).toMatchObject({
        tone: 'warn',
        text: 'Stopped: reply cut off at the output-token limit with no action.',
      }),
  },
  {
    name: 'mode_notice changes the mode and adds its notice',
    frames: [['mode_notice', { mode: 'bypass-approvals', title: 'Bypass', text: 'On.' }]],
    check: (s) => {
      expect(s.mode).toBe('bypass-approvals');
      expect(last(s)).toMatchObject({ tone: 'info', title: 'Bypass', text: 'On.' });
    },
  },
  {
    name: 'model_changed makes the model current and says so',
    frames: [['model_changed', { model: 'tavrel:swift' }]],
    check: (s, effects) => {
      expect(last(s)).toMatchObject({ tone: 'info', text: 'Model switched' });
      expect(effects).toEqual([{ kind: 'model', model: 'tavrel:swift' }]);
    },
  },
  {
    name: 'memory_saved adds the memory and tells the memory views',
    frames: [['memory_saved', { id: 4, summary: 'Likes tea', previous: 'Likes coffee' }]],
    check: (s, effects) => {
      expect(last(s)).toMatchObject({ kind: 'memory', id: 4, previous: 'Likes coffee' });
      expect(effects).toEqual([{ kind: 'memory_changed' }]);
    },
  },
  {
    name: 'continuation says the reply goes on',
    frames: [['continuation']],
    check: (s) =>
      expect(last(s)).toMatchObject({
        text: 'Reply cut off at the output-token limit; asking the model to continue.',
      }),
  },
  {
    name: 'compacting marks the session, and any other frame ends it',
    frames: [['compacting']],
    check: (s) => {
      expect(s.compacting).toBe(true);
      expect(
        applySessionFrame(s, { type: 'assistant_delta', data: { text: 'x' } }).state.compacting,
      ).toBe(false);
    },
  },
  {
    name: 'compacted says so',
    frames: [['compacting'], ['compacted']],
    check: (s) => {
      expect(s.compacting).toBe(false);
      expect(last(s)).toMatchObject({ tone: 'info', text: 'Context compacted' });
    },
  },
  {
    name: 'interrupted keeps the streamed text as a reply before its notice',
    frames: [['assistant_delta', { text: 'partial' }], ['interrupted']],
    check: (s, effects) => {
      expect(s.items).toMatchObject([
        { kind: 'assistant', text: 'partial' },
        { kind: 'notice', tone: 'warn', text: 'Interrupted.' },
      ]);
      expect(effects).toEqual([{ kind: 'outcome', outcome: 'cancelled' }]);
    },
  },
  {
    name: 'error with a known code shows the online error notice',
    frames: [['sandbox_preparing'], ['error', { error_code: 'service_busy', retryable: true }]],
    check: (s, effects) => {
      expect(s.sandboxPreparing).toBeNull();
      expect(last(s)).toMatchObject({
        tone: 'warn',
        text: 'Online tasks are busy. Try again shortly.',
        retriable: true,
      });
      expect(effects).toEqual([{ kind: 'outcome', outcome: 'failed' }]);
    },
  },
  {
    name: 'error without a code shows "Error: " and the text, not retriable when so marked',
    frames: [['error', { error: 'boom', retryable: false }]],
    check: (s) => expect(last(s)).toMatchObject({ text: 'Error: boom', retriable: false }),
  },
  {
    name: 'input_rejected says the message was rejected',
    frames: [['input_rejected']],
    check: (s) =>
      expect(last(s)).toMatchObject({ tone: 'warn', text: 'That message was rejected.' }),
  },
  {
    name: 'turn_done ends the turn',
    frames: [['turn_start', { input: 'x' }], ['turn_done']],
    check: (s, effects) => {
      expect(s.running).toBe(false);
      expect(s.reviewerPaused).toBe(false);
      expect(effects.at(-1)).toEqual({ kind: 'turn_done' });
    },
  },
];

describe('applying the session frames', () => {
  it.each(cases)('$name', ({ frames, start, check }) => {
    const { state, effects } = run(frames, start);
    check(state, effects);
  });

  it('leaves the state alone for a frame it cannot read', () => {
    const start = initialControllerState();
    expect(applySessionFrame(start, { type: 'no_such_frame', data: {} })).toEqual({
      state: start,
      effects: [],
    });
  });

  it.each([
    ['write_file', true],
    ['apply_patch', true],
    ['apply_unified_diff', true],
    ['replace_in_file', true],
    ['browser_open', true],
    ['read_file', false],
    [undefined, false],
  ])('the finish of %s refreshes the rail: %s', (name, refreshes) => {
    expect(changesResults(name)).toBe(refreshes);
  });
});

describe('turn outcomes', () => {
  it('records success at the start, keeps a later failure, and forgets it at the end', () => {
    const outcomes = new TurnOutcomes();
    outcomes.mark('s', 'failed');
    expect(outcomes.has('s')).toBe(false);
    outcomes.start('s');
    outcomes.mark('s', 'cancelled');
    expect(outcomes.take('s')).toBe('cancelled');
    expect(outcomes.take('s')).toBeNull();
  });

  it('drops the oldest entry before adding one to a record of more than 100', () => {
    const outcomes = new TurnOutcomes();
    for (let i = 0; i < 101; i++) outcomes.start(`s${i}`);
    expect(outcomes.size).toBe(101);
    expect(outcomes.has('s0')).toBe(true);
    outcomes.start('s101');
    expect(outcomes.size).toBe(101);
    expect(outcomes.has('s0')).toBe(false);
    expect(outcomes.has('s1')).toBe(true);
    expect(outcomes.has('s101')).toBe(true);
  });
});

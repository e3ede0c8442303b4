import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n } from '../i18n';
import type { TranscriptItem } from '../api';
import {
  applyFrame,
  initialSessionState,
  withHistory,
  withInbox,
  type SessionState,
} from './sessionState';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

type Frame = [string, Record<string, unknown>?];

const frames = (list: Frame[], start: SessionState = initialSessionState()) =>
  list.reduce((s, [type, data]) => applyFrame(s, { type, data: data ?? {} }), start);
const withItems = (items: TranscriptItem[], extra: Partial<SessionState> = {}): SessionState => ({
  ...initialSessionState(),
  items,
  ...extra,
});
const unattended = { attendance: 'inbox' as const };
const kinds = (s: SessionState) => s.items.map((i) => i.kind);
const last = (s: SessionState) => s.items[s.items.length - 1];

// One row per frame kind of the session socket: the frames that lead up to
// it, and what the session state must then be. What the controller adds to
// a frame (its effects, the to-dos, the sandbox record) is sessionModel's
// table.
const cases: Array<{
  name: string;
  frames: Frame[];
  start?: SessionState;
  check: (state: SessionState) => void;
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
    name: 'ready takes model, mode and running, and the session is connected again',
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
        },
      ],
    ],
    start: { ...initialSessionState(), refused: true },
    check: (s) =>
      expect(s).toMatchObject({
        connected: true,
        refused: false,
        running: true,
        model: 'tavrel:swift',
        mode: 'auto-approve',
      }),
  },
  {
    name: 'turn_start adds the shown input once, even with a notice between',
    frames: [
      ['turn_start', { input: 'go', display: 'Go!' }],
      ['mode_notice', { text: 'n' }],
      ['turn_start', { input: 'go', display: 'Go!' }],
    ],
    check: (s) => {
      expect(kinds(s)).toEqual(['user', 'notice']);
      expect(s.items[0]).toMatchObject({ text: 'Go!' });
      expect(s.running).toBe(true);
    },
  },
  {
    name: 'turn_start repeated with an empty display adds one user item',
    frames: [
      ['turn_start', { input: 'go' }],
      ['mode_notice', { text: 'n' }],
      ['turn_start', { input: 'go', display: '' }],
    ],
    check: (s) => expect(kinds(s)).toEqual(['user', 'notice']),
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
    name: 'tool_proposed adds a running step',
    frames: [['tool_proposed', { name: 'todo_write', arguments: { todos: ['Review'] } }]],
    check: (s) => {
      expect(last(s)).toMatchObject({ kind: 'tool', name: 'todo_write', status: '…' });
      expect((last(s) as { id: string }).id).toHaveLength(12);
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
    start: { ...initialSessionState(), handled: new Set(['c1']) },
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
    start: { ...initialSessionState(), handled: new Set(['t1']) },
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
    check: (s) => {
      expect(s.handled.has('w1')).toBe(true);
      expect(s.pendingInbox.map((i) => i.id)).toEqual(['y']);
      expect(kinds(s)).toEqual(['tool', 'teamcreated', 'notice']);
      expect(s.items[0]).toMatchObject({ status: 'ok', preview: 'written' });
      expect(s.reviewerPaused).toBe(true);
    },
  },
  {
    name: 'tool_finished drops the open approval, and a later request of the call adds nothing',
    frames: [
      ['tool_proposed', { name: 'write_file', arguments: { path: 'a' }, tool_call_id: 'c1' }],
      ['permission_required', { name: 'write_file', tool_call_id: 'c1', arguments: { path: 'a' } }],
      [
        'tool_finished',
        { name: 'write_file', tool_call_id: 'c1', status: 'ok', result_preview: 'done' },
      ],
      ['permission_required', { name: 'write_file', tool_call_id: 'c1' }],
    ],
    check: (s) => {
      expect(s.items).toEqual([
        expect.objectContaining({ kind: 'tool', status: 'ok', preview: 'done' }),
      ]);
      expect(s.handled.has('c1')).toBe(true);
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
    name: 'mode_notice after ready takes the place of the mode ready named',
    frames: [
      ['ready', { mode: 'discuss', model: 'm1', running: true }],
      ['mode_notice', { mode: 'auto-approve', title: 'Auto', text: 'on' }],
    ],
    check: (s) => expect(s).toMatchObject({ mode: 'auto-approve', model: 'm1', running: true }),
  },
  {
    name: 'model_changed says so',
    frames: [['model_changed', { model: 'tavrel:swift' }]],
    check: (s) => expect(last(s)).toMatchObject({ tone: 'info', text: 'Model switched' }),
  },
  {
    name: 'memory_saved adds the memory',
    frames: [['memory_saved', { id: 4, summary: 'Likes tea', previous: 'Likes coffee' }]],
    check: (s) =>
      expect(last(s)).toMatchObject({ kind: 'memory', id: 4, previous: 'Likes coffee' }),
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
      expect(applyFrame(s, { type: 'assistant_delta', data: { text: 'x' } }).compacting).toBe(
        false,
      );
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
    check: (s) =>
      expect(s.items).toMatchObject([
        { kind: 'assistant', text: 'partial' },
        { kind: 'notice', tone: 'warn', text: 'Interrupted.' },
      ]),
  },
  {
    name: 'error ends a sandbox preparation',
    frames: [['sandbox_preparing'], ['error', { error_code: 'service_busy', retryable: true }]],
    check: (s) => expect(s.sandboxPreparing).toBeNull(),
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
    check: (s) => {
      expect(s.running).toBe(false);
      expect(s.reviewerPaused).toBe(false);
    },
  },
];

describe('frames', () => {
  it.each(cases)('$name', ({ frames: list, start, check }) => check(frames(list, start)));

  it.each([
    [
      { error_code: 'service_busy', retryable: true },
      'Online tasks are busy. Try again shortly.',
      true,
    ],
    [{ error: 'boom' }, 'Error: boom', true],
    [{ error: 'boom', retryable: false }, 'Error: boom', false],
    [{}, 'Error: unknown', true],
  ])('shows an error frame %j as a notice', (data, text, retriable) => {
    const s = frames([['error', data]]);
    expect(s.items).toEqual([{ kind: 'notice', tone: 'warn', text, retriable }]);
  });

  it('replaces the transcript and usage with the history', () => {
    const s = withHistory(frames([['assistant_delta', { text: 'x' }]]), [
      { role: 'user', content: 'hello' },
      { role: 'assistant', content: 'hi', usage: { input: 3 } },
    ]);
    expect(kinds(s)).toEqual(['user', 'assistant']);
    expect(s.usage.context).toBe(3);
  });
});

describe('the inbox', () => {
  const approval: TranscriptItem = {
    kind: 'approval',
    name: 'run_shell',
    args: {},
    reason: '',
    toolCallId: 'c2',
  };

  it('keeps the pending items whose call is not handled and drops answered proposals', () => {
    const s = withInbox({ ...initialSessionState(), items: [approval] }, [
      {
        id: 'i1',
        kind: 'approval',
        state: 'pending',
        tool_call_id: 'c1',
        data: { tool: 'write_file' },
      },
      { id: 'i2', kind: 'approval', state: 'resolved', tool_call_id: 'c2' },
      { id: 'i3', kind: 'approval', state: 'pending', tool_call_id: 'c2' },
    ]);
    expect(s.pendingInbox.map((i) => i.id)).toEqual(['i1']);
    expect(s.items).toEqual([]);
    expect(s.handled.has('c2')).toBe(true);
  });
});

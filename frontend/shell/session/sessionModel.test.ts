import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n } from '../i18n';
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

const kinds = (s: ControllerState) => s.items.map((i) => i.kind);

// What the controller adds to each frame beyond the session state of
// sessionState's table: the root's effects, the to-do list and the sandbox
// record. One row per frame kind that has any: the frames that lead up to
// it, and what the controller's parts and the effects must then be.
const cases: Array<{
  name: string;
  frames: Frame[];
  start?: ControllerState;
  check: (state: ControllerState, effects: FrameEffect[]) => void;
}> = [
  {
    name: 'ready takes the sandbox record, and tells the model, trust, folder and temporary flag',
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
      // The session state changes as the conversation's table says.
      expect(s).toMatchObject({ connected: true, refused: false });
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
    name: 'turn_start starts the outcome at every start',
    frames: [
      ['turn_start', { input: 'go', display: 'Go!' }],
      ['mode_notice', { text: 'n' }],
      ['turn_start', { input: 'go', display: 'Go!' }],
    ],
    check: (s, effects) => {
      expect(kinds(s)).toEqual(['user', 'notice']);
      expect(effects.filter((e) => e.kind === 'turn_start')).toHaveLength(2);
    },
  },
  {
    name: 'tool_proposed of a todo_write call sets the to-do list',
    frames: [
      [
        'tool_proposed',
        {
          name: 'todo_write',
          arguments: { todos: [{ content: 'Draft', status: 'completed' }, 'Review'] },
        },
      ],
    ],
    check: (s) =>
      expect(s.todos).toEqual([
        { content: 'Draft', status: 'done' },
        { content: 'Review', status: 'pending' },
      ]),
  },
  {
    name: 'tool_finished takes the sandbox record and refreshes the rail after a write',
    frames: [
      ['tool_proposed', { name: 'write_file', arguments: { path: 'a' }, tool_call_id: 'w1' }],
      [
        'tool_finished',
        {
          name: 'write_file',
          tool_call_id: 'w1',
          status: 'ok',
          result_preview: 'written',
          sandbox: { state: 'sandboxed' },
        },
      ],
    ],
    check: (s, effects) => {
      expect(s.sandbox).toMatchObject({ state: 'sandboxed' });
      expect(effects).toContainEqual({ kind: 'refresh_rail' });
    },
  },
  {
    name: 'model_changed makes the model current',
    frames: [['model_changed', { model: 'tavrel:swift' }]],
    check: (_, effects) => expect(effects).toEqual([{ kind: 'model', model: 'tavrel:swift' }]),
  },
  {
    name: 'memory_saved tells the memory views',
    frames: [['memory_saved', { id: 4, summary: 'Likes tea', previous: 'Likes coffee' }]],
    check: (_, effects) => expect(effects).toEqual([{ kind: 'memory_changed' }]),
  },
  {
    name: 'interrupted marks the turn cancelled',
    frames: [['assistant_delta', { text: 'partial' }], ['interrupted']],
    check: (_, effects) => expect(effects).toEqual([{ kind: 'outcome', outcome: 'cancelled' }]),
  },
  {
    name: 'error marks the turn failed',
    frames: [['sandbox_preparing'], ['error', { error_code: 'service_busy', retryable: true }]],
    check: (_, effects) => expect(effects).toEqual([{ kind: 'outcome', outcome: 'failed' }]),
  },
  {
    name: 'turn_done ends the turn',
    frames: [['turn_start', { input: 'x' }], ['turn_done']],
    check: (s, effects) => {
      expect(s.running).toBe(false);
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

import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n } from '../i18n';
import type { TranscriptItem } from '../api';
import { openGate } from '../../conversation/GateSlot';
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

const frames = (
  list: Array<[string, Record<string, unknown>?]>,
  start: SessionState = initialSessionState(),
) => list.reduce((s, [type, data]) => applyFrame(s, { type, data: data ?? {} }), start);
const kinds = (s: SessionState) => s.items.map((i) => i.kind);

describe('frames', () => {
  it('streams a reply and commits it with its reasoning and usage', () => {
    const s = frames([
      ['turn_start', { input: 'hi' }],
      ['reasoning_delta', { text: 'Think. ' }],
      ['assistant_delta', { text: 'Hel' }],
      ['assistant_delta', { text: 'lo' }],
    ]);
    expect(s.running).toBe(true);
    expect(s.streamText).toBe('Hello');
    const done = frames(
      [
        ['assistant_message', { text: 'Hello', usage: { model: 'm', input: 5, output: 1 } }],
        ['turn_done'],
      ],
      s,
    );
    expect(done.items.at(-1)).toMatchObject({
      kind: 'assistant',
      text: 'Hello',
      reasoning: 'Think. ',
    });
    expect(done.streamText).toBe('');
    expect(done.usage.context).toBe(5);
    expect(done.running).toBe(false);
  });

  it('adds one user item for a repeated turn start, even with a notice between', () => {
    const s = frames([
      ['turn_start', { input: 'go' }],
      ['mode_notice', { text: 'n' }],
      ['turn_start', { input: 'go', display: '' }],
    ]);
    expect(kinds(s)).toEqual(['user', 'notice']);
  });

  it('turns an interrupted stream into an assistant item before the notice', () => {
    const s = frames([['assistant_delta', { text: 'partial' }], ['interrupted']]);
    expect(s.items).toMatchObject([
      { kind: 'assistant', text: 'partial' },
      { kind: 'notice', tone: 'warn', text: 'Interrupted.' },
    ]);
  });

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

  it('finishes a tool, drops its open approval and marks the call handled', () => {
    const s = frames([
      ['tool_proposed', { name: 'write_file', arguments: { path: 'a' }, tool_call_id: 'c1' }],
      ['permission_required', { name: 'write_file', tool_call_id: 'c1', arguments: { path: 'a' } }],
      [
        'tool_finished',
        { name: 'write_file', tool_call_id: 'c1', status: 'ok', result_preview: 'done' },
      ],
      ['permission_required', { name: 'write_file', tool_call_id: 'c1' }],
    ]);
    expect(s.items).toEqual([
      expect.objectContaining({ kind: 'tool', status: 'ok', preview: 'done' }),
    ]);
    expect(s.handled.has('c1')).toBe(true);
  });

  it('ignores requests while unattended, except questions', () => {
    const s = frames(
      [
        ['permission_required', { name: 'run_shell' }],
        ['plan_proposed', { plan: 'p' }],
        ['question_requested', { question: 'q?' }],
      ],
      { ...initialSessionState(), attendance: 'inbox' },
    );
    expect(kinds(s)).toEqual(['question']);
  });

  it.each([
    [['turn_end', { status: 'max_iterations_exceeded' }], 'Stopped: max iterations reached.'],
    [
      ['turn_end', { status: 'truncated' }],
      'Stopped: reply cut off at the output-token limit with no action.',
    ],
    [['model_changed', { model: 'm2' }], 'Model switched'],
    [['compacted', {}], 'Context compacted'],
    [['input_rejected', {}], 'That message was rejected.'],
  ] as const)('notice for %j', (frame, text) => {
    const s = frames([[frame[0], { ...frame[1] }]]);
    expect(s.items.at(-1)).toMatchObject({ kind: 'notice', text });
  });

  it('takes the mode and model of ready and mode notices', () => {
    const s = frames([
      ['ready', { mode: 'discuss', model: 'm1', running: true }],
      ['mode_notice', { mode: 'auto-approve', title: 'Auto', text: 'on' }],
      ['compacting'],
    ]);
    expect(s).toMatchObject({
      mode: 'auto-approve',
      model: 'm1',
      running: true,
      connected: true,
      compacting: true,
    });
    expect(frames([['assistant_delta', { text: 'x' }]], s).compacting).toBe(false);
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

describe('inbox and the open request', () => {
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

  it('shows the first kind in order while attended, else the first inbox item', () => {
    const items: TranscriptItem[] = [
      approval,
      {
        kind: 'question',
        question: 'q',
        header: '',
        options: [],
        questions: [],
        allow_text: true,
        multi: false,
      },
      { kind: 'planreq', plan: 'p', resolved: 'approved' },
      { kind: 'dirreq', reason: '', path: '', writable: false, primary: false },
    ];
    const inbox = [
      { id: 'i1', kind: 'approval', state: 'pending', data: { tool: 'write_file', arguments: {} } },
    ];
    expect(openGate(items, inbox, true)).toMatchObject({
      source: 'live',
      item: { kind: 'dirreq' },
    });
    expect(openGate(items.slice(0, 2), inbox, true)).toMatchObject({
      source: 'live',
      item: approval,
    });
    expect(openGate(items, inbox, false)).toMatchObject({
      source: 'inbox',
      approval: { name: 'write_file' },
    });
    expect(
      openGate([], [{ id: 'w', kind: 'approval', data: { tool: 'decide_worker_call' } }], true),
    ).toMatchObject({
      source: 'inbox',
      approval: null,
    });
    expect(openGate([], [], true)).toBeNull();
  });
});

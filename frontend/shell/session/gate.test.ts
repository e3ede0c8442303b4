import { describe, expect, it } from 'vitest';
import type { InboxItem, TranscriptItem } from '../api';
import { openGate } from '../../conversation/GateSlot';

// One open request of each kind, in the order the transcript happened to
// receive them (the card order must not depend on it).
const open: Record<string, TranscriptItem> = {
  question: {
    kind: 'question',
    question: 'Which?',
    options: [],
    allow_text: true,
    multi: false,
    header: '',
    questions: [],
  },
  approval: { kind: 'approval', name: 'write_file', args: {}, reason: '' },
  dirreq: { kind: 'dirreq', reason: '', path: '/p', writable: false, primary: false },
  connreq: { kind: 'connreq', request: 'connect', connector: 'gmail', worker: '', reason: '' },
  toolreq: {
    kind: 'toolreq',
    tool: 'pandoc',
    reason: '',
    version: '',
    summary: '',
    source: '',
    installable: true,
  },
  teamreq: { kind: 'teamreq', members: [] } as unknown as TranscriptItem,
  itemsreq: { kind: 'itemsreq', items: [] } as unknown as TranscriptItem,
  planreq: { kind: 'planreq', plan: 'p' },
} as Record<string, TranscriptItem>;

const order = [
  'planreq',
  'itemsreq',
  'teamreq',
  'toolreq',
  'connreq',
  'dirreq',
  'approval',
  'question',
];
const waiting: InboxItem[] = [
  {
    id: 'inbox-1',
    kind: 'approval',
    state: 'pending',
    data: { tool: 'run_shell', arguments: { command: 'ls' } },
  },
  { id: 'inbox-2', kind: 'notice', state: 'pending' },
];

describe('the card above the composer', () => {
  // Each row removes the kinds before it: the next kind in the order shows.
  it.each(order.map((kind, at) => [kind, order.slice(at)] as const))(
    'shows %s first of the requests still open',
    (expected, present) => {
      const items = Object.values(open).filter((item) => present.includes(item.kind));
      const gate = openGate(items, waiting, true);
      expect(gate).toMatchObject({ source: 'live', item: { kind: expected } });
    },
  );

  it.each([
    ['nothing open in the transcript', [] as TranscriptItem[], true],
    ['only answered requests', [{ ...open.planreq, resolved: 'approved' } as TranscriptItem], true],
    ['approvals routed to the inbox', Object.values(open), false],
  ])('with %s, the first waiting inbox item shows', (_, items, attended) => {
    const gate = openGate(items, waiting, attended);
    expect(gate).toMatchObject({ source: 'inbox', item: { id: 'inbox-1' } });
    expect(gate?.source === 'inbox' && gate.approval).toMatchObject({
      kind: 'approval',
      name: 'run_shell',
    });
  });

  it('shows a worker-call decision from the inbox as an inbox card, not an approval', () => {
    const gate = openGate(
      [],
      [{ id: 'w', kind: 'approval', state: 'pending', data: { tool: 'decide_worker_call' } }],
      true,
    );
    expect(gate).toMatchObject({ source: 'inbox', approval: null });
  });

  it('shows the newest open request of a kind', () => {
    const older = { ...open.approval, toolCallId: 'old' } as TranscriptItem;
    const newer = { ...open.approval, toolCallId: 'new' } as TranscriptItem;
    expect(openGate([older, newer], [], true)).toMatchObject({ item: { toolCallId: 'new' } });
  });

  it('shows nothing when nothing waits', () => {
    expect(openGate([], [], true)).toBeNull();
  });
  it('shows the first kind in order while attended, else the first inbox item', () => {
    const approval: TranscriptItem = {
      kind: 'approval',
      name: 'run_shell',
      args: {},
      reason: '',
      toolCallId: 'c2',
    };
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

import { describe, expect, it } from 'vitest';
import { readSessionFrame, type FrameData } from './frames';
import {
  approvalFromInboxItem,
  dropFinishedProposal,
  dropResolvedProposals,
  endsWithAssistant,
  finishToolItem,
  finishToolItemFromFrame,
  itemsResolutionText,
  lastUnresolved,
  makeApprovalItem,
  makeConnectorRequestItem,
  makeDirectoryRequestItem,
  makeItemsRequestItem,
  makeLiveQuestionItem,
  makePlanRequestItem,
  makeQuestionItem,
  makeTeamRequestItem,
  makeToolItem,
  makeToolRequestItem,
  newItemId,
  normalizeTodos,
  resolveLastApproval,
  resolveLastConnectorRequest,
  resolveLastDirectoryRequest,
  resolveLastItemsRequest,
  resolveLastPlanRequest,
  resolveLastQuestion,
  resolveLastTeamRequest,
  resolveLastToolRequest,
  teamResolutionText,
  type TranscriptItem,
} from './transcript';

function data<T extends Parameters<typeof readSessionFrame>[0] & { type: string }>(frame: T) {
  return readSessionFrame(frame)!.data;
}

const user: TranscriptItem = { kind: 'user', text: 'hi' };
const notice: TranscriptItem = { kind: 'notice', tone: 'info', text: 'n' };
const assistant: TranscriptItem = { kind: 'assistant', text: 'a' };

describe('gate constructors', () => {
  it('builds an approval item with only the fields that are set', () => {
    const item = makeApprovalItem(
      data({
        type: 'permission_required',
        data: {
          tool_call_id: 'c1',
          name: 'web_fetch',
          arguments: { url: 'https://a.test' },
          reason: 'needs the web',
          site_wall: '',
          provenance: 'an email',
          network_request: {
            hosts: [{ host: 'a.test', blocked_seconds_ago: 4 }, { host: 'b.test' }],
          },
          worker_call: { tool: 'run_shell' },
        },
      }) as FrameData<'permission_required'>,
    );
    expect(item).toEqual({
      kind: 'approval',
      toolCallId: 'c1',
      name: 'web_fetch',
      args: { url: 'https://a.test' },
      reason: 'needs the web',
      provenance: 'an email',
      networkRequest: {
        reason: '',
        evidence: true,
        hosts: [
          { host: 'a.test', blockedSecondsAgo: 4 },
          { host: 'b.test', blockedSecondsAgo: null },
        ],
      },
      readonlyOk: false,
      workerCall: { tool: 'run_shell' },
    });
    expect(makeApprovalItem({}).toolCallId).toBeUndefined();
  });

  it.each([
    [makePlanRequestItem({}), { kind: 'planreq', plan: '' }],
    [
      makeConnectorRequestItem(
        data({
          type: 'connector_requested',
          data: { request: 'revoke' },
        }) as FrameData<'connector_requested'>,
      ),
      { kind: 'connreq', request: 'connect', connector: '', worker: '', reason: '' },
    ],
    [
      makeDirectoryRequestItem({ primary: true }),
      { kind: 'dirreq', reason: '', path: '', writable: false, primary: true },
    ],
    [
      makeToolRequestItem(
        data({
          type: 'tool_requested',
          data: { name: 'jq', installable: 'yes' },
        }) as FrameData<'tool_requested'>,
      ),
      {
        kind: 'toolreq',
        tool: 'jq',
        reason: '',
        version: '',
        summary: '',
        source: '',
        installable: false,
      },
    ],
    [
      makeQuestionItem(
        data({
          type: 'question_requested',
          data: { question: 'Which?' },
        }) as FrameData<'question_requested'>,
      ),
      {
        kind: 'question',
        question: 'Which?',
        header: '',
        options: [],
        questions: [],
        allow_text: true,
        multi: false,
      },
    ],
    [
      makeTeamRequestItem({ tool_call_id: 't1', title: 'T' }),
      {
        kind: 'teamreq',
        title: 'T',
        toolCallId: 't1',
        members: [],
        enable_chat: false,
        note: '',
        offer: {},
        other_connected: [],
      },
    ],
    [
      makeItemsRequestItem({ items: [{ title: 'x' }] }),
      { kind: 'itemsreq', items: [{ title: 'x' }], note: '' },
    ],
  ])('builds %j', (item, expected) => {
    expect(item).toEqual(expected);
  });

  it('makes 12-character tool item ids and keeps the call id', () => {
    expect(newItemId()).toMatch(/^[0-9a-z]{12}$/);
    expect(makeToolItem({ name: 'grep', tool_call_id: 'c9' }, 'id1')).toEqual({
      kind: 'tool',
      id: 'id1',
      toolCallId: 'c9',
      name: 'grep',
      args: {},
      status: '…',
    });
  });
});

describe('inbox records', () => {
  it('turns an approval inbox item into an approval card only when it names a tool', () => {
    expect(approvalFromInboxItem({ kind: 'approval', data: {} })).toBeNull();
    expect(approvalFromInboxItem({ kind: 'question', data: { tool: 'x' } })).toBeNull();
    expect(
      approvalFromInboxItem({
        kind: 'approval',
        tool_call_id: '',
        data: { tool: 'run_shell', reason: 7, category: 'shell', standing_target: 'repo' },
      }),
    ).toEqual({
      kind: 'approval',
      name: 'run_shell',
      args: {},
      reason: '',
      category: 'shell',
      standingTarget: 'repo',
    });
  });

  it('shapes a live question like an inbox item', () => {
    const item = makeQuestionItem({ question: 'Q?', allow_text: false, options: ['a'] });
    expect(makeLiveQuestionItem(item, 's1')).toMatchObject({
      id: 'live-question',
      session_id: 's1',
      kind: 'question',
      title: 'Q?',
      state: 'pending',
      resolution: null,
      allow_text: false,
      options: ['a'],
    });
  });

  it('writes the resolution texts with every field', () => {
    expect(teamResolutionText(false)).toBe(
      '{"approved":false,"feedback":"","enable_chat":false,"members":[]}',
    );
    expect(itemsResolutionText(true, 'ok')).toBe('{"approved":true,"feedback":"ok"}');
  });

  it.each([
    [[{ content: 'a', status: 'completed' }], [{ content: 'a', status: 'done' }]],
    [['plain'], [{ content: 'plain', status: 'pending' }]],
    [
      [{ content: 'b', status: 'blocked' }, { status: 'in_progress' }],
      [
        { content: 'b', status: 'pending' },
        { content: '', status: 'in_progress' },
      ],
    ],
    ['not a list', []],
  ])('normalises the to-do list %j', (input, expected) => {
    expect(normalizeTodos(input)).toEqual(expected);
  });
});

describe('update operations', () => {
  const approval = (id: string): TranscriptItem => ({
    kind: 'approval',
    toolCallId: id,
    name: 'run_shell',
    args: {},
    reason: '',
  });

  it('resolves the later of two approvals first, then the earlier', () => {
    const list = [approval('a'), user, approval('b')];
    const once = resolveLastApproval(list, 'once');
    expect(once).not.toBe(list);
    expect(list[2]).not.toHaveProperty('resolved');
    expect([once[0], once[2]].map((i) => (i as { resolved?: string }).resolved)).toEqual([
      undefined,
      'once',
    ]);
    const twice = resolveLastApproval(once, 'deny');
    expect([twice[0], twice[2]].map((i) => (i as { resolved?: string }).resolved)).toEqual([
      'deny',
      'once',
    ]);
    expect(resolveLastApproval(twice, 'once')).toBe(twice);
    expect(lastUnresolved(twice, 'approval')).toBeNull();
  });

  it.each([
    [resolveLastDirectoryRequest, makeDirectoryRequestItem({}), 'granted'],
    [resolveLastToolRequest, makeToolRequestItem({ installable: false }), 'skipped'],
    [resolveLastPlanRequest, makePlanRequestItem({}), 'approved'],
    [resolveLastTeamRequest, makeTeamRequestItem({}), 'rejected'],
    [resolveLastConnectorRequest, makeConnectorRequestItem({ request: 'grant' }), 'declined'],
    [resolveLastItemsRequest, makeItemsRequestItem({}), 'approved'],
    [resolveLastQuestion, makeQuestionItem({ allow_text: true }), 'Blue'],
  ] as Array<[(l: TranscriptItem[], v: never) => TranscriptItem[], TranscriptItem, string]>)(
    'resolves the last open item of its kind (%#)',
    (resolve, item, value) => {
      expect(resolve([user], value as never)).toEqual([user]);
      const done = resolve([item, notice], value as never);
      expect((done[0] as { resolved?: string }).resolved).toBe(value);
    },
  );

  it('a granted folder is the one the user granted, not the one suggested', () => {
    const asked = makeDirectoryRequestItem({ path: '/tmp' });
    const [done] = resolveLastDirectoryRequest([asked], 'granted', '/tmp/picked');
    expect(done).toMatchObject({ resolved: 'granted', path: '/tmp/picked' });
    const [refused] = resolveLastDirectoryRequest([asked], 'denied');
    expect(refused).toMatchObject({ resolved: 'denied', path: '/tmp' });
  });

  const running = (id: string, name = 'grep', toolCallId?: string): TranscriptItem =>
    makeToolItem({ name, tool_call_id: toolCallId }, id);

  it('finishes the later running call of a name when no call id is given', () => {
    const list = [running('1'), running('2')];
    const done = finishToolItem(list, 'grep', 'ok', 'found', 0, '', undefined, false);
    expect(done.map((i) => (i as { status: string }).status)).toEqual(['…', 'ok']);
    expect(done[1]).toEqual({ ...list[1], status: 'ok', preview: 'found' });
    expect(finishToolItem(list, 'sed', 'ok', 'x')).toBe(list);
  });

  it('finishes the call named by its id, so out-of-order finishes keep their results', () => {
    const list = [running('1', 'grep', 'call-a'), running('2', 'grep', 'call-b')];
    const first = finishToolItemFromFrame(list, {
      name: 'grep',
      tool_call_id: 'call-a',
      status: 'ok',
      result_preview: 'A',
    });
    const both = finishToolItemFromFrame(first, {
      name: 'grep',
      tool_call_id: 'call-b',
      status: 'failed',
      reason: 'B',
    });
    expect(
      both.map((i) => [(i as { status: string }).status, (i as { preview?: string }).preview]),
    ).toEqual([
      ['ok', 'A'],
      ['failed', 'B'],
    ]);
    const unknownId = finishToolItemFromFrame(list, {
      name: 'grep',
      tool_call_id: 'call-z',
      status: 'ok',
    });
    expect((unknownId[1] as { status: string }).status).toBe('ok');
    const history: TranscriptItem = {
      kind: 'tool',
      id: 'call-h',
      name: 'grep',
      args: {},
      status: '…',
    };
    const byHistoryId = finishToolItemFromFrame([history, running('3')], {
      name: 'grep',
      tool_call_id: 'call-h',
      status: 'ok',
    });
    expect((byHistoryId[0] as { status: string }).status).toBe('ok');
  });

  it('sets the optional finish fields only when they are truthy', () => {
    const done = finishToolItemFromFrame([running('1')], {
      name: 'grep',
      status: 'denied',
      reason: 'no',
      display: { hidden_by_filters: 3 },
      standing_rule: 'rule',
      allow_anyway: true,
      approval_origin: 'reviewer_denied',
      approval_note: '',
    });
    expect(done[0]).toMatchObject({
      status: 'denied',
      preview: 'no',
      hidden: 3,
      standingRule: 'rule',
      allowAnyway: true,
      approvalOrigin: 'reviewer_denied',
    });
    expect(done[0]).not.toHaveProperty('approvalNote');
    expect(done[0]).not.toHaveProperty('reviewerReason');
  });

  it('drops a finished proposal of its tool only', () => {
    const team = makeTeamRequestItem({ tool_call_id: 'p1' });
    const items = makeItemsRequestItem({ tool_call_id: 'p2' });
    const list = [team, items, approval('p1'), user];
    expect(dropFinishedProposal(list, 'propose_team', 'p1')).toEqual([items, approval('p1'), user]);
    expect(dropFinishedProposal(list, 'run_shell', 'p1')).toEqual([team, items, user]);
    expect(dropFinishedProposal(list, 'propose_work_items', 'p2')).toEqual([
      team,
      approval('p1'),
      user,
    ]);
    expect(dropFinishedProposal(list, 'propose_team', undefined)).toBe(list);
    expect(dropFinishedProposal(list, 'other', 'p9')).toBe(list);
  });

  it('drops proposals whose inbox items were resolved', () => {
    const list = [approval('c1'), makeTeamRequestItem({ tool_call_id: 'c2' }), approval('c3')];
    const inbox = [
      { state: 'resolved', tool_call_id: 'c1' },
      { state: 'pending', tool_call_id: 'c3' },
      { state: 'resolved', tool_call_id: 'c2' },
    ];
    expect(dropResolvedProposals(list, inbox)).toEqual([approval('c3')]);
    expect(dropResolvedProposals(list, [{ state: 'pending', tool_call_id: 'c1' }])).toBe(list);
  });

  it.each([
    [[], false],
    [[assistant], true],
    [[assistant, notice], true],
    [[assistant, user], false],
    [[notice], false],
  ])('tells whether %j ends with an answer', (list, expected) => {
    expect(endsWithAssistant(list as TranscriptItem[])).toBe(expected);
  });
});

import { beforeAll, describe, expect, it } from 'vitest';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import type { TranscriptItem } from '../shell/api';
import {
  addUsage,
  addWorkerUsage,
  emptyUsage,
  formatTokenCount,
  groupBoardUpdates,
  historyToTranscript,
  lastIsStepLike,
  mcpNoticeItem,
  onlineErrorNotice,
  streamingTextMode,
  totalTokens,
  usageFromHistory,
  userContentItem,
} from './transcriptModel';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

const t = (key: string) => i18next.t(key);
const hex32 = '0123456789abcdef0123456789abcdef';
const image = 'data:image/png;base64,iVBORw0KGgo=';

describe('user content', () => {
  it.each([
    ['a text', 'hello', { kind: 'user', text: 'hello' }],
    ['neither text nor list', 42, { kind: 'user', text: '' }],
    [
      'two texts and one data image',
      [
        { type: 'text', text: 'first' },
        { type: 'image_url', image_url: { url: image } },
        { type: 'text', text: '' },
        { type: 'image_url', image_url: { url: 'https://example.org/x.png' } },
        { type: 'text', text: 'second' },
        { type: 'other', text: 'ignored' },
      ],
      {
        kind: 'user',
        text: 'first\n\nsecond',
        attachments: [{ kind: 'image', name: 'image', data_url: image }],
      },
    ],
  ])('%s', (_, content, expected) => {
    expect(userContentItem(content)).toEqual(expected);
  });
});

describe('history to transcript', () => {
  it('gives nothing for a missing list', () => {
    expect(historyToTranscript(undefined)).toEqual([]);
  });

  it('turns a conversation with tool results and approvals into items', () => {
    const history = [
      { role: 'user', content: 'Fix the build', ts: 100.5 },
      { role: 'user', content: 'generated prompt', _display: 'Run the nightly check' },
      { role: 'user', content: 'keep going', _display: { kind: 'continuation' } },
      { role: 'user', content: [{ type: 'text', text: '' }] },
      {
        role: 'user',
        content: 'from slack',
        source: { connector: 'slack', channel_id: 'C1', text: 'hi', ts: 5 },
      },
      {
        role: 'assistant',
        content: 'Looking.',
        reasoning: 'Think first.',
        ts: 101,
        usage: { model: 'm1', input: 10, output: 5, cache_read: 2, cache_write: 0 },
        tool_calls: [
          { id: 'c1', function: { name: 'run_shell', arguments: '{"command":"make"}' } },
          { id: 'c2', function: { name: 'write_file', arguments: 'not json' } },
          { id: 'c3', function: { name: 'send_message' } },
          { id: 'c4', function: { name: 'read_file', arguments: '{}' } },
        ],
      },
      { role: 'tool', tool_call_id: 'c1', content: 'built', _display: { hidden_by_filters: 2 } },
      {
        role: 'tool',
        tool_call_id: 'c2',
        content: { error: 'blocked' },
        _display: { approval_origin: 'reviewer_denied', approval_note: 'Touches secrets' },
      },
      {
        role: 'tool',
        tool_call_id: 'c3',
        content: 'refused',
        _display: { approval_origin: 'user', approval_grant: 'deny', approval_note: 'Not now' },
      },
      { role: 'assistant', content: '', tool_calls: [] },
      {
        role: 'tool',
        tool_call_id: 'c9',
        ts: 102,
        _display: { team_created: { team_id: 'T1', workers: [{ actor: 'a', persona: 'w' }] } },
      },
      { role: 'system', content: 'ignored' },
    ];
    expect(historyToTranscript(history)).toEqual([
      { kind: 'user', text: 'Fix the build', ts: 100.5 },
      { kind: 'user', text: 'Run the nightly check' },
      {
        kind: 'connector',
        source: { connector: 'slack', channel_id: 'C1', text: 'hi', ts: 5 },
      },
      { kind: 'assistant', text: 'Looking.', ts: 101, reasoning: 'Think first.' },
      {
        kind: 'tool',
        id: 'c1',
        name: 'run_shell',
        args: { command: 'make' },
        status: 'ok',
        preview: 'built',
        hidden: 2,
      },
      {
        kind: 'tool',
        id: 'c2',
        name: 'write_file',
        args: {},
        status: 'denied',
        preview: '{"error":"blocked"}',
        approvalOrigin: 'reviewer_denied',
        reviewerReason: 'Touches secrets',
      },
      {
        kind: 'tool',
        id: 'c3',
        name: 'send_message',
        args: {},
        status: 'denied',
        preview: 'refused',
        approvalOrigin: 'user',
        approvalGrant: 'deny',
        approvalNote: 'Not now',
      },
      { kind: 'tool', id: 'c4', name: 'read_file', args: {}, status: 'ok' },
      { kind: 'teamcreated', teamId: 'T1', workers: [{ actor: 'a', persona: 'w' }], ts: 102 },
    ]);
  });

  const notice = (fields: Record<string, unknown>) =>
    historyToTranscript([{ role: 'notice', ...fields }])[0];

  it.each([
    [
      { kind: 'interrupted', text: 'whatever' },
      { tone: 'warn', text: 'Interrupted.' },
    ],
    [{ kind: 'model_switch' }, { tone: 'info', text: 'Model switched' }],
    [
      { kind: 'model_switch', text: 'Now m2' },
      { tone: 'info', text: 'Now m2' },
    ],
    [{ kind: 'compacted' }, { tone: 'info', text: 'Context compacted' }],
    [{ kind: 'project_presence' }, { tone: 'info', text: '' }],
    [
      { kind: 'reviewer_paused' },
      { tone: 'info', text: 'Auto-approve paused for the rest of this turn.' },
    ],
    [{ kind: 'mode_notice' }, { tone: 'info', text: '', title: 'Auto-approve is on.' }],
    [
      { kind: 'mode_notice', title: 'Plan mode', text: 'a\n\nb' },
      { tone: 'info', text: 'a\n\nb', title: 'Plan mode' },
    ],
    [
      { kind: 'mode_switch', text: 'Discuss' },
      { tone: 'info', text: 'Discuss' },
    ],
    [
      { kind: 'truncated' },
      {
        tone: 'warn',
        text: 'Stopped: reply cut off at the output-token limit.',
        retriable: true,
      },
    ],
    [
      { kind: 'error', text: 'boom' },
      { tone: 'warn', text: 'Error: boom', retriable: true },
    ],
    [{ kind: 'strange' }, { tone: 'warn', text: 'Error: unknown', retriable: true }],
    [
      { kind: 'error', error_code: 'task_invalid', retryable: true, request_id: hex32 },
      {
        tone: 'warn',
        text: `This task exceeds the model limits. Choose another model or ask for a smaller first step.\nReference: ${hex32}`,
        retriable: false,
      },
    ],
    [
      { kind: 'error', error_code: 'service_busy', retryable: true },
      { tone: 'warn', text: 'Online tasks are busy. Try again shortly.', retriable: true },
    ],
    [
      { kind: 'error', error_code: 'made_up', request_id: hex32.toUpperCase() },
      {
        tone: 'warn',
        text: 'Online tasks are temporarily unavailable. Try again later.',
        retriable: false,
      },
    ],
    [
      { kind: 'mcp_error', text: 'MCP server "files" failed — see Settings ▸ Connectors' },
      {
        tone: 'warn',
        text: 'MCP server “files” didn’t start — its tools are unavailable here',
        server: 'files',
        detail: 'MCP server "files" failed',
      },
    ],
  ])('notice %j', (fields, expected) => {
    expect(notice(fields)).toEqual({ kind: 'notice', ...expected });
  });

  it.each([
    [
      { server: 'git', text: '' },
      { server: 'git', text: 'MCP server “git” didn’t start — its tools are unavailable here' },
    ],
    [
      { text: 'MCP server “drive” crashed' },
      { server: 'drive', detail: 'MCP server “drive” crashed' },
    ],
    [{ text: '' }, { text: 'An MCP server failed to start' }],
    [{ text: 'something odd' }, { text: 'something odd' }],
  ])('mcpNoticeItem(%j)', (input, expected) => {
    expect(mcpNoticeItem(input)).toMatchObject({ kind: 'notice', tone: 'warn', ...expected });
  });

  it.each([
    ['service_busy', true, true],
    ['task_running', true, true],
    ['connection_lost', true, true],
    ['connection_lost', false, false],
    ['model_unavailable', true, false],
  ])('online error %s, retryable %s, is retriable: %s', (code, retryable, expected) => {
    expect(onlineErrorNotice({ error_code: code, retryable }, t).retriable).toBe(expected);
  });
});

describe('usage', () => {
  it('adds reports per model, keeps the latest context, and ignores bad counts', () => {
    let usage = addUsage(emptyUsage(), { model: 'm1', input: 100, output: 20, cache_read: 50 });
    usage = addUsage(usage, { model: 'm1', input: 10, output: -4, cache_write: Number.NaN });
    usage = addUsage(usage, { input: 7, output: 3, model: '' });
    usage = addUsage(usage, 'not a record');
    expect(usage).toEqual({
      byModel: {
        m1: { model: 'm1', input: 110, output: 20, cache_read: 50, cache_write: 0 },
        unknown: { model: null, input: 7, output: 3, cache_read: 0, cache_write: 0 },
      },
      context: 7,
    });
    expect(totalTokens(usage)).toBe(190);
  });

  it('folds the usage of a history and adds the workers, keeping the lead context', () => {
    const lead = usageFromHistory([
      { role: 'user', usage: { input: 999 } },
      { role: 'assistant', usage: { model: 'm1', input: 5, output: 1, cache_read: 5 } },
      { role: 'assistant', content: 'no usage' },
    ]);
    expect(lead.context).toBe(10);
    const team = addWorkerUsage(lead, [
      { usage: { m1: { input: 1, output: 1 }, m2: { input: 4, output: 2 } } },
      { usage: null },
    ]);
    expect(team.context).toBe(10);
    expect(team.byModel.m1).toEqual({
      model: 'm1',
      input: 6,
      output: 2,
      cache_read: 5,
      cache_write: 0,
    });
    expect(team.byModel.m2?.input).toBe(4);
    expect(lead.byModel.m2).toBeUndefined();
  });

  it.each([
    [0, '0'],
    [-5, '0'],
    ['12', '0'],
    [Number.POSITIVE_INFINITY, '0'],
    [950, '950'],
    [999, '999'],
    [1250, '1.3k'],
    [12_000, '12k'],
    [99_960, '100k'],
    [250_400, '250k'],
    [999_999, '1000k'],
    [1_500_000, '1.5M'],
    [2_000_000, '2M'],
    [12_345_678, '12.35M'],
    [250_000_000, '250M'],
  ])('formatTokenCount(%j) = %s', (n, expected) => {
    expect(formatTokenCount(n)).toBe(expected);
  });
});

describe('where the live reply shows', () => {
  const words = (n: number) => Array.from({ length: n }, (_, i) => `w${i}`).join(' ');
  const user: TranscriptItem = { kind: 'user', text: 'go' };
  const tool: TranscriptItem = { kind: 'tool', id: 't', name: 'read_file', args: {}, status: '…' };
  const assistant: TranscriptItem = { kind: 'assistant', text: 'hi' };
  const approval: TranscriptItem = { kind: 'approval', name: 'run_shell', args: {}, reason: '' };
  const notice: TranscriptItem = { kind: 'notice', tone: 'info', text: 'n' };

  it.each([
    ['no text', '', [tool], true, 'none'],
    ['39 words after a user item', words(39), [user], true, 'hold'],
    ['39 words after a tool item', words(39), [user, tool], true, 'quiet'],
    ['39 words after an approval and a notice', words(39), [approval, notice], true, 'quiet'],
    ['a few words after an assistant item', 'so far', [assistant], true, 'quiet'],
    ['a few words on an empty list', 'so far', [], true, 'hold'],
    ['40 words after a user item', words(40), [user], true, 'answer'],
    ['40 words padded with white space', `  ${words(40)}\n`, [tool], true, 'answer'],
    ['any text when not running', 'x', [tool], false, 'answer'],
  ] as const)('%s gives %s', (_, text, items, running, expected) => {
    expect(streamingTextMode(text, items, running)).toBe(expected);
  });

  it('is never step-like while not running', () => {
    expect(lastIsStepLike([tool], false)).toBe(false);
  });
});

describe('team board updates', () => {
  const board = (channel: string, text: string): TranscriptItem => ({
    kind: 'connector',
    source: { connector: 'board', channel_id: channel, text },
  });
  const tool = (name: string, args: Record<string, unknown> = {}): TranscriptItem => ({
    kind: 'tool',
    id: name,
    name,
    args,
    status: 'ok',
  });
  const say = (text: string): TranscriptItem => ({ kind: 'assistant', text });

  it('groups two messages of one channel with the step between them', () => {
    const items = [board('b1', 'one'), tool('claim'), board('b1', 'two'), say('after')];
    const rows = groupBoardUpdates(items);
    expect(rows).toHaveLength(2);
    expect(rows[0].sources?.map((s) => s.text)).toEqual(['one', 'two']);
    expect(rows[0].steps).toEqual([items[1]]);
    expect(rows[1]).toEqual({ item: items[3], index: 3 });
  });

  it('starts a new row for another channel', () => {
    const rows = groupBoardUpdates([board('b1', 'one'), board('b2', 'two')]);
    expect(rows.map((r) => r.sources?.length)).toEqual([1, 1]);
    expect(rows.map((r) => r.index)).toEqual([0, 1]);
  });

  it('takes blank replies and replies before an ordinary call, not before a closing move', () => {
    const items = [
      board('b1', 'one'),
      say('  '),
      say('working on it'),
      tool('comment'),
      say('finished'),
      tool('transition', { to: 'done' }),
    ];
    const rows = groupBoardUpdates(items);
    expect(rows[0].steps).toEqual([items[1], items[2], items[3]]);
    expect(rows.slice(1).map((r) => r.item)).toEqual([items[4], items[5]]);
  });
});

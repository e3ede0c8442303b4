import { describe, expect, it } from 'vitest';
import {
  allowAnywayMessage,
  approvalMessage,
  connectorResponseMessage,
  directoryResponseMessage,
  interruptMessage,
  itemsResponseMessage,
  parseSessionFrame,
  planResponseMessage,
  questionResponseMessage,
  readEventsFrame,
  readSessionFrame,
  retryMessage,
  sessionFrameTypes,
  setModeMessage,
  setModelMessage,
  teamMemberAnswer,
  teamResponseMessage,
  toolResponseMessage,
  userMessageFrame,
  type ClientFrame,
} from './frames';

describe('server frames', () => {
  it('knows the 28 server frame types', () => {
    expect(sessionFrameTypes).toHaveLength(28);
  });

  it.each([
    ['no JSON', '{not json', null],
    ['not an object', '[1,2]', null],
    ['no type', '{"data":{}}', null],
    ['an unknown type', '{"type":"weather","data":{"text":"sun"}}', null],
    ['no data', '{"type":"turn_done"}', { type: 'turn_done', data: {} }],
    [
      'data that is no object',
      '{"type":"assistant_delta","data":"x"}',
      { type: 'assistant_delta', data: {} },
    ],
  ])('reads %s', (_, text, expected) => {
    expect(parseSessionFrame(text)).toEqual(expected);
  });

  it.each([
    [
      'connector_requested',
      { request: 'revoke', connector: 'slack' },
      { request: 'connect', connector: 'slack' },
    ],
    ['connector_requested', { request: 'grant' }, { request: 'grant' }],
    ['connector_requested', {}, { request: 'connect' }],
    ['question_requested', { question: 'Q' }, { question: 'Q', allow_text: true }],
    ['question_requested', { allow_text: false, multi: true }, { allow_text: false, multi: true }],
    [
      'tool_requested',
      { name: 'pandoc', installable: 'yes' },
      { name: 'pandoc', installable: false },
    ],
    ['tool_requested', { installable: true }, { installable: true }],
    ['assistant_delta', { text: 42, extra: 'ignored' }, {}],
    [
      'assistant_message',
      { text: 'hi', usage: { model: 'm', input: -5, output: 'many', cache_read: 3 } },
      { text: 'hi', usage: { model: 'm', input: 0, output: 0, cache_read: 3, cache_write: 0 } },
    ],
    ['memory_saved', { id: '7', summary: 'tea' }, { id: 7, summary: 'tea' }],
    ['memory_saved', { id: 'seven' }, {}],
    [
      'tool_finished',
      {
        name: 'grep',
        tool_call_id: 'c1',
        status: 'ok',
        display: { hidden_by_filters: 2, team_created: { team_id: 't' } },
      },
      {
        name: 'grep',
        tool_call_id: 'c1',
        status: 'ok',
        display: { hidden_by_filters: 2, team_created: { team_id: 't' } },
      },
    ],
    [
      'ready',
      {
        model: 'm',
        running: 'yes',
        command_trust: { required: true, requested_commands: ['ls', 3] },
      },
      { model: 'm', command_trust: { required: true, requested_commands: ['ls'] } },
    ],
    [
      'permission_required',
      { tool_call_id: 5, name: 'run_shell', worker_call: { state: 'x' }, readonly_ok: true },
      { name: 'run_shell', readonly_ok: true },
    ],
    [
      'permission_required',
      {
        worker_call: { tool: 'write_file' },
        network_request: { hosts: [{ host: 'a.test' }, 'junk'] },
      },
      { worker_call: { tool: 'write_file' }, network_request: { hosts: [{ host: 'a.test' }] } },
    ],
    [
      'team_proposed',
      { members: 'nobody', enable_chat: 1, tool_call_id: 'c' },
      { tool_call_id: 'c' },
    ],
  ])('reads the data of %s %j', (type, data, expected) => {
    expect(readSessionFrame({ type, data })).toEqual({ type, data: expected });
  });

  it('reads the events socket frame and ignores other types', () => {
    expect(
      readEventsFrame({
        type: 'automation_run_started',
        data: { task_title: 'Brief', session_id: 's' },
      }),
    ).toEqual({
      type: 'automation_run_started',
      data: { task_title: 'Brief', session_id: 's', agent: 'trelvin' },
    });
    expect(readEventsFrame({ type: 'automation_run_started' })?.data.agent).toBe('trelvin');
    expect(readEventsFrame({ type: 'something_else', data: {} })).toBeNull();
    expect(readEventsFrame('text')).toBeNull();
  });
});

describe('client frames', () => {
  const att = {
    kind: 'image' as const,
    name: 'a.png',
    mime: 'image/png',
    data_url: 'data:image/png;base64,AA',
  };
  const member = teamMemberAnswer({
    persona: 'writer',
    name: '  Ann ',
    connectors: ['slack'],
    model: '',
  });

  it.each<[string, ClientFrame, string]>([
    ['a bare message', userMessageFrame('hi', [], '', ''), '{"type":"user_message","text":"hi"}'],
    [
      'a full message',
      userMessageFrame('hi', [att], 'tavrel:auto', 'brief'),
      `{"type":"user_message","text":"hi","model":"tavrel:auto","attachments":[${JSON.stringify(att)}],"skill":"brief"}`,
    ],
    ['an approval', approvalMessage('always_tool'), '{"type":"approval","decision":"always_tool"}'],
    [
      'allow anyway without arguments',
      allowAnywayMessage('web_fetch', null),
      '{"type":"allow_anyway","name":"web_fetch","arguments":{}}',
    ],
    [
      'a declined folder',
      directoryResponseMessage(false, '', false),
      '{"type":"directory_response","granted":false,"writable":false}',
    ],
    [
      'a granted folder',
      directoryResponseMessage(true, '  /home/a ', true),
      '{"type":"directory_response","granted":true,"path":"/home/a","writable":true}',
    ],
    ['a tool answer', toolResponseMessage(true), '{"type":"tool_response","approved":true}'],
    [
      'a plan approval',
      planResponseMessage(true, 'auto'),
      '{"type":"plan_response","approved":true,"mode":"auto"}',
    ],
    [
      'a plan rejection with feedback',
      planResponseMessage(false, undefined, 'shorter'),
      '{"type":"plan_response","approved":false,"feedback":"shorter"}',
    ],
    [
      'a bare team rejection',
      teamResponseMessage(false, '', null, null),
      '{"type":"team_response","approved":false}',
    ],
    [
      'a team approval',
      teamResponseMessage(true, 'go', false, [member]),
      '{"type":"team_response","approved":true,"feedback":"go","enable_chat":false,"members":[{"persona":"writer","name":"Ann","connectors":["slack"]}]}',
    ],
    [
      'a connector answer',
      connectorResponseMessage(false),
      '{"type":"connector_response","approved":false}',
    ],
    [
      'a work-items approval',
      itemsResponseMessage(true, ''),
      '{"type":"items_response","approved":true}',
    ],
    [
      'a question answer',
      questionResponseMessage('__zel_skip__'),
      '{"type":"question_response","answer":"__zel_skip__"}',
    ],
    ['an interrupt', interruptMessage(), '{"type":"interrupt"}'],
    ['a retry', retryMessage(), '{"type":"retry"}'],
    ['a mode', setModeMessage('plan'), '{"type":"set_mode","mode":"plan"}'],
    ['a model', setModelMessage('ollama:x'), '{"type":"set_model","model":"ollama:x"}'],
  ])('writes %s', (_, frame, json) => {
    expect(JSON.stringify(frame)).toBe(json);
  });
});

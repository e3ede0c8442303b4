import { describe, expect, it } from 'vitest';
import {
  describeDeniedCall,
  describeToolCall,
  describeToolStep,
  formatToolArgs,
  lastSegment,
  parseQualifiedName,
  titleLineText,
  truncate,
} from './toolCalls';
import { previewFold } from './approvalRules';

const cmd61 = 'x'.repeat(61);
const cmd60 = 'y'.repeat(60);

describe('text helpers', () => {
  it.each([
    [cmd61, 60, `${'x'.repeat(59)}…`],
    [cmd60, 60, cmd60],
    ['', 5, ''],
  ])('truncate(%#)', (text, n, expected) => {
    expect(truncate(text, n)).toBe(expected);
  });

  it.each([
    ['/home/ana/notes.txt', 'notes.txt'],
    ['/home/ana/project/', 'project'],
    ['/', '/'],
    ['plain', 'plain'],
  ])('lastSegment(%s)', (path, expected) => {
    expect(lastSegment(path)).toBe(expected);
  });

  it.each([
    ['slack:team/general/C123', { platform: 'Slack', tail: 'C123' }],
    ['telegram:12345', { platform: 'Telegram', tail: '12345' }],
    ['matrix:room:extra', { platform: 'matrix', tail: 'room' }],
    ['nocolon', { platform: 'nocolon', tail: '' }],
    ['slack:ends/', { platform: 'Slack', tail: 'ends/' }],
  ])('parseQualifiedName(%s)', (text, expected) => {
    expect(parseQualifiedName(text)).toEqual(expected);
  });

  it.each([
    [undefined, ''],
    ['text', ''],
    [['a'], ''],
    [{ a: 'x'.repeat(100) }, `a=${'x'.repeat(95)}...`],
    [{ a: 'x'.repeat(96) }, `a=${'x'.repeat(96)}`],
    [{ path: 'a.txt', nested: { k: [1, 2] } }, 'path=a.txt  nested={"k":[1,2]}'],
    [{ text: 'two\nlines\r\nhere', n: 3, b: true }, 'text=two lines here  n=3  b=true'],
  ])('formatToolArgs(%#)', (args, expected) => {
    expect(formatToolArgs(args)).toBe(expected);
  });
});

describe('approval titles', () => {
  it.each([
    ['write_file', { path: '/w/report.md' }, { pre: 'Write ', obj: 'report.md' }],
    ['write_file', {}, { pre: 'Write ', obj: 'a file' }],
    ['apply_patch', {}, { pre: 'Edit ', obj: 'files' }],
    ['replace_in_file', { path: 'src/a.ts' }, { pre: 'Edit ', obj: 'a.ts' }],
    ['run_shell', { command: 'ls' }, { pre: 'Run a command' }],
    [
      'run_shell',
      { command: 'ls', description: '  List the folder ' },
      { pre: 'Run a command', post: ' — list the folder' },
    ],
    ['run_shell', { description: '   ' }, { pre: 'Run a command' }],
    [
      'send_message',
      { target: 'slack:acme/general' },
      { pre: 'Send a message to ', obj: 'general' },
    ],
    ['send_message', { target: 'general' }, { pre: 'Send a message' }],
    ['send_file', { target: 'telegram:42' }, { pre: 'Send a file to ', obj: '42' }],
    ['send_file', {}, { pre: 'Send a file' }],
    [
      'create_scheduled_task',
      { title: 'Weekly digest' },
      { pre: 'Create the automation ', obj: '“Weekly digest”' },
    ],
    ['create_scheduled_task', {}, { pre: 'Create an automation' }],
    [
      'save_skill',
      { name: 'deploy' },
      { pre: 'Add skill ', obj: 'deploy', post: ' to your skills' },
    ],
    ['save_skill', {}, { pre: 'Add a skill to your skills' }],
    [
      'web_fetch',
      { url: 'https://example.org:8443/a' },
      { pre: 'Fetch from ', obj: 'example.org:8443' },
    ],
    ['web_fetch', { url: 'not a url' }, { pre: 'Fetch a web page' }],
    ['web_search', { query: 'x' }, { pre: 'Search the web' }],
    [
      'request_network_access',
      { hosts: ['a.com:443', 'b.com', 'c.com'] },
      { pre: 'Let commands reach ', obj: 'a.com and 2 more' },
    ],
    [
      'request_network_access',
      { hosts: ['a.com:443', 'b.com'] },
      { pre: 'Let commands reach ', obj: 'a.com and b.com' },
    ],
    [
      'request_network_access',
      { hosts: 'packages.example.org:443' },
      { pre: 'Let commands reach ', obj: 'packages.example.org' },
    ],
    ['request_network_access', { hosts: ['', ':443'] }, { pre: 'Let commands reach a site' }],
    ['mcp__github__create_issue', {}, { pre: 'Use mcp__github__create_issue' }],
  ])('describeToolCall(%s, %j)', (name, args, expected) => {
    expect(describeToolCall(name, args)).toEqual(expected);
  });
});

describe('step lines', () => {
  it.each([
    ['run_shell', { command: cmd61 }, { pre: 'Ran ', obj: `${'x'.repeat(59)}…` }],
    [
      'run_shell',
      { command: 'npm test', run_in_background: true, description: 'Run tests' },
      { pre: 'Started in the background: ', obj: 'npm test', post: ' — run tests' },
    ],
    ['shell_task_output', {}, { pre: 'Checked on a background command' }],
    ['shell_task_kill', {}, { pre: 'Stopped a background command' }],
    ['read_file', { path: 'a/b/c.md' }, { pre: 'Read ', obj: 'c.md' }],
    ['read_file', {}, { pre: 'Read ', obj: 'a file' }],
    ['write_file', { path: 'x.txt' }, { pre: 'Wrote ', obj: 'x.txt' }],
    ['apply_unified_diff', {}, { pre: 'Edited ', obj: 'files' }],
    ['grep', { pattern: 'TODO' }, { pre: 'Searched the code for ', obj: '“TODO”' }],
    ['git_log', {}, { pre: 'Looked through recent git history' }],
    [
      'todo_write',
      { todos: [{ content: 'Draft', status: 'in_progress' }] },
      { pre: 'Updated the plan — ', obj: '“Draft”', post: ' → in progress' },
    ],
    ['todo_write', { items: [{ content: 'Only' }] }, { pre: 'Updated the plan — ', obj: '“Only”' }],
    ['todo_write', { todos: [{ content: 'a' }, 'b'] }, { pre: 'Updated the plan — 2 items' }],
    ['todo_write', {}, { pre: 'Updated the plan — 0 items' }],
    ['send_message', { target: 'slack:acme/C1' }, { pre: 'Sent a Slack message to ', obj: 'C1' }],
    ['send_message', { target: 'x' }, { pre: 'Sent a message' }],
    ['web_search', { query: 'weather' }, { pre: 'Searched the web — ', obj: '“weather”' }],
    [
      'web_fetch',
      { url: 'https://www.example.org/p' },
      { pre: 'Read a web page — ', obj: 'www.example.org' },
    ],
    ['web_fetch', { url: 'nope' }, { pre: 'Read a web page — ', obj: 'nope' }],
    [
      'explore',
      { prompt: 'Map the repo' },
      { pre: 'Sent a sub-agent to explore — ', obj: '“Map the repo”' },
    ],
    ['load_skill', { name: 'pdf' }, { pre: 'Used skill: ', obj: 'pdf' }],
    ['ask_user', {}, { pre: 'Asked you a question' }],
    ['propose_plan', {}, { pre: 'Proposed a plan' }],
    ['request_directory', { path: '/data' }, { pre: 'Asked for folder access — ', obj: '/data' }],
    ['lookup', { q: 'x' }, { pre: 'Used lookup', post: ' — q=x' }],
    ['lookup', {}, { pre: 'Used lookup' }],
  ])('describeToolStep(%s, %j)', (name, args, expected) => {
    expect(describeToolStep(name, args)).toEqual(expected);
  });

  it('cuts the argument listing of an unknown tool to 80 characters', () => {
    const title = describeToolStep('lookup', { q: 'z'.repeat(120) });
    expect(title.post).toHaveLength(3 + 80);
    expect(title.post?.endsWith('…')).toBe(true);
  });
});

describe('denied calls', () => {
  it.each([
    ['run_shell', { command: 'rm -rf /tmp/x' }, { pre: 'Wanted to run ', obj: 'rm -rf /tmp/x' }],
    ['write_file', {}, { pre: 'Wanted to write ', obj: 'a file' }],
    ['apply_patch', { path: 'a/b.ts' }, { pre: 'Wanted to edit ', obj: 'b.ts' }],
    [
      'send_message',
      { target: 'slack:team/C9' },
      { pre: 'Wanted to message ', obj: 'C9', post: ' on Slack' },
    ],
    ['send_message', {}, { pre: 'Wanted to send a message' }],
    ['web_search', {}, { pre: 'Wanted to use web_search' }],
  ])('describeDeniedCall(%s, %j)', (name, args, expected) => {
    expect(describeDeniedCall(name, args)).toEqual(expected);
  });

  it('reads a title line as one text', () => {
    expect(titleLineText(describeToolCall('save_skill', { name: 'a' }))).toBe(
      'Add skill a to your skills',
    );
  });
});

describe('tool-call sentences and previews cut whole characters', () => {
  const lone = /[\uD800-\uDBFF](?![\uDC00-\uDFFF])|(?<![\uD800-\uDBFF])[\uDC00-\uDFFF]/;
  it('never splits an emoji', () => {
    expect(truncate('😀'.repeat(70), 60)).toBe(`${'😀'.repeat(59)}…`);
    const fold = previewFold('😀'.repeat(5000));
    expect(fold.long).toBe(true);
    expect(lone.test(fold.collapsed)).toBe(false);
  });
});

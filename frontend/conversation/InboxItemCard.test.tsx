import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n, setLanguage, type LanguageCode } from '../shell/i18n';
import type { InboxItem } from '../shell/api';
import { InboxItemCard } from './InboxItemCard';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

function show(item: Partial<InboxItem>) {
  const onResolve = vi.fn();
  render(<InboxItemCard item={{ id: 'i1', ...item } as InboxItem} onResolve={onResolve} />);
  return onResolve;
}

describe('inbox card resolutions', () => {
  const cases: Array<[string, Partial<InboxItem>, string, string]> = [
    [
      'a primary folder grant keeps the read-only access asked',
      { kind: 'directory', data: { path: '/w', primary: true, writable: false } },
      'Make workspace',
      '{"granted":true,"path":"/w","writable":false}',
    ],
    [
      'a plain folder grant keeps writable',
      { kind: 'directory', data: { path: '/w', writable: true } },
      'Grant',
      '{"granted":true,"path":"/w","writable":true}',
    ],
    ['a folder refusal', { kind: 'directory', data: { path: '/w' } }, 'Deny', '{"granted":false}'],
    [
      'a connector grant',
      { kind: 'connector', data: { request: 'grant' } },
      'Grant',
      '{"approved":true}',
    ],
    [
      'a connector to connect',
      { kind: 'connector', data: { request: 'connect' } },
      "I've connected it",
      '{"approved":true}',
    ],
    ['a connector refused', { kind: 'connector', data: {} }, 'Not now', '{"approved":false}'],
    [
      'a team plan without members is a plain plan',
      { kind: 'plan', data: { gate: 'team' } },
      'Approve',
      '{"approved":true,"mode":"interactive"}',
    ],
    ['a plan rejected', { kind: 'plan', data: {} }, 'Reject', '{"approved":false,"feedback":""}'],
    [
      'an approval allowed once',
      { kind: 'approval', data: { tool: 'write_file', arguments: { path: 'a.txt' } } },
      'Allow once',
      'allow',
    ],
    [
      'an approval without a tool',
      { kind: 'approval', title: 'Go ahead?', data: {} },
      'Approve',
      'allow',
    ],
    [
      'a skill declined',
      { kind: 'approval', data: { tool: 'save_skill', arguments: { name: 'x' } } },
      'Not now',
      'deny',
    ],
    [
      'a standing approval of an automation',
      {
        kind: 'approval',
        data: {
          tool: 'web_fetch',
          arguments: { url: 'https://example.org' },
          task_id: 't1',
          task_title: 'Daily',
          standing_target: 'example.org',
        },
      },
      'Allow every time',
      'always_task',
    ],
    [
      'an unknown kind is only dismissed',
      { kind: 'notice', title: 'Hi', body: 'B' },
      'Dismiss',
      'seen',
    ],
  ];
  it.each(cases)('%s', (_name, item, label, resolution) => {
    const onResolve = show(item);
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(onResolve).toHaveBeenCalledWith('i1', resolution, null);
  });

  it.each([
    [{ path: '/srv/data', writable: true }, 'Access: read and write'],
    [{ path: '/srv/data', primary: true }, 'Access: read only'],
  ])('a folder request shows its path and access in plain sight (%j)', (data, access) => {
    show({ kind: 'directory', data });
    const facts = screen.getByTestId('folder-grant-facts');
    expect(facts).toHaveTextContent('/srv/data');
    expect(facts).toHaveTextContent(access);
  });

  it('a folder request without a path cannot be granted', () => {
    show({ kind: 'directory', data: { path: '' } });
    const grant = screen.getByRole('button', { name: 'Grant (no folder)' });
    expect(grant).toBeDisabled();
    expect(grant).toHaveAttribute('title', 'No folder was suggested');
  });

  it('an unknown kind shows its kind word, title and body and nothing else to press', () => {
    show({ kind: 'notice', title: 'Heads up', body: 'line one\nline two' });
    expect(screen.getByText('notice')).toBeInTheDocument();
    expect(screen.getByText('Heads up')).toBeInTheDocument();
    expect(screen.getByText(/line one/)).toBeInTheDocument();
    expect(screen.getAllByRole('button')).toHaveLength(1);
  });

  it('the standing approval names its target and automation in its hover text', () => {
    show({
      kind: 'approval',
      data: { tool: 'web_fetch', arguments: {}, task_id: 't1', standing_target: 'example.org' },
    });
    expect(screen.getByRole('button', { name: 'Allow every time' })).toHaveAttribute(
      'title',
      'Always allow against example.org for "this automation" — revoke any time on its Automations page',
    );
  });

  it('overriding a lead that denied allows the worker call and denies the decision', async () => {
    const onResolve = vi.fn(async () => ({}));
    render(
      <InboxItemCard
        item={
          {
            id: 'd1',
            kind: 'approval',
            session_id: 'lead',
            data: {
              tool: 'decide_worker_call',
              arguments: { worker: 'ana', call_id: 'w9', decision: 'deny' },
              worker_call: { tool: 'shell', arguments: { command: 'ls' } },
            },
          } as InboxItem
        }
        onResolve={onResolve}
      />,
    );
    fireEvent.click(screen.getByTestId('workerdec-override'));
    await vi.waitFor(() => expect(onResolve).toHaveBeenCalledTimes(2));
    expect(onResolve.mock.calls).toEqual([
      ['w9', 'allow', null],
      ['d1', 'deny', null],
    ]);
  });
});

describe('inbox questions', () => {
  it('a question without options shows only the text field', () => {
    const onResolve = show({ kind: 'question', title: 'Name?' });
    expect(screen.getByPlaceholderText('Your answer…')).toBeInTheDocument();
    fireEvent.change(screen.getByPlaceholderText('Your answer…'), { target: { value: ' Bo ' } });
    fireEvent.keyDown(screen.getByPlaceholderText('Your answer…'), { key: 'Enter' });
    expect(onResolve).toHaveBeenCalledWith('i1', ' Bo ', null);
  });

  it('options without free text have no text field', () => {
    const onResolve = show({
      kind: 'question',
      title: 'Pick',
      options: ['A', 'B'],
      allow_text: false,
    });
    expect(screen.queryByRole('textbox')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'B' }));
    expect(onResolve).toHaveBeenCalledWith('i1', 'B', null);
  });

  it('skip all on the first of two questions skips both, keyed by their texts', () => {
    const onResolve = show({
      kind: 'question',
      questions: [{ question: 'First?' }, { question: 'Second?' }],
    });
    fireEvent.click(screen.getByRole('button', { name: 'Skip all' }));
    expect(onResolve).toHaveBeenCalledWith(
      'i1',
      JSON.stringify({ 'First?': '__zel_skip__', 'Second?': '__zel_skip__' }),
      null,
    );
  });

  it('answering the first question again replaces its answer in its place', () => {
    const onResolve = show({
      kind: 'question',
      questions: [
        { question: 'First?', options: ['a', 'b'] },
        { question: 'Second?', options: ['c'] },
      ],
    });
    fireEvent.click(screen.getByRole('button', { name: 'a' }));
    fireEvent.click(screen.getByRole('button', { name: 'Previous question' }));
    fireEvent.click(screen.getByRole('button', { name: 'b' }));
    fireEvent.click(screen.getByRole('button', { name: 'c' }));
    expect(onResolve).toHaveBeenCalledWith(
      'i1',
      JSON.stringify({ 'First?': 'b', 'Second?': 'c' }),
      null,
    );
  });
});

describe('the kind word on a card', () => {
  it.each([
    ['en', 'plan', 'Plan'],
    ['de', 'plan', 'Plan'],
    ['zh', 'plan', '计划'],
    ['ar', 'directory', 'مجلد'],
    ['fr', 'connector', 'Connexion'],
    ['es', 'mystery', 'mystery'],
  ])('in %s, the kind %s reads %s', async (language, kind, word) => {
    await setLanguage(language as LanguageCode);
    try {
      show({ kind, title: 'Something', data: {} });
      expect(document.querySelector('.inbox-kind')).toHaveTextContent(word);
    } finally {
      await setLanguage('en');
    }
  });
});

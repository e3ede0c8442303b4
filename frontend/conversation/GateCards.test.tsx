import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import type { GateItem, InboxItem } from '../shell/api';
import { GateSlot, type GateAnswers } from './GateSlot';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

function answers(): GateAnswers {
  return {
    approve: vi.fn(),
    answerWorkerCall: vi.fn(),
    plan: vi.fn(),
    team: vi.fn(),
    items: vi.fn(),
    directory: vi.fn(),
    tool: vi.fn(),
    connector: vi.fn(),
    question: vi.fn(),
    inbox: vi.fn(),
  };
}

const inboxGate = (item: Partial<InboxItem>) => ({
  source: 'inbox' as const,
  item: { id: 'i1', title: 'Waiting', ...item } as InboxItem,
  approval: null,
});

describe('inbox items in the slot answer with the texts the inbox takes', () => {
  it.each([
    [
      { kind: 'directory', data: { path: '/p', writable: true } },
      'Grant',
      '{"granted":true,"path":"/p","writable":true}',
    ],
    [
      { kind: 'directory', data: { path: '/p', primary: true } },
      'Make workspace',
      '{"granted":true,"path":"/p","writable":false}',
    ],
    [{ kind: 'directory', data: { path: '/p' } }, 'Deny', '{"granted":false}'],
    [{ kind: 'connector', data: { request: 'grant' } }, 'Grant', '{"approved":true}'],
    [{ kind: 'connector', data: {} }, "I've connected it", '{"approved":true}'],
    [{ kind: 'connector', data: {} }, 'Not now', '{"approved":false}'],
    [{ kind: 'plan', data: {} }, 'Approve', '{"approved":true,"mode":"interactive"}'],
    [{ kind: 'plan', data: {} }, 'Reject', '{"approved":false,"feedback":""}'],
    [{ kind: 'approval', data: {} }, 'Approve', 'allow'],
    [{ kind: 'note' }, 'Dismiss', 'seen'],
    [
      { kind: 'tool', body: 'needed', data: { tool: 'jq', installable: true } },
      'Install',
      '{"approved":true}',
    ],
    [{ kind: 'question', options: ['Yes'] }, 'Yes', 'Yes'],
  ])('%j: %s', async (item, label, resolution) => {
    const a = answers();
    render(<GateSlot gate={inboxGate(item)} delivery="idle" connected answers={a} />);
    await userEvent.click(screen.getByRole('button', { name: label }));
    expect(a.inbox).toHaveBeenCalledWith('i1', resolution);
  });

  it('a directory item without a suggested folder cannot be granted', () => {
    render(
      <GateSlot
        gate={inboxGate({ kind: 'directory', data: {} })}
        delivery="idle"
        connected
        answers={answers()}
      />,
    );
    expect(screen.getByRole('button', { name: 'Grant (no folder)' })).toBeDisabled();
  });

  it('a team proposal in the inbox resolves with the team resolution text', async () => {
    const a = answers();
    const gate = inboxGate({
      kind: 'plan',
      data: { gate: 'team', members: [{ persona: 'writer', name: 'ann' }] },
    });
    render(<GateSlot gate={gate} delivery="idle" connected answers={a} />);
    await userEvent.click(screen.getByTestId('teamreq-approve'));
    expect(a.inbox).toHaveBeenCalledWith(
      'i1',
      '{"approved":true,"feedback":"","enable_chat":false,"members":[{"persona":"writer","name":"ann","connectors":[]}]}',
    );
  });
});

describe('live requests', () => {
  it('a live question answers through the question gate', async () => {
    const a = answers();
    const item: GateItem = {
      kind: 'question',
      question: 'Go?',
      header: '',
      options: ['Yes'],
      questions: [],
      allow_text: true,
      multi: false,
    };
    render(
      <GateSlot
        gate={{ source: 'live', item }}
        delivery="idle"
        connected
        answers={a}
        sessionId="s1"
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Yes' }));
    expect(a.question).toHaveBeenCalledWith('Yes');
  });

  it('the next request of the same kind starts from its own defaults', async () => {
    const question = (text: string): GateItem => ({
      kind: 'question',
      question: text,
      header: '',
      options: [],
      questions: [
        { question: `${text} one`, options: ['a'] },
        { question: `${text} two`, options: ['b'] },
      ],
      allow_text: true,
      multi: false,
    });
    const a = answers();
    const first = question('First');
    const { rerender } = render(
      <GateSlot
        gate={{ source: 'live', item: first }}
        gateKey="live:question:3"
        delivery="idle"
        connected
        answers={a}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'a' }));
    expect(screen.getByText('First two')).toBeInTheDocument();
    rerender(
      <GateSlot
        gate={{ source: 'live', item: question('Second') }}
        gateKey="live:question:7"
        delivery="idle"
        connected
        answers={a}
      />,
    );
    expect(screen.getByText('Second one')).toBeInTheDocument();
  });
});

describe("a lead's decision on a worker's call in the slot", () => {
  it('is the inbox card with its worker-decision card, and override does the opposite', async () => {
    const given = answers();
    render(
      <GateSlot
        gate={inboxGate({
          id: 'd1',
          kind: 'approval',
          session_id: 'lead',
          data: {
            tool: 'decide_worker_call',
            arguments: { worker: 'ana', call_id: 'w9', decision: 'deny' },
            worker_call: { tool: 'shell', arguments: { command: 'rm -rf /srv' } },
          },
        })}
        delivery="idle"
        connected
        answers={given}
      />,
    );
    const card = screen.getByTestId('inbox-card');
    expect(card.dataset.kind).toBe('worker-decision');
    expect(screen.queryByRole('button', { name: 'Approve' })).toBeNull();
    await userEvent.click(screen.getByTestId('workerdec-override'));
    await vi.waitFor(() =>
      expect((given.inbox as ReturnType<typeof vi.fn>).mock.calls).toEqual([
        ['w9', 'allow'],
        ['d1', 'deny'],
      ]),
    );
  });
});

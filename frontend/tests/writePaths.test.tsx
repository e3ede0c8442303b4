// Every write path of the views, answered with each form in which a server
// or the network fails a write: the view shows a failure text where the user
// acted (the server's own words when it gave some, else its own), keeps what
// the user typed, never shows its success line, and sends the write once even
// when the user clicks again while the answer is on its way.
import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { resolveInboxItem, type InboxItem } from '../shell/api';
import type { RecordedRequest } from '../shell/api/fetchDouble.testing';
import { MemoryPanel } from '../preferences/MemoryPanel';
import { clearScopedCache } from '../preferences/scopedData';
import { MachineKeysCard } from '../machines/MachineKeysCard';
import { testMachineKey } from '../machines/sealing.testing';
import { TeamChat } from '../work/TeamChat';
import { InboxItemCard } from '../work/InboxItemCard';
import { SkillsSettings } from '../preferences/SkillsSettings';
import { answeringServerForEachTest, type StandinAnswer } from './standinFixture';

const server = answeringServerForEachTest({ restoreMocks: true });

const own = "That didn't go through. Try again.";

// How the write is answered. "slow" holds the answer until the test has
// clicked a second time, then refuses it with a detail.
type Failure = StandinAnswer | 'network' | 'slow';
const failures: [string, Failure, string][] = [
  ['403 {detail}', { status: 403, body: { detail: 'Not allowed here.' } }, 'Not allowed here.'],
  ['404 {detail}', { status: 404, body: { detail: 'No such machine.' } }, 'No such machine.'],
  ['500 {detail}', { status: 500, body: { detail: 'Disk full.' } }, 'Disk full.'],
  ['500 {error}', { status: 500, body: { error: 'Store broken.' } }, 'Store broken.'],
  ['non-JSON 500', { status: 500, text: '<html>Internal Server Error</html>' }, 'own'],
  ['network failure', 'network', 'own'],
  ['slow answer, clicked twice', 'slow', 'Too slow, refused.'],
];

interface WritePath {
  name: string;
  // The reads the view makes before the write, by "METHOD /path".
  reads: Record<string, StandinAnswer>;
  // The write under test.
  write: string;
  show: () => void;
  // Types what the user types and presses the button that writes.
  act: () => Promise<void> | void;
  // Presses it again, as a double click would.
  again: () => void;
  // What must still be there afterwards, and the success line that must not.
  kept: () => void;
  success: RegExp;
  // The view's own failure text, when it is not the shared one.
  own?: string;
}

const box = {
  id: 'm1',
  name: 'Box one',
  connected: true,
  seal_pubkey: testMachineKey().sealPubkey,
};
const memoryReads = {
  'GET /v1/memory/settings': { body: { enabled: true, user_rules: '' } },
  'GET /v1/memory': { body: { memory: [{ id: 1, content: 'Likes green tea' }] } },
};

const paths: WritePath[] = [
  {
    name: 'memory: forget everything',
    reads: memoryReads,
    write: 'DELETE /v1/memory',
    show: () => {
      vi.spyOn(window, 'confirm').mockReturnValue(true);
      render(<MemoryPanel />);
    },
    act: async () => fireEvent.click(await screen.findByTestId('memory-delete-all')),
    again: () => fireEvent.click(screen.getByTestId('memory-delete-all')),
    kept: () => expect(screen.getByText('Likes green tea')).toBeInTheDocument(),
    success: /forgotten/,
  },
  {
    name: 'memory: standing instructions',
    reads: memoryReads,
    write: 'PUT /v1/memory/settings',
    show: () => render(<MemoryPanel />),
    act: async () => {
      fireEvent.change(await screen.findByTestId('user-rules-input'), {
        target: { value: 'Answer in French' },
      });
      fireEvent.click(screen.getByTestId('user-rules-save'));
    },
    again: () => fireEvent.click(screen.getByTestId('user-rules-save')),
    kept: () => expect(screen.getByTestId('user-rules-input')).toHaveValue('Answer in French'),
    success: /^Saved$/,
  },
  {
    name: 'memory: the switch',
    reads: memoryReads,
    write: 'PUT /v1/memory/settings',
    show: () => render(<MemoryPanel />),
    act: async () => fireEvent.click(await screen.findByRole('switch')),
    again: () => fireEvent.click(screen.getByRole('switch')),
    kept: () => expect(screen.getByRole('switch')).toHaveAttribute('aria-checked', 'true'),
    success: /Memory is (on|off)/,
  },
  {
    name: 'remote computer: deploy a typed key',
    reads: { 'GET /v1/machines/m1/secrets': { body: { secrets: [] } } },
    write: 'POST /v1/machines/m1/secrets',
    show: () => render(<MachineKeysCard machine={box} onClose={() => {}} />),
    act: async () => {
      fireEvent.change(await screen.findByTestId('keys-value'), { target: { value: 'sk-typed' } });
      fireEvent.click(screen.getByTestId('keys-deploy'));
    },
    again: () => fireEvent.click(screen.getByTestId('keys-deploy')),
    kept: () => expect(screen.getByTestId('keys-value')).toHaveValue('sk-typed'),
    success: /owns its copy/,
  },
  {
    name: 'team chat: send a message',
    reads: { 'GET /v1/teams/t1/chat': { body: { members: [], messages: [] } } },
    write: 'POST /v1/teams/t1/chat',
    show: () => render(<TeamChat teamId="t1" sessionId={null} onClose={() => {}} />),
    act: async () => {
      const field = await screen.findByPlaceholderText(/Message # team chat/);
      fireEvent.change(field, { target: { value: 'Ship it on Friday' } });
      fireEvent.submit(field.closest('form')!);
    },
    again: () =>
      fireEvent.submit(screen.getByPlaceholderText(/Message # team chat/).closest('form')!),
    kept: () =>
      expect(screen.getByPlaceholderText(/Message # team chat/)).toHaveValue('Ship it on Friday'),
    success: /Ship it on Friday/,
  },
  {
    name: 'inbox: answer a folder request',
    reads: {},
    write: 'POST /v1/inbox/i1/resolve',
    show: () =>
      render(
        <InboxItemCard
          item={{ id: 'i1', kind: 'directory', data: { path: '/w', primary: true } } as InboxItem}
          onResolve={(id, resolution, machine) => resolveInboxItem(id, resolution, machine)}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Make workspace' })),
    // A different answer while the first is on its way: "Deny" after
    // "Make workspace" on a slow server.
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Deny' })),
    kept: () => expect(screen.getByTestId('inbox-card')).toBeInTheDocument(),
    // The card itself is what a success takes away (see `kept`).
    success: /(?!)/,
  },
  {
    name: "inbox: override a lead's decision",
    reads: {},
    write: 'POST /v1/inbox/call-7/resolve',
    show: () =>
      render(
        <InboxItemCard
          item={
            {
              id: 'i1',
              kind: 'approval',
              data: {
                tool: 'decide_worker_call',
                arguments: { worker: 'Ana', call_id: 'call-7', decision: 'deny' },
              },
            } as InboxItem
          }
          onResolve={(id, resolution, machine) => resolveInboxItem(id, resolution, machine)}
        />,
      ),
    act: () => fireEvent.click(screen.getByTestId('workerdec-override')),
    again: () => fireEvent.click(screen.getByTestId('workerdec-override')),
    // The lead's decision is not answered while the worker's call failed.
    kept: () => {
      expect(screen.getByTestId('workerdec-card')).toBeInTheDocument();
      expect(server.sent('POST', '/v1/inbox/i1/resolve')).toHaveLength(0);
    },
    success: /(?!)/,
  },
  {
    name: 'skills: create a skill',
    reads: { 'GET /v1/skills': { body: { skills: [] } } },
    write: 'POST /v1/skills',
    show: () => render(<SkillsSettings />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Add skill' }));
      fireEvent.click(screen.getByRole('menuitem', { name: /Write it myself/ }));
      fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'weekly digest' } });
      fireEvent.change(screen.getByLabelText('Instructions'), {
        target: { value: 'Sum up the week.' },
      });
      fireEvent.click(screen.getByRole('button', { name: 'Save skill' }));
    },
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Save skill' })),
    kept: () => {
      expect(screen.getByLabelText('Name')).toHaveValue('weekly digest');
      expect(screen.getByLabelText('Instructions')).toHaveValue('Sum up the week.');
    },
    success: /can now use it/,
    own: 'Something went wrong.',
  },
];

const cases = paths.flatMap((path) =>
  failures.map(([form, failure, text]) => [path.name, form, path, failure, text] as const),
);

describe('every write path tells a failed write truly', () => {
  it.each(cases)('%s — %s', async (_name, _form, path, failure, text) => {
    clearScopedCache();
    let release: (answer: StandinAnswer) => void = () => {};
    server.answer = (request: RecordedRequest, at: string) => {
      const key = `${request.method} ${at}`;
      if (key === path.write) {
        if (failure === 'network') throw new TypeError('Failed to fetch');
        if (failure === 'slow')
          return new Promise<StandinAnswer>((resolve) => {
            release = resolve;
          }) as unknown as StandinAnswer;
        return failure;
      }
      return path.reads[key];
    };
    const writes = () =>
      server.http.requests.filter((r) => `${r.method} ${new URL(r.url).pathname}` === path.write)
        .length;

    path.show();
    await path.act();
    await waitFor(() => expect(writes()).toBe(1));
    if (failure === 'slow') {
      path.again();
      await act(async () => {});
      expect(writes()).toBe(1);
      await act(async () => release({ status: 409, body: { detail: 'Too slow, refused.' } }));
    }
    expect(await screen.findByText(text === 'own' ? (path.own ?? own) : text)).toBeInTheDocument();
    path.kept();
    expect(screen.queryByText(path.success)).toBeNull();
    expect(writes()).toBe(1);
  });
});

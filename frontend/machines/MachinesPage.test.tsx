// The machines page, its enrolment window and the approval form against a
// fetch double for the local server.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  installFetchDouble,
  setPageGlobals,
  testBase,
  testToken,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { createHash } from 'node:crypto';
import { machinesChangedEvent } from '../shell/api';
import { lastSeenText } from './lastSeen';
import { AddMachine, countdownText, joinCommand, joinPollMs, tunnelPort } from './AddMachine';
import { ApproveMachine } from './ApproveMachine';
import { MachinesPage } from './MachinesPage';

const page = vi.hoisted(() => ({ hosted: false, approveCode: '' }));
vi.mock('../shell/hosted', async (original) => ({
  ...(await original<typeof import('../shell/hosted')>()),
  isHostedDashboard: () => page.hosted,
}));
vi.mock('../shell/routes', async (original) => ({
  ...(await original<typeof import('../shell/routes')>()),
  getApproveCode: () => page.approveCode,
  clearApproveRoute: vi.fn(() => {
    page.approveCode = '';
  }),
}));

type Answer = { status?: number; body?: unknown; text?: string };
let answers: Record<string, Answer | ((request: RecordedRequest) => Answer)>;
let http: ReturnType<typeof installFetchDouble>;

const key = (request: RecordedRequest) => `${request.method} ${new URL(request.url).pathname}`;
const sent = (method: string) => http.requests.filter((r) => r.method === method).map(key);
const now = () => Math.round(Date.now() / 1000);

// A machine's sealing key: 32 bytes in standard base64.
const sealKey = Buffer.from(Uint8Array.from({ length: 32 }, (_, i) => i + 1)).toString('base64');

function machine(id: string, fields: Record<string, unknown> = {}) {
  return {
    id,
    name: `Box ${id}`,
    connected: true,
    last_seen: now(),
    created_at: now(),
    fingerprint: 'abcdef0123456789',
    ...fields,
  };
}

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

beforeEach(() => {
  page.hosted = false;
  page.approveCode = '';
  answers = {
    'GET /v1/machines': { body: { machines: [] } },
    'GET /v1/personas': { body: { personas: [], internal: false } },
    'GET /v1/wallet': { body: { profiles: [] } },
    'POST /v1/remote/arm': {
      body: { join_url: 'http://127.0.0.1:8765/join/secret', expires_at: now() + 125 },
    },
  };
  setPageGlobals({ __FERNWICK_HTTP__: testBase, __FERNWICK_API_TOKEN__: testToken });
  http = installFetchDouble(async (request) => {
    const answer = answers[key(request)] ?? { body: {} };
    return typeof answer === 'function' ? answer(request) : answer;
  });
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('lastSeenText', () => {
  const t = i18next.t.bind(i18next);
  it.each([
    [0, 'never seen'],
    [89, 'just now'],
    [90, '2 min ago'],
    [3_599, '60 min ago'],
    [47.9 * 3_600, '48 h ago'],
    [172_799, '48 h ago'],
    [172_800, '2 days ago'],
  ])('%s seconds ago reads %s', (ago, expected) => {
    const at = 2_000_000_000;
    expect(lastSeenText(t, ago === 0 ? 0 : at - ago, at)).toBe(expected);
  });
});

describe('join command and tunnel port', () => {
  it.each([
    ['http://127.0.0.1:8766/join/x', '8766'],
    ['http://127.0.0.1:8765/join/x', '8765'],
    ['http://example.invalid/join/x', '80'],
    ['not a url', '9787'],
    [null, '9787'],
  ])('%s tunnels port %s', (url, port) => {
    expect(tunnelPort(url)).toBe(port);
  });
  it('reads the command and the countdown', () => {
    expect(joinCommand('http://h:1/j')).toBe('quillmarsh join http://h:1/j --name=my-box');
    expect(joinCommand(null)).toBe('…');
    expect(countdownText(125)).toBe('2:05');
    expect(countdownText(0)).toBe('0:00');
  });
});

describe('MachinesPage', () => {
  it('lists this computer and each machine with its state, and keeps buttons off until the list', async () => {
    let release!: (a: Answer) => void;
    answers['GET /v1/machines'] = () =>
      new Promise<Answer>((resolve) => (release = resolve)) as unknown as Answer;
    render(<MachinesPage />);
    expect(screen.getByText('This computer')).toBeVisible();
    expect(screen.getByRole('button', { name: 'Add a machine…' })).toBeDisabled();
    await act(async () =>
      release({
        body: {
          machines: [
            machine('a', { app_version: '1.2.3' }),
            machine('b', { connected: false, last_seen: 0 }),
          ],
        },
      }),
    );
    const rows = await screen.findAllByTestId('machine-row');
    expect(rows[0]).toHaveTextContent(/Box a.*online · v1\.2\.3 · joined .+ · abcdef01…/);
    expect(rows[1]).toHaveTextContent('last seen never seen');
    expect(screen.getByRole('button', { name: 'Add a machine…' })).toBeEnabled();
    expect(screen.queryByRole('button', { name: 'Keys' })).toBeNull();
  });

  it.each([
    ['a refusal with a detail', { status: 503, body: { detail: 'Busy.' } }],
    ['a body that is not JSON', { status: 500, text: '<html>' }],
  ])(
    'a list answered with %s says it could not be read, not that there are none',
    async (_, failure) => {
      answers['GET /v1/machines'] = failure as Answer;
      render(<MachinesPage />);
      expect(await screen.findByTestId('machines-list-failed')).toHaveTextContent(
        "Couldn't load this. Try again.",
      );
      expect(screen.queryByTestId('machine-row')).toBeNull();
    },
  );

  it('renames on Enter, ignores a blank name, and shows a failure in the error line', async () => {
    answers['GET /v1/machines'] = { body: { machines: [machine('a')] } };
    answers['PATCH /v1/machines/a'] = { body: { error: 'name taken' } };
    render(<MachinesPage />);
    const row = await screen.findByTestId('machine-row');
    fireEvent.click(within(row).getByRole('button', { name: 'Rename' }));
    const input = within(row).getByRole('textbox', { name: 'Rename' });
    fireEvent.change(input, { target: { value: '   ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(sent('PATCH')).toEqual([]);
    fireEvent.click(within(row).getByRole('button', { name: 'Rename' }));
    fireEvent.change(within(row).getByRole('textbox'), { target: { value: 'Dropped' } });
    fireEvent.keyDown(within(row).getByRole('textbox'), { key: 'Escape' });
    expect(within(row).queryByRole('textbox')).toBeNull();
    expect(sent('PATCH')).toEqual([]);
    fireEvent.click(within(row).getByRole('button', { name: 'Rename' }));
    fireEvent.change(within(row).getByRole('textbox'), { target: { value: '  New name ' } });
    fireEvent.keyDown(within(row).getByRole('textbox'), { key: 'Enter' });
    expect(await screen.findByRole('alert')).toHaveTextContent('name taken');
    expect(sent('PATCH')).toEqual(['PATCH /v1/machines/a']);
    expect(http.requests.find((r) => r.method === 'PATCH')?.body).toEqual({ name: 'New name' });
  });

  it('a list read asked before a rename does not bring the old name back', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'], shouldAdvanceTime: true });
    let name = 'Box a';
    let release: (() => void) | null = null;
    let hold = false;
    answers['GET /v1/machines'] = () => {
      const answer = { body: { machines: [machine('a', { name })] } };
      if (!hold) return answer;
      hold = false;
      // Asked while the machine still had its old name.
      return new Promise<Answer>((resolve) => {
        release = () => resolve(answer);
      }) as unknown as Answer;
    };
    answers['PATCH /v1/machines/a'] = (request) => {
      name = (request.body as { name: string }).name;
      return { body: { ok: true } };
    };
    render(<MachinesPage />);
    const row = await screen.findByTestId('machine-row');
    hold = true;
    await act(async () => void vi.advanceTimersByTime(15_000));
    await waitFor(() => expect(release).not.toBeNull());
    fireEvent.click(within(row).getByRole('button', { name: 'Rename' }));
    fireEvent.change(within(row).getByRole('textbox'), { target: { value: 'Lab bench' } });
    fireEvent.keyDown(within(row).getByRole('textbox'), { key: 'Enter' });
    expect(await within(row).findByText('Lab bench')).toBeInTheDocument();
    await act(async () => release?.());
    expect(within(screen.getByTestId('machine-row')).getByText('Lab bench')).toBeInTheDocument();
    expect(screen.queryByText('Box a')).toBeNull();
  });

  it('removes a machine after its question, and a sandbox machine through its sandbox', async () => {
    page.hosted = true;
    answers['GET /v1/machines'] = {
      body: {
        machines: [
          machine('plain'),
          machine('fly1', { provenance: 'fly', provenance_ref: 'sb-1', connected: false }),
        ],
      },
    };
    answers['GET /v1/sandboxes'] = {
      body: {
        sandboxes: [
          { id: 'sb-1', name: 'Cloud one', phase: 'asleep', mine: true, machine_id: 'fly1' },
          { id: 'sb-2', name: 'Broken', phase: 'failed', error: '', mine: false, owner: 'kim' },
        ],
        cap: 3,
        used: 2,
      },
    };
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
    render(<MachinesPage />);
    await waitFor(() => expect(screen.getAllByTestId('machine-row')).toHaveLength(2));
    expect(screen.queryByText('This computer')).toBeNull();
    const [plainRow, flyRow] = screen.getAllByTestId('machine-row');
    expect(flyRow).toHaveTextContent(/☁.*sandbox.*asleep — wakes when you open it/);
    const waiting = await screen.findByTestId('sandbox-row');
    expect(waiting).toHaveTextContent('could not create: unknown error · kim');
    expect(screen.getByRole('button', { name: /New sandbox \(2 of 3\)/ })).toBeEnabled();

    fireEvent.click(within(flyRow).getByRole('button', { name: 'Remove' }));
    expect(confirm).toHaveBeenLastCalledWith(
      "Delete sandbox 'Cloud one'? Its disk and everything on it are gone for good.",
    );
    fireEvent.click(within(plainRow).getByRole('button', { name: 'Remove' }));
    expect(confirm).toHaveBeenLastCalledWith(
      "Remove 'Box plain'? Its identity is forgotten — re-adding it needs a fresh join URL.",
    );
    await waitFor(() =>
      expect(sent('DELETE')).toEqual(['DELETE /v1/sandboxes/sb-1', 'DELETE /v1/machines/plain']),
    );
  });

  it('shows the server reason of a refused sandbox', async () => {
    page.hosted = true;
    answers['GET /v1/sandboxes'] = { body: { sandboxes: [], cap: 2, used: 0 } };
    answers['POST /v1/sandboxes'] = { status: 409, body: { detail: { message: 'No room' } } };
    render(<MachinesPage />);
    const create = await screen.findByRole('button', { name: /New sandbox \(0 of 2\)/ });
    await waitFor(() => expect(create).toBeEnabled());
    fireEvent.click(create);
    expect(await screen.findByRole('alert')).toHaveTextContent('No room');
  });

  it('raises the machines event when the set of ids changes, never on the first load', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    const heard = vi.fn();
    window.addEventListener(machinesChangedEvent, heard);
    render(<MachinesPage />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(http.requests.map(key)).toContain('GET /v1/machines');
    expect(heard).not.toHaveBeenCalled();
    answers['GET /v1/machines'] = { body: { machines: [machine('new')] } };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15_000);
    });
    expect(heard).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15_000);
    });
    expect(heard).toHaveBeenCalledTimes(1);
    window.removeEventListener(machinesChangedEvent, heard);
  });

  it('keeps the last list when a refresh fails', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    answers['GET /v1/machines'] = { body: { machines: [machine('a')] } };
    render(<MachinesPage />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getAllByTestId('machine-row')).toHaveLength(1);
    answers['GET /v1/machines'] = { status: 500, body: { detail: 'down' } };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15_000);
    });
    expect(sent('GET').filter((k) => k === 'GET /v1/machines')).toHaveLength(2);
    expect(screen.getAllByTestId('machine-row')).toHaveLength(1);
  });

  it('shows the cloud machines of an internal build with the session state', async () => {
    answers['GET /v1/personas'] = { body: { personas: [], internal: true } };
    answers['GET /v1/cloud/machines'] = {
      body: { session: 'ok', org: { name: 'Acme' }, machines: [machine('c1')] },
    };
    render(<MachinesPage />);
    const section = await screen.findByTestId('cloud-machines');
    expect(section).toHaveTextContent('Quillmarsh Cloud · Acme');
    expect(await within(section).findByTestId('machine-row')).toHaveAttribute(
      'data-id',
      'cloud:c1',
    );
  });

  it.each<[string, Answer | (() => Answer)]>([
    ['500 {detail}', { status: 500, body: { detail: 'The cloud is busy.' } }],
    ['a non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    [
      'a dropped connection',
      () => {
        throw new TypeError('Failed to fetch');
      },
    ],
  ])('keeps the cloud machines when a later read fails with %s', async (_, failure) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    answers['GET /v1/personas'] = { body: { personas: [], internal: true } };
    answers['GET /v1/cloud/machines'] = {
      body: { session: 'ok', org: { name: 'Acme' }, machines: [machine('c1')] },
    };
    render(<MachinesPage />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(within(screen.getByTestId('cloud-machines')).getAllByTestId('machine-row')).toHaveLength(
      1,
    );
    answers['GET /v1/cloud/machines'] = failure;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15_000);
    });
    expect(sent('GET').filter((k) => k === 'GET /v1/cloud/machines')).toHaveLength(2);
    expect(within(screen.getByTestId('cloud-machines')).getAllByTestId('machine-row')).toHaveLength(
      1,
    );
    // A real signed-out answer still hides them.
    answers['GET /v1/cloud/machines'] = { body: { session: 'signed_out', machines: [] } };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(15_000);
    });
    expect(screen.queryByTestId('cloud-machines')).toBeNull();
  });

  it('opens the approval form from the approval address and takes the code', async () => {
    page.approveCode = 'ABCD-1234';
    answers['GET /v1/remote/device/ABCD-1234'] = {
      body: { user_code: 'ABCD-1234', name: 'lab-box', fingerprint: 'ff00' },
    };
    render(<MachinesPage />);
    expect(await screen.findByText('lab-box')).toBeVisible();
    expect(page.approveCode).toBe('');
  });
});

describe('AddMachine', () => {
  const open = (knownIds: string[] = ['old']) => {
    const onJoined = vi.fn();
    const onClose = vi.fn();
    const view = render(
      <AddMachine knownIds={knownIds} hosted={false} onJoined={onJoined} onClose={onClose} />,
    );
    return { onJoined, onClose, view };
  };

  it('arms, shows the tunnel and join commands with the port note, and disarms on close', async () => {
    answers['POST /v1/remote/arm'] = {
      body: { join_url: 'http://127.0.0.1:8766/join/t', expires_at: now() + 125 },
    };
    const { view } = open();
    expect(
      await screen.findByText('quillmarsh join http://127.0.0.1:8766/join/t --name=my-box'),
    ).toBeVisible();
    expect(screen.getByTestId('tunnel-command')).toHaveTextContent(
      'ssh -N -R 8766:localhost:8766 user@your-vm',
    );
    expect(screen.getByText(/on port 8766 because 8765 was busy/)).toBeVisible();
    expect(screen.getByText(/token expires in 2:0\d/)).toBeVisible();
    expect(screen.queryByRole('checkbox')).toBeNull();
    fireEvent.click(screen.getByRole('radio', { name: 'Tailscale / VPN' }));
    expect(screen.getByText(/replace 127\.0\.0\.1/)).toBeVisible();
    view.unmount();
    await waitFor(() => expect(sent('DELETE')).toEqual(['DELETE /v1/remote/arm']));
  });

  it('copies the join command and says so for a moment', async () => {
    const writeText = vi.fn(async () => {});
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    open();
    const copy = await screen.findByRole('button', { name: 'Copy' });
    await waitFor(() => expect(copy).toBeEnabled());
    fireEvent.click(copy);
    expect(await screen.findByRole('button', { name: 'Copied' })).toBeVisible();
    expect(writeText).toHaveBeenCalledWith(
      'quillmarsh join http://127.0.0.1:8765/join/secret --name=my-box',
    );
    expect(screen.queryByText(/because 8765 was busy/)).toBeNull();
  });

  it.each([
    [
      '500 {detail}',
      { status: 500, body: { detail: 'Enrollment is off here.' } },
      'Enrollment is off here.',
    ],
    [
      'non-JSON 502',
      { status: 502, text: '<html>Bad gateway</html>' },
      "That didn't go through. Try again.",
    ],
    ['an answer without an address', { body: {} }, "That didn't go through. Try again."],
  ])(
    'a failed arming (%s) shows placeholders, says so and offers to arm again',
    async (_form, failure, text) => {
      answers['POST /v1/remote/arm'] = failure;
      open();
      expect(await screen.findByTestId('arm-failed')).toHaveTextContent(text);
      expect(screen.getByTestId('join-command')).toHaveTextContent('…');
      expect(screen.queryByText(/Waiting for/)).toBeNull();
      expect(screen.getByRole('button', { name: 'Copy' })).toBeDisabled();
      expect(screen.getByTestId('tunnel-command')).toHaveTextContent('9787:localhost:9787');
      expect(screen.queryByText(/because 8765 was busy/)).toBeNull();
      answers['POST /v1/remote/arm'] = {
        body: { join_url: 'http://127.0.0.1:8765/join/t', expires_at: now() + 125 },
      };
      fireEvent.click(screen.getByRole('button', { name: 'Re-arm' }));
      expect(
        await screen.findByText('quillmarsh join http://127.0.0.1:8765/join/t --name=my-box'),
      ).toBeVisible();
      expect(screen.queryByTestId('arm-failed')).toBeNull();
    },
  );

  it('offers re-arming once the window expired', async () => {
    answers['POST /v1/remote/arm'] = {
      body: { join_url: 'http://127.0.0.1:8765/join/t', expires_at: now() - 1 },
    };
    open();
    const rearm = await screen.findByRole('button', { name: 'Re-arm' });
    expect(screen.getByText('Enrollment window expired.')).toBeVisible();
    fireEvent.click(rearm);
    await waitFor(() =>
      expect(sent('POST')).toEqual(['POST /v1/remote/arm', 'POST /v1/remote/arm']),
    );
  });

  it.each([
    [
      { deployed: ['provider:a', 'provider:b'] },
      'Provisioned with 2 model keys from this computer.',
    ],
    [{ deployed: [] }, 'Provisioning keys failed — deploy them from the provider cards.'],
  ])('finds the new machine, not a known one, and provisions keys (%j)', async (reply, line) => {
    vi.useFakeTimers({
      toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'],
    });
    answers['GET /v1/wallet'] = {
      body: {
        profiles: [{ profile: 'provider:a' }, { profile: 'personal' }, { profile: 'provider:b' }],
      },
    };
    answers['POST /v1/machines/fresh/secrets'] = { body: reply };
    const { onJoined } = open(['old']);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByRole('checkbox', { name: /model keys \(2\)/ })).toBeChecked();
    answers['GET /v1/machines'] = { body: { machines: [machine('old')] } };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(joinPollMs);
    });
    expect(onJoined).not.toHaveBeenCalled();
    answers['GET /v1/machines'] = {
      body: {
        machines: [machine('old'), machine('fresh', { app_version: '2.0', seal_pubkey: sealKey })],
      },
    };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(joinPollMs);
    });
    expect(onJoined).toHaveBeenCalledTimes(1);
    // The fingerprint shown is computed from the machine's sealing key; the
    // server's own fingerprint text is not what is checked.
    const digest = createHash('sha256')
      .update(Buffer.from(sealKey, 'base64'))
      .digest('hex')
      .replace(/(.{4})(?=.)/g, '$1 ');
    expect(screen.getByText(/✓ Box fresh joined/)).toHaveTextContent(
      `✓ Box fresh joined · v2.0 · key ${digest}`,
    );
    // No key leaves before the user checked the machine and sent them.
    expect(http.requests.some((r) => key(r) === 'POST /v1/machines/fresh/secrets')).toBe(false);
    expect(screen.getByText(/Before sending it any keys/)).toHaveTextContent(digest);
    await act(async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Send the model keys to Box fresh' }));
    });
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(screen.getByText(line)).toBeVisible();
    expect(http.requests.find((r) => key(r) === 'POST /v1/machines/fresh/secrets')?.body).toEqual({
      profiles: ['provider:a', 'provider:b'],
    });
    const polls = sent('GET').filter((k) => k === 'GET /v1/machines').length;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(joinPollMs * 2);
    });
    expect(sent('GET').filter((k) => k === 'GET /v1/machines')).toHaveLength(polls);
  });

  it('deploys nothing when the box is unticked', async () => {
    vi.useFakeTimers({
      toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'],
    });
    answers['GET /v1/wallet'] = { body: { profiles: [{ profile: 'provider:a' }] } };
    open([]);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    fireEvent.click(screen.getByRole('checkbox'));
    answers['GET /v1/machines'] = { body: { machines: [machine('fresh')] } };
    await act(async () => {
      await vi.advanceTimersByTimeAsync(joinPollMs);
    });
    expect(screen.getByText(/Box fresh joined/)).toBeVisible();
    expect(sent('POST')).toEqual(['POST /v1/remote/arm']);
  });
  it('reads the list for a join one read at a time: a slow server holds the next one back', async () => {
    vi.useFakeTimers({
      toFake: ['setInterval', 'clearInterval', 'setTimeout', 'clearTimeout', 'Date'],
    });
    let answer: () => void = () => {};
    answers['GET /v1/machines'] = (() =>
      new Promise<Answer>((resolve) => {
        answer = () => resolve({ body: { machines: [machine('fresh')] } });
      })) as unknown as () => Answer;
    const { onJoined } = open([]);
    const reads = () => sent('GET').filter((k) => k === 'GET /v1/machines').length;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(joinPollMs * 6);
    });
    expect(reads()).toBe(1);
    await act(async () => answer());
    expect(onJoined).toHaveBeenCalledTimes(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(joinPollMs * 3);
    });
    expect(reads()).toBe(1);
  });
});

describe('ApproveMachine', () => {
  it('looks a typed code up trimmed and in capitals, and approves with the server code', async () => {
    answers['GET /v1/remote/device/WXYZ-9876'] = {
      body: { user_code: 'WXYZ-9876', name: 'lab-box', fingerprint: 'ff00aa' },
    };
    const onDecided = vi.fn();
    render(<ApproveMachine onDecided={onDecided} onClose={vi.fn()} />);
    expect(screen.getByText('quillmarsh join <this URL>')).toBeVisible();
    const input = screen.getByPlaceholderText('XXXX-XXXX');
    fireEvent.change(input, { target: { value: 'wxyz-9876 ' } });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(await screen.findByText('lab-box')).toBeVisible();
    expect(screen.getByText('key ff00aa')).toBeVisible();
    fireEvent.click(screen.getByRole('button', { name: 'Approve' }));
    expect(await screen.findByTestId('approve-result')).toHaveTextContent(
      '✓ Approved — lab-box receives its join link',
    );
    expect(sent('POST')).toEqual(['POST /v1/remote/device/WXYZ-9876/approve']);
    expect(onDecided).toHaveBeenCalledTimes(1);
  });

  it.each<[string, Answer | (() => Answer), string]>([
    ['refused with {detail}', { status: 500, body: { detail: 'Disk full.' } }, 'Disk full.'],
    [
      'answered with a body that is not JSON',
      { status: 502, text: '<html>Bad gateway</html>' },
      'Could not look this code up. Try again.',
    ],
    [
      'dropped',
      () => {
        throw new TypeError('Failed to fetch');
      },
      'Could not look this code up. Try again.',
    ],
  ])('a look-up %s says so instead of calling the code unknown', async (_name, answer, text) => {
    answers['GET /v1/remote/device/AB12'] = answer;
    render(<ApproveMachine initialCode="ab12" onDecided={vi.fn()} onClose={vi.fn()} />);
    expect(await screen.findByRole('alert')).toHaveTextContent(text);
    expect(screen.queryByText('Unknown or expired code.')).toBeNull();
    expect(screen.getByPlaceholderText('XXXX-XXXX')).toHaveValue('ab12');
  });

  it.each([
    ['an unknown code', { 'GET /v1/remote/device/NOPE': { status: 404, body: {} } }, false],
    [
      'a refused denial',
      {
        'GET /v1/remote/device/NOPE': { body: { user_code: 'NOPE', name: 'x', fingerprint: '' } },
        'POST /v1/remote/device/NOPE/deny': { status: 410, body: {} },
      },
      true,
    ],
  ])('shows the unknown-code line after %s', async (_name, extra, deny) => {
    Object.assign(answers, extra);
    const onDecided = vi.fn();
    render(<ApproveMachine initialCode="nope" onDecided={onDecided} onClose={vi.fn()} />);
    if (deny) fireEvent.click(await screen.findByRole('button', { name: 'Deny' }));
    expect(await screen.findByText('Unknown or expired code.')).toBeVisible();
    expect(onDecided).not.toHaveBeenCalled();
  });
});

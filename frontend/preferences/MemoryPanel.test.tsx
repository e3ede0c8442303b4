// The memory tab against a fetch double holding one server's memory: this
// computer's at the base, a remote machine's under its proxy path.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { Machine } from '../shell/api';
import {
  installFetchDouble,
  testBase,
  useTestServerGlobals,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { initI18n, setLanguage } from '../shell/i18n';
import { MemoryPanel } from './MemoryPanel';
import { clearScopedCache } from './scopedData';

interface Memory {
  settings: { enabled: boolean; user_rules: string };
  entries: { id: number; content: string }[];
}

let memory: Memory;
let remote: Memory;
let requests: RecordedRequest[];
let unreachable = false;

const remoteBase = '/v1/machines/m1/p';
const studio: Machine = { id: 'm1', name: 'Studio' };

function holder(path: string): { store: Memory; rest: string } | null {
  if (path.startsWith(remoteBase))
    return unreachable ? null : { store: remote, rest: path.slice(remoteBase.length) };
  return { store: memory, rest: path };
}

function serve() {
  requests = installFetchDouble((request) => {
    const found = holder(request.url.slice(testBase.length));
    if (!found) throw new TypeError('Failed to fetch');
    const { store, rest } = found;
    const body = request.body as Record<string, unknown>;
    const item = /^\/v1\/memory\/(\d+)$/.exec(rest);
    if (request.method === 'GET' && rest === '/v1/memory/settings') return { body: store.settings };
    if (request.method === 'PUT' && rest === '/v1/memory/settings') {
      Object.assign(store.settings, body);
      return { body: store.settings };
    }
    if (request.method === 'GET' && rest === '/v1/memory')
      return { body: { memory: store.entries } };
    if (request.method === 'DELETE' && rest === '/v1/memory') {
      store.entries = [];
      return { body: { ok: true } };
    }
    if (item && request.method === 'PATCH') {
      const entry = store.entries.find((e) => e.id === Number(item[1]));
      if (entry) entry.content = String(body.content);
      return { body: { ok: true } };
    }
    if (item && request.method === 'DELETE') {
      store.entries = store.entries.filter((e) => e.id !== Number(item[1]));
      return { body: { ok: true } };
    }
    return { status: 404, body: {} };
  }).requests;
}

const writes = () =>
  requests
    .filter((r) => r.method !== 'GET')
    .map((r) => `${r.method} ${r.url.slice(testBase.length)}`);

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await setLanguage('en');
  useTestServerGlobals();
  clearScopedCache();
  unreachable = false;
  memory = {
    settings: { enabled: true, user_rules: 'Be brief.' },
    entries: [
      { id: 1, content: 'Prefers metric units' },
      { id: 2, content: 'Works in Lisbon' },
    ],
  };
  remote = {
    settings: { enabled: false, user_rules: 'Remote rules' },
    entries: [{ id: 9, content: 'Builds on Fridays' }],
  };
  serve();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const settle = () => act(async () => {});
const list = () => within(screen.getByTestId('memory-list-card'));

describe('this computer', () => {
  it('loads the settings, then the list, and shows both', async () => {
    render(<MemoryPanel />);
    expect(screen.getByRole('status')).toHaveTextContent('Loading memory…');
    await settle();
    expect(requests.map((r) => r.url.slice(testBase.length))).toEqual([
      '/v1/memory/settings',
      '/v1/memory',
    ]);
    expect(screen.getByRole('heading', { name: 'Personal instructions' })).toBeInTheDocument();
    expect(screen.getByRole('switch', { name: 'Remember new things about you' })).toHaveAttribute(
      'aria-checked',
      'true',
    );
    expect(list().getByText("What I've learned about you".replace("'", '’'))).toBeInTheDocument();
    expect(screen.getByTestId('memory-row-1')).toHaveTextContent('Prefers metric units');
    expect(screen.getByTestId('user-rules-input')).toHaveValue('Be brief.');
  });

  it('turns memory off, says so and keeps the memories listed', async () => {
    render(<MemoryPanel />);
    await settle();
    fireEvent.click(screen.getByRole('switch'));
    await settle();
    expect(requests.find((r) => r.method === 'PUT')?.body).toEqual({ enabled: false });
    expect(screen.getByTestId('memory-toggle-msg')).toHaveTextContent(
      'Memory is off. Nothing new will be remembered.',
    );
    expect(screen.getByRole('switch')).toHaveAttribute('aria-checked', 'false');
    expect(screen.getByTestId('memory-row-2')).toBeInTheDocument();
  });

  it.each([
    [
      'a changed text is saved trimmed with Enter',
      '  Prefers SI units ',
      'Enter',
      ['PATCH /v1/memory/1'],
      'Prefers SI units',
    ],
    ['an emptied text changes nothing', '   ', 'Enter', [], 'Prefers metric units'],
    [
      'an unchanged text changes nothing',
      'Prefers metric units',
      'Enter',
      [],
      'Prefers metric units',
    ],
    ['Escape leaves editing unsaved', 'Something else', 'Escape', [], 'Prefers metric units'],
  ])('editing: %s', async (_name, typed, key, sent, shown) => {
    render(<MemoryPanel />);
    await settle();
    fireEvent.click(screen.getByTestId('memory-edit-btn-1'));
    const field = within(screen.getByTestId('memory-edit-1')).getByRole('textbox');
    expect(field).toHaveFocus();
    expect(field).toHaveValue('Prefers metric units');
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key });
    await settle();
    expect(writes()).toEqual(sent);
    expect(screen.getByTestId('memory-row-1')).toHaveTextContent(shown);
  });

  it('deletes a memory at once, without asking', async () => {
    const ask = vi.spyOn(window, 'confirm');
    render(<MemoryPanel />);
    await settle();
    fireEvent.click(screen.getByTestId('memory-delete-1'));
    await settle();
    expect(ask).not.toHaveBeenCalled();
    expect(writes()).toEqual(['DELETE /v1/memory/1']);
    expect(screen.queryByTestId('memory-row-1')).toBeNull();
  });

  it('forgets everything only after the confirmation and then shows the wiped message', async () => {
    const ask = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<MemoryPanel />);
    await settle();
    fireEvent.click(screen.getByTestId('memory-delete-all'));
    await settle();
    expect(writes()).toEqual([]);
    fireEvent.click(screen.getByTestId('memory-delete-all'));
    await settle();
    expect(ask).toHaveBeenCalledTimes(2);
    expect(writes()).toEqual(['DELETE /v1/memory']);
    expect(screen.getByTestId('memory-list-msg')).toHaveTextContent(
      'Everything it had learned about you is forgotten.',
    );
    expect(screen.queryByTestId('memory-empty')).toBeNull();
    expect(screen.queryByTestId('memory-delete-all')).toBeNull();
  });

  it('shows the empty text without a forget button for an empty list', async () => {
    memory.entries = [];
    render(<MemoryPanel />);
    await settle();
    expect(screen.getByTestId('memory-empty')).toHaveTextContent('Nothing learned yet.');
    expect(screen.queryByTestId('memory-delete-all')).toBeNull();
  });

  it('saves the instructions, keeps the draft across a refresh and says it saved for 3 s', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
    render(<MemoryPanel />);
    await settle();
    const save = screen.getByTestId('user-rules-save');
    expect(save).toBeDisabled();
    fireEvent.change(screen.getByTestId('user-rules-input'), {
      target: { value: 'Be brief.\nUse SI.' },
    });
    // A refresh in between leaves the typed draft alone.
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await settle();
    expect(screen.getByTestId('user-rules-input')).toHaveValue('Be brief.\nUse SI.');
    fireEvent.click(save);
    await settle();
    expect(requests.find((r) => r.method === 'PUT')?.body).toEqual({
      user_rules: 'Be brief.\nUse SI.',
    });
    expect(screen.getByText('Saved')).toBeInTheDocument();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(3000);
    });
    expect(screen.queryByText('Saved')).toBeNull();
  });

  it('loads again on focus and on the memory-changed event', async () => {
    render(<MemoryPanel />);
    await settle();
    memory.entries.push({ id: 3, content: 'Drinks tea' });
    act(() => {
      window.dispatchEvent(new Event('fernwick:memory-changed'));
    });
    await settle();
    expect(screen.getByTestId('memory-row-3')).toBeInTheDocument();
    memory.entries = [];
    act(() => {
      window.dispatchEvent(new Event('focus'));
    });
    await settle();
    expect(screen.getByTestId('memory-empty')).toBeInTheDocument();
  });

  it('shows the cached list at once with the cached note when the tab is visited again', async () => {
    const first = render(<MemoryPanel />);
    await settle();
    first.unmount();
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const inner = globalThis.fetch as unknown as (...a: unknown[]) => Promise<Response>;
    vi.stubGlobal('fetch', async (...args: unknown[]) => {
      await gate;
      return inner(...args);
    });
    render(<MemoryPanel />);
    expect(screen.getByTestId('memory-row-1')).toBeInTheDocument();
    expect(screen.getByText(/Showing the view from .* — loading fresh…/)).toBeInTheDocument();
    release();
    await settle();
    await settle();
    expect(screen.queryByText(/Showing the view from/)).toBeNull();
  });
});

describe('another machine', () => {
  it('reads through the proxy, changes nothing and offers the worker', async () => {
    const ask = vi.fn();
    render(<MemoryPanel machine={studio} onAskWorker={ask} />);
    expect(screen.getByRole('status')).toHaveTextContent('Loading memory on ⌂ Studio…');
    await settle();
    expect(requests.map((r) => r.url.slice(testBase.length))).toEqual([
      `${remoteBase}/v1/memory/settings`,
      `${remoteBase}/v1/memory`,
    ]);
    const cta = within(screen.getByTestId('memory-remote-cta'));
    expect(cta.getByText('Memory is off on this machine')).toBeInTheDocument();
    expect(screen.queryByRole('switch')).toBeNull();
    expect(screen.queryByTestId('memory-edit-btn-9')).toBeNull();
    expect(screen.queryByTestId('memory-delete-9')).toBeNull();
    expect(screen.queryByTestId('memory-delete-all')).toBeNull();
    expect(screen.queryByTestId('user-rules-save')).toBeNull();
    expect(screen.getByTestId('user-rules-input')).toBeDisabled();
    expect(list().getByText('What it has learned')).toBeInTheDocument();
    fireEvent.click(screen.getByTestId('memory-ask-worker'));
    expect(ask).toHaveBeenCalledWith('m1');
  });

  it('has no ask button without the callback', async () => {
    render(<MemoryPanel machine={studio} />);
    await settle();
    expect(screen.getByTestId('memory-remote-cta')).toBeInTheDocument();
    expect(screen.queryByTestId('memory-ask-worker')).toBeNull();
  });

  it('says the machine did not answer when the load fails', async () => {
    unreachable = true;
    render(<MemoryPanel machine={studio} />);
    await settle();
    expect(screen.getByText('On ⌂ Studio')).toBeInTheDocument();
    expect(screen.getByRole('alert')).toHaveTextContent("⌂ Studio didn't answer");
  });
});

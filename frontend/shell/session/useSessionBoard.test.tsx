// The open session's board: a read that fails (a failure status with its
// detail, a body that is not JSON, a dropped connection) keeps the board last
// read instead of showing a board without work.
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetchDouble, useTestServerGlobals } from '../api/fetchDouble.testing';
import type { SessionCore } from './useSessionCore';
import { useSessionBoard } from './useSessionBoard';

beforeEach(() => useTestServerGlobals());
afterEach(() => vi.unstubAllGlobals());

const board = { space: 'sp1', items: [{ id: 1, title: 'Ship', state: 'open' }] };

describe('the session board', () => {
  it.each<[string, { status: number; body?: unknown; text?: string } | 'network']>([
    ['500 {detail}', { status: 500, body: { detail: 'Board store locked.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    ['network failure', 'network'],
  ])('a later read answered %s keeps the board last read', async (_form, failure) => {
    let failing = false;
    installFetchDouble(() => {
      if (!failing) return { body: board };
      if (failure === 'network') throw new TypeError('Failed to fetch');
      return failure;
    });
    const core = {
      generation: { current: 0 },
      sessionRef: { current: { sessionId: 's1', machine: null } },
      update: () => {},
      stateRef: { current: {} },
    } as unknown as SessionCore;
    const inputs = {
      sessionId: 's1',
      machine: null,
      agent: 'trelvin',
      boardWanted: true,
      teamId: null,
      sessionView: true,
      refreshKey: 0,
      running: false,
    };
    const { result } = renderHook(() => useSessionBoard(core, inputs));
    await waitFor(() => expect(result.current.board).toEqual(board));
    failing = true;
    await act(() => result.current.loadBoard());
    expect(result.current.board).toEqual(board);
  });
});

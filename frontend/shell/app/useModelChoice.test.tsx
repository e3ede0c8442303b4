// The model choice on a remote computer whose settings read fails: a failure
// status with a JSON body, a body that is not JSON or a dropped connection is
// no settings record, so the current model is not taken for one that is not
// ready (which would turn the composer's send into "connect a model").
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetchDouble, useTestServerGlobals } from '../api/fetchDouble.testing';
import { initialSettings } from './rootSettings';
import { useModelChoice } from './useModelChoice';

beforeEach(() => useTestServerGlobals());
afterEach(() => vi.unstubAllGlobals());

// The page's setter is stable (a state setter); so is this one.
const setModel = () => {};

describe('the model choice on a remote computer', () => {
  it.each<[string, { status: number; body?: unknown; text?: string } | 'network']>([
    ['503 {detail}', { status: 503, body: { detail: 'The machine is not answering.' } }],
    ['500 {error}', { status: 500, body: { error: 'Store broken.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    ['network failure', 'network'],
  ])('a settings read answered %s is no record', async (_form, failure) => {
    const http = installFetchDouble(() => {
      if (failure === 'network') throw new TypeError('Failed to fetch');
      return failure;
    });
    const { result } = renderHook(() =>
      useModelChoice({
        agent: 'trelvin',
        personas: [],
        machine: 'lab',
        settings: initialSettings,
        model: 'ollama:llama3',
        setModel,
        transcriptEmpty: true,
        running: false,
        controllerRef: { current: null },
      }),
    );
    await waitFor(() => expect(http.requests).toHaveLength(1));
    await new Promise((r) => setTimeout(r, 0));
    expect(result.current.machineSettings).toBeNull();
    expect(result.current.modelReady).toBe(true);
    // Its models are unread, not none; asked again, a read that succeeds
    // clears the mark.
    await waitFor(() => expect(result.current.modelsUnread).toBe(true));
    installFetchDouble(() => ({ body: { models: ['ollama:llama3'], model: 'ollama:llama3' } }));
    act(() => result.current.retryModels());
    await waitFor(() => expect(result.current.modelsUnread).toBe(false));
    expect(result.current.available).toEqual(['ollama:llama3']);
  });
});

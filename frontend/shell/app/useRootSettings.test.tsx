// The root's settings: a read that fails, by a failure status with its
// detail, a body that is not JSON or a dropped connection, keeps the values
// last read instead of turning them to their defaults (no models, every
// switch off).
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFetchDouble, useTestServerGlobals } from '../api/fetchDouble.testing';
import { useRootSettings } from './useRootSettings';

beforeEach(() => useTestServerGlobals());
afterEach(() => vi.unstubAllGlobals());

const record = {
  model: 'tavrel:auto',
  models: ['tavrel:auto', 'ollama:llama3'],
  context_bar: true,
  model_ready: true,
};

describe('the root settings', () => {
  it.each<[string, { status: number; body?: unknown; text?: string } | 'network']>([
    ['503 {detail}', { status: 503, body: { detail: 'Server restarting.' } }],
    ['500 {error}', { status: 500, body: { error: 'Store broken.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    ['network failure', 'network'],
  ])('a refresh answered %s keeps what was last read', async (_form, failure) => {
    let failing = false;
    installFetchDouble(() => {
      if (!failing) return { body: record };
      if (failure === 'network') throw new TypeError('Failed to fetch');
      return failure;
    });
    const { result } = renderHook(() => useRootSettings('session'));
    await act(() => result.current.refreshSettings());
    const read = result.current.settings;
    expect(read.models).toEqual(record.models);
    expect(read.contextBar).toBe(true);
    failing = true;
    await act(() => result.current.refreshSettings());
    expect(result.current.settings).toEqual(read);
  });
});

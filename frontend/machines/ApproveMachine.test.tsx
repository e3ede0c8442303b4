import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { installFetchDouble, useTestServerGlobals } from '../shell/api/fetchDouble.testing';
import { ApproveMachine } from './ApproveMachine';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
beforeEach(useTestServerGlobals);
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('approving a machine', () => {
  it('shows the name a machine gave itself as text, never as markup', async () => {
    const name = '<mono>FAKE</mono><b>x</b>';
    installFetchDouble((request) =>
      request.method === 'GET'
        ? { body: { user_code: 'AB12', name, fingerprint: 'ff00' } }
        : { body: { ok: true } },
    );
    render(<ApproveMachine initialCode="ab12" onDecided={() => {}} onClose={() => {}} />);
    await screen.findByText(name);
    fireEvent.click(screen.getByRole('button', { name: 'Approve' }));
    const result = await screen.findByTestId('approve-result');
    expect(result.textContent).toContain(name);
    expect(result.querySelectorAll('b')).toHaveLength(0);
    expect([...result.querySelectorAll('.mono')].map((m) => m.textContent)).toEqual([name]);
  });
});

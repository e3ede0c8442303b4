// The approval mode menu offers the gated mode as the server's settings last
// said: a refused read of them does not take it away.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { answeringServerForEachTest, type StandinAnswer } from '../tests/standinFixture';
import { ModeMenu } from './ModeMenu';

const server = answeringServerForEachTest();

describe('the mode menu', () => {
  it.each<[string, StandinAnswer | 'network']>([
    ['503 {detail}', { status: 503, body: { detail: 'Server restarting.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    ['network failure', 'network'],
  ])('keeps the gated mode after a settings read answered %s', async (_form, failure) => {
    let failing = false;
    server.answer = (_request, path) => {
      if (path !== '/v1/settings') return undefined;
      if (!failing) return { body: { auto_approve: true } };
      if (failure === 'network') throw new TypeError('Failed to fetch');
      return failure;
    };
    render(<ModeMenu mode="interactive" />);
    const toggle = screen.getByRole('button', { name: /^Mode:/ });
    fireEvent.click(toggle);
    await screen.findByRole('menuitemradio', { name: /Auto-approve/ });
    fireEvent.click(toggle);
    failing = true;
    fireEvent.click(toggle);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 0));
    });
    expect(screen.getByRole('menuitemradio', { name: /Auto-approve/ })).toBeInTheDocument();
    expect(server.sent('GET', '/v1/settings')).toHaveLength(2);
  });
});

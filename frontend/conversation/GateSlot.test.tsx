import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { act, cleanup, render, screen } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import type { SendResult } from '../shell/api';
import { useGateDelivery } from './GateSlot';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

function Probe({
  gateKey,
  send,
  onDelivered,
}: {
  gateKey: string;
  send: () => SendResult;
  onDelivered: () => void;
}) {
  const { delivery, deliver } = useGateDelivery(gateKey);
  return (
    <button type="button" data-delivery={delivery} onClick={() => deliver(send, onDelivered)}>
      answer
    </button>
  );
}

function settleLater() {
  let settle: (written: boolean) => void = () => {};
  const delivered = new Promise<boolean>((resolve) => (settle = resolve));
  return { result: { status: 'queued' as const, delivered }, settle };
}

describe('an answer counts as given only once its frame went out', () => {
  it.each([
    [
      'written at once',
      { status: 'sent', delivered: Promise.resolve(true) } as SendResult,
      'idle',
      1,
    ],
    [
      'dropped while reconnecting',
      { status: 'dropped', delivered: Promise.resolve(false) } as SendResult,
      'not_sent',
      0,
    ],
  ])('%s', async (_, result, delivery, calls) => {
    const onDelivered = vi.fn();
    render(<Probe gateKey="g" send={() => result} onDelivered={onDelivered} />);
    await act(async () => screen.getByRole('button').click());
    expect(screen.getByRole('button')).toHaveAttribute('data-delivery', delivery);
    expect(onDelivered).toHaveBeenCalledTimes(calls);
  });

  it.each([
    [true, 'idle', 1],
    [false, 'not_sent', 0],
  ])('a queued answer written=%s ends %s', async (written, delivery, calls) => {
    const onDelivered = vi.fn();
    const pending = settleLater();
    render(<Probe gateKey="g" send={() => pending.result} onDelivered={onDelivered} />);
    await act(async () => screen.getByRole('button').click());
    expect(screen.getByRole('button')).toHaveAttribute('data-delivery', 'sending');
    expect(onDelivered).not.toHaveBeenCalled();
    await act(async () => pending.settle(written));
    expect(screen.getByRole('button')).toHaveAttribute('data-delivery', delivery);
    expect(onDelivered).toHaveBeenCalledTimes(calls);
  });

  it('forgets a late outcome once another request is shown', async () => {
    const onDelivered = vi.fn();
    const pending = settleLater();
    const view = render(
      <Probe gateKey="a" send={() => pending.result} onDelivered={onDelivered} />,
    );
    await act(async () => screen.getByRole('button').click());
    view.rerender(<Probe gateKey="b" send={() => pending.result} onDelivered={onDelivered} />);
    await act(async () => pending.settle(true));
    expect(onDelivered).not.toHaveBeenCalled();
    expect(screen.getByRole('button')).toHaveAttribute('data-delivery', 'idle');
  });
});

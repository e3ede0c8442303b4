import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { describe, expect, it, vi } from 'vitest';
import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { answeringServerForEachTest } from '../tests/standinFixture';
import { HomeDesk } from './HomeDesk';
import { workExamples } from './workExamples';

const server = answeringServerForEachTest();

const desk = () => {
  const onPrefill = vi.fn();
  const onOpenSessionSettings = vi.fn();
  render(
    <HomeDesk sessionId="s1" onPrefill={onPrefill} onOpenSessionSettings={onOpenSessionSettings} />,
  );
  return { onPrefill, onOpenSessionSettings };
};
const cardTitles = () =>
  screen
    .getAllByRole('button', { name: /^View example / })
    .map((b) => b.closest('.work-example-card')?.querySelector('b[id$="-title"]')?.textContent);

describe('examples gallery', () => {
  it('opens on the first role and filters by the chosen one', async () => {
    desk();
    expect(screen.getByRole('button', { name: 'Product & projects' })).toHaveAttribute(
      'aria-pressed',
      'true',
    );
    expect(cardTitles()).toEqual([
      'Take a product idea to a delivery plan',
      'Turn a meeting into an execution pack',
    ]);
    // Name and description together hold every visible word of the card.
    const card = screen.getAllByRole('button', { name: /^View example / })[0];
    const box = card.closest('.work-example-card');
    const format = box?.querySelector('.work-example-format')?.textContent ?? '';
    const desc = box?.querySelector('.work-example-desc')?.textContent ?? '';
    expect(format).not.toBe('');
    expect(card).toHaveAccessibleDescription(`${format} ${desc}`);
    await userEvent.click(screen.getByRole('button', { name: 'Sales & operations' }));
    expect(cardTitles()).toEqual([
      'Turn a busy week into a leadership brief',
      'Explain sales growth, beyond the headline',
    ]);
  });

  it('draws the sales bars to scale in the preview and the dialog', async () => {
    desk();
    await userEvent.click(screen.getByRole('button', { name: 'Sales & operations' }));
    const card = screen.getByRole('button', { name: /Explain sales growth/ });
    const box = card.closest('.work-example-card') as HTMLElement;
    const preview = [...box.querySelectorAll<HTMLElement>('.work-art-bar span')].map((s) =>
      parseFloat(s.style.height),
    );
    expect(preview[0]).toBeCloseTo(40, 5);
    expect(preview[3]).toBe(68);
    await userEvent.click(card);
    const dialog = screen.getByRole('dialog');
    const bars = [...dialog.querySelectorAll<HTMLElement>('.work-example-bar span')].map((s) =>
      parseFloat(s.style.height),
    );
    expect(bars[0]).toBeCloseTo(70.59, 1);
    expect(bars[3]).toBe(120);
    expect(within(dialog).getAllByText('$12,240').length).toBeGreaterThan(0);
    expect(within(dialog).getByText('Weekly revenue · USD · sample data')).toBeInTheDocument();
    expect(within(dialog).getByRole('link', { name: 'Source CSV' })).toHaveAttribute(
      'href',
      '/tavrel/examples/sales.csv',
    );
  });

  it.each(workExamples.map((e) => [e.id, e]))(
    '%s offers its PDF, and only the sales example a CSV',
    async (_id, example) => {
      desk();
      await userEvent.click(screen.getByRole('button', { name: example.role }));
      await userEvent.click(screen.getByRole('button', { name: 'View example ' + example.title }));
      const dialog = screen.getByRole('dialog');
      expect(within(dialog).getByRole('link', { name: 'Download PDF' })).toHaveAttribute(
        'href',
        '/tavrel/examples/' + example.pdf,
      );
      expect(within(dialog).queryByRole('link', { name: 'Source CSV' }) !== null).toBe(
        example.id === 'sales-snapshot',
      );
      expect(example.sections.length).toBeGreaterThanOrEqual(6);
      expect(example.sections.length).toBeLessThanOrEqual(9);
    },
  );

  it('shows the portfolio without metrics and with the page hero', async () => {
    desk();
    await userEvent.click(screen.getByRole('button', { name: 'Marketing & creative' }));
    const card = screen.getByRole('button', { name: /Shape a portfolio/ });
    expect(
      within(card.closest('.work-example-card') as HTMLElement).getByText('Design that makes'),
    ).toBeInTheDocument();
    await userEvent.click(card);
    expect(screen.queryByTestId('example-metrics')).toBeNull();
  });

  it('puts the starter request into the composer and closes', async () => {
    const { onPrefill } = desk();
    await userEvent.click(screen.getByRole('button', { name: /Take a product idea/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Make it yours' }));
    expect(onPrefill).toHaveBeenCalledWith(
      workExamples.find((e) => e.id === 'project-brief')!.template,
    );
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('closes on Escape and with the close button', async () => {
    desk();
    await userEvent.click(screen.getByRole('button', { name: /Take a product idea/ }));
    await userEvent.keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: /Take a product idea/ }));
    await userEvent.click(screen.getByRole('button', { name: 'Close example' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('files row', () => {
  it('adds a folder, then prefills the request to review it', async () => {
    const roots = [
      { path: '/w', primary: true },
      { path: '/docs', writable: false },
    ];
    server.answer = (request, path) =>
      path !== '/v1/sessions/s1/roots'
        ? undefined
        : request.method === 'POST'
          ? { body: { ok: true, roots } }
          : { body: { roots } };
    const { onPrefill } = desk();
    await userEvent.click(screen.getByRole('button', { name: 'Add a folder' }));
    await userEvent.type(
      screen.getByTestId('access-addfolder').querySelector('input[type=text]')!,
      '/docs{Enter}',
    );
    await waitFor(() => expect(onPrefill).toHaveBeenCalledWith(i18next.t('dazaze.prompt_folder')));
    expect(screen.queryByTestId('access-addfolder')).toBeNull();
    expect(screen.getByText('1 shared folder ready')).toBeInTheDocument();
  });

  it('keeps the form open with the refusal and does not prefill', async () => {
    server.answer = (request, path) =>
      path === '/v1/sessions/s1/roots' && request.method === 'POST'
        ? { body: { ok: false, error: 'outside the allowed folders' } }
        : undefined;
    const { onPrefill } = desk();
    await userEvent.click(screen.getByRole('button', { name: 'Add a folder' }));
    await userEvent.type(
      screen.getByTestId('access-addfolder').querySelector('input[type=text]')!,
      '/etc{Enter}',
    );
    expect(await screen.findByRole('alert')).toHaveTextContent('outside the allowed folders');
    expect(screen.getByTestId('access-addfolder')).toBeInTheDocument();
    expect(onPrefill).not.toHaveBeenCalled();
    expect(server.http.requests.some((r) => r.method === 'POST')).toBe(true);
  });

  it('opens the access panel from the shield', async () => {
    const { onOpenSessionSettings } = desk();
    await userEvent.click(screen.getByRole('button', { name: 'Manage task access' }));
    expect(onOpenSessionSettings).toHaveBeenCalled();
  });
});

describe('sample files', () => {
  it('has every example PDF and the sales table beside the page', async () => {
    const folder = path.join(
      path.dirname(fileURLToPath(import.meta.url)),
      '../public/tavrel/examples',
    );
    for (const example of workExamples)
      expect(readFileSync(path.join(folder, example.pdf)).subarray(0, 5).toString()).toBe('%PDF-');
    expect(readFileSync(path.join(folder, 'sales.csv'), 'utf8').trim().split('\n')).toEqual([
      'week,orders,revenue_usd',
      '1,120,7200',
      '2,156,9360',
      '3,180,10800',
      '4,204,12240',
    ]);
  });
});

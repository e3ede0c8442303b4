import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { cleanup, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { TeamStats, stackedAreas } from './TeamStats';
import type { TeamSummary } from '../conversation';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

const summary = (fields: Partial<TeamSummary> = {}): TeamSummary => ({
  items: [],
  workers: [
    { actor: 'ana', role: 'writer', session_id: 's1', tokens: { input: 300 } },
    { actor: 'ben', role: 'coder', session_id: 's2', tokens: { input: 500 } },
    { actor: 'cy', role: 'writer', session_id: 's3', tokens: { input: 100 } },
  ],
  lead: { tokens: { input: 100 } },
  totals: { done: 2, total: 4, elapsed_s: 600, tokens: 1000, asks_answered: 3, asks_waiting: 2 },
  counts: {},
  ...fields,
});

const rankLabels = () =>
  within(screen.getByTestId('team-rank'))
    .getAllByText(/./, { selector: '.team-rank-label' })
    .map((n) => n.textContent);

describe('team statistics', () => {
  it('shows the four cards, the lead share and the asks per task', () => {
    render(<TeamStats summary={summary()} />);
    expect(screen.getByText('Tokens').nextSibling).toHaveTextContent('1k');
    expect(screen.getAllByText('Needed you')[0].nextSibling).toHaveTextContent('5');
    expect(screen.getByText('Tasks').nextSibling).toHaveTextContent('2 / 4');
    expect(screen.getByTestId('lead-share').firstElementChild).toHaveStyle({ width: '10%' });
    expect(screen.getByText(/2.5 asks per completed task/)).toBeInTheDocument();
  });

  it('hides the asks per task while nothing is done', () => {
    render(<TeamStats summary={summary({ totals: { done: 0, total: 3, tokens: 10 } })} />);
    expect(screen.queryByText(/asks per completed task/)).toBeNull();
  });

  it('ranks by worker, or by role with the members behind each role', async () => {
    render(<TeamStats summary={summary()} />);
    expect(rankLabels()).toEqual(['ben', 'ana', 'cy']);
    await userEvent.click(screen.getByRole('button', { name: 'By role' }));
    expect(rankLabels()).toEqual(['coder', 'writer']);
    await userEvent.click(screen.getByRole('button', { name: /writer/ }));
    expect(screen.getByText(/^ana · /)).toBeInTheDocument();
    expect(screen.getByText(/^cy · /)).toBeInTheDocument();
  });

  it('shows the top five of a team of more than thirty workers, by role all roles', async () => {
    const workers = Array.from({ length: 31 }, (_, i) => ({
      actor: `w${i}`,
      role: `r${i % 7}`,
      session_id: `s${i}`,
      tokens: { input: i },
    }));
    render(<TeamStats summary={summary({ workers })} />);
    expect(screen.getByText('Top five of 31 workers')).toBeInTheDocument();
    expect(rankLabels()).toEqual(['w30', 'w29', 'w28', 'w27', 'w26']);
    await userEvent.click(screen.getByRole('button', { name: 'By role' }));
    expect(rankLabels()).toHaveLength(7);
  });

  it('says when there is no timestamped usage', async () => {
    render(<TeamStats summary={summary()} />);
    await userEvent.click(screen.getByRole('button', { name: 'Show tokens over time' }));
    expect(screen.getByText('No timestamped usage yet.')).toBeInTheDocument();
  });

  it('with no elapsed time the time line shows the ratio 0', () => {
    render(
      <TeamStats
        summary={summary({
          totals: { elapsed_s: 0, tokens: 1 },
          timing: { model_ms: 5000, tool_ms: 1000, waited_ms: 0, queued_ms: 9000 },
        })}
      />,
    );
    expect(screen.getByTestId('time-line')).toHaveTextContent(/· 0×$/);
  });

  it('counts worker time without the queue', () => {
    render(
      <TeamStats
        summary={summary({
          timing: { model_ms: 600_000, tool_ms: 300_000, waited_ms: 300_000, queued_ms: 999_000 },
        })}
      />,
    );
    expect(screen.getByTestId('time-line')).toHaveTextContent(/· 2\.0×$/);
  });
});

describe('tokens over time', () => {
  it('stacks each role on the ones seen before it', () => {
    const areas = stackedAreas(
      [
        { role: 'lead', ts: 100, tokens: 50 },
        { role: 'coder', ts: 140, tokens: 50 },
      ],
      100,
    )!;
    expect(areas.roles).toEqual(['lead', 'coder']);
    const lead = areas.paths[0].split(' L');
    expect(lead[0]).toBe('M0,60');
    expect(lead[40]).toBe('500,60');
    const coder = areas.paths[1].split(' L');
    expect(coder[0]).toBe('M0,60');
    expect(coder[40]).toBe('500,0');
    expect(areas.paths[1].endsWith('0,60 Z')).toBe(true);
  });

  it('is flat at the full totals when every point has the same time', () => {
    const areas = stackedAreas(
      [
        { role: 'a', ts: 500, tokens: 30 },
        { role: 'b', ts: 500, tokens: 70 },
      ],
      100,
    )!;
    const upperOf = (path: string) => path.slice(1).split(' L').slice(0, 41);
    expect(new Set(upperOf(areas.paths[0]).map((p) => p.split(',')[1]))).toEqual(new Set(['84']));
    expect(new Set(upperOf(areas.paths[1]).map((p) => p.split(',')[1]))).toEqual(new Set(['0']));
  });

  it('stays inside its drawing when the points add up to more than the total', () => {
    const areas = stackedAreas(
      [
        { role: 'lead', ts: 100, tokens: 300 },
        { role: 'coder', ts: 140, tokens: 100 },
      ],
      100,
    )!;
    const heights = areas.paths.flatMap((path) =>
      path
        .slice(1, -2)
        .split(' L')
        .map((p) => Number(p.split(',')[1])),
    );
    expect(Math.min(...heights)).toBe(0);
    expect(Math.max(...heights)).toBe(120);
  });

  it('names an ask kind it does not know neutrally', () => {
    render(
      <TeamStats
        summary={summary({ asks: { approvals: { answered: 1 }, mystery: { waiting: 2 } } })}
      />,
    );
    expect(screen.getByRole('rowheader', { name: 'Other requests' })).toBeInTheDocument();
    expect(screen.queryByText(/teamview\.ask_mystery/)).toBeNull();
  });

  it('draws nothing without points', () => {
    expect(stackedAreas([], 10)).toBeNull();
    expect(stackedAreas(undefined, 10)).toBeNull();
  });
});

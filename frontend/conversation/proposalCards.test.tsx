import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  makeItemsRequestItem,
  makeTeamRequestItem,
  type FrameData,
  type TeamMemberProposal,
} from '../shell/api';
import { PlanProposalCard } from './PlanProposalCard';
import {
  TeamProposalCard,
  modelLabel,
  modelLabelWithId,
  workerNamesValid,
} from './TeamProposalCard';
import { WorkItemsProposalCard, stripAcceptancePrefix } from './WorkItemsProposalCard';

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

const team = (data: Partial<FrameData<'team_proposed'>>) =>
  makeTeamRequestItem({ members: [], ...data } as FrameData<'team_proposed'>);
const writers = (n: number, extra: Partial<TeamMemberProposal> = {}): TeamMemberProposal[] =>
  Array.from({ length: n }, (_, i) => ({ persona: 'writer', name: `w${i}`, ...extra }));

describe('plan card', () => {
  it.each([
    ['Approve & run', [true, 'auto', null]],
    ['Approve — ask per step', [true, 'interactive', null]],
  ])('%s answers with its mode', async (label, args) => {
    const onRespond = vi.fn();
    render(<PlanProposalCard item={{ kind: 'planreq', plan: '1. Do it' }} onRespond={onRespond} />);
    await userEvent.click(screen.getByRole('button', { name: label }));
    expect(onRespond).toHaveBeenCalledWith(...args);
  });

  it('sends trimmed feedback without a mode, and Back keeps the text', async () => {
    const onRespond = vi.fn();
    render(<PlanProposalCard item={{ kind: 'planreq', plan: 'x' }} onRespond={onRespond} />);
    await userEvent.click(screen.getByRole('button', { name: 'Request changes' }));
    const send = screen.getByRole('button', { name: 'Send feedback' });
    expect(send).toBeDisabled();
    const input = screen.getByPlaceholderText('What should change about the plan?');
    expect(input).toHaveFocus();
    await userEvent.type(input, '  shorter  ');
    await userEvent.click(screen.getByRole('button', { name: 'Back' }));
    await userEvent.click(screen.getByRole('button', { name: 'Request changes' }));
    const again = screen.getByPlaceholderText('What should change about the plan?');
    expect(again).toHaveValue('  shorter  ');
    await userEvent.type(again, '{Enter}');
    expect(onRespond).toHaveBeenCalledWith(false, null, 'shorter');
  });
});

describe('helpers', () => {
  it.each([
    ['Done when: Acceptance criteria :  the page loads', 'the page loads'],
    ['  DONE   WHEN : x', 'x'],
    ['acceptance criteria:done when: y', 'y'],
    ['Works when done', 'Works when done'],
  ])('stripAcceptancePrefix(%j)', (input, expected) => {
    expect(stripAcceptancePrefix(input)).toBe(expected);
  });

  it('labels models', () => {
    const labels = { 'a:b': 'Big · 8B · local', same: 'same' };
    expect(modelLabel('a:b', labels)).toBe('Big');
    expect(modelLabel('ollama:qwen:7b', labels)).toBe('qwen:7b');
    expect(modelLabel('plain', labels)).toBe('plain');
    expect(modelLabel('', labels)).toBe('');
    expect(modelLabelWithId('a:b', labels)).toBe('Big · 8B · local (a:b)');
    expect(modelLabelWithId('same', labels)).toBe('same');
    expect(modelLabelWithId('x:y', labels)).toBe('x:y');
  });

  it.each([
    [['alpha', 'b.c-d_e'], true],
    [['Alpha ', 'alpha'], false],
    [['lead'], false],
    [['a'.repeat(25)], false],
    [['a'.repeat(24)], true],
    [[''], false],
    [['-x'], false],
  ])('worker names %j valid: %s', (names, valid) => {
    expect(workerNamesValid(names)).toBe(valid);
  });
});

describe('work items card', () => {
  const item = makeItemsRequestItem({
    title: 'Report',
    summary: 'Two steps',
    activities: [
      { id: 'r', title: 'research' },
      { id: 'w', title: 'writing' },
    ],
    items: [
      {
        key: 'a',
        title: 'Collect',
        criteria: 'Done when: acceptance criteria: three sources',
        activity: 'r',
      },
      {
        key: 'b',
        title: 'Write',
        criteria: 'One page',
        depends_on: ['a'],
        verifies: ['a'],
        activity: 'w',
      },
    ],
    final_acceptance: { item_key: 'b', owner: 'lead' },
    targets: ['docs/report.md'],
    external_actions: {
      status: 'planned',
      actions: ['Post to the channel'],
      explanation: 'Once',
      exclusions: ['Email'],
    },
  } as FrameData<'items_proposed'>);

  it('shows items, meta line, final acceptance and external actions', () => {
    render(<WorkItemsProposalCard item={item} onRespond={() => {}} />);
    const card = screen.getByTestId('itemsreq-card');
    expect(card).toHaveTextContent('Proposed work Report');
    expect(card).toHaveTextContent('2 tasks (1 research · 1 writing)');
    expect(card).toHaveTextContent('three sources');
    expect(card).not.toHaveTextContent('Done when');
    expect(card).toHaveTextContent('Depends on: Collect');
    expect(card).toHaveTextContent('Verifies: Collect');
    expect(card).toHaveTextContent('Final acceptance Write Owner: Lead');
    const actions = screen.getByTestId('proposal-external-actions');
    expect(actions).toHaveTextContent('Planned actions');
    expect(actions).toHaveTextContent('Explicitly not planned');
    expect(actions).toHaveTextContent('Declared intent, not an access grant.');
    expect(card).toHaveTextContent('docs/report.md');
  });

  it('approves, and sends feedback from the form', async () => {
    const onRespond = vi.fn();
    render(<WorkItemsProposalCard item={item} onRespond={onRespond} />);
    await userEvent.click(screen.getByTestId('itemsreq-approve'));
    expect(onRespond).toHaveBeenLastCalledWith(true, null);
    const toggle = screen.getByRole('button', { name: 'Request changes' });
    await userEvent.click(toggle);
    expect(toggle).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('button', { name: 'Send feedback' })).toBeDisabled();
    await userEvent.type(screen.getByLabelText('What should change?'), ' split it ');
    await userEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    expect(onRespond).toHaveBeenLastCalledWith(false, 'split it');
  });
});

describe('team card', () => {
  it('three members of one role without groups share one role row', () => {
    render(<TeamProposalCard item={team({ members: writers(3) })} onRespond={() => {}} />);
    const row = screen.getByTestId('teamreq-group-writer');
    expect(row).toHaveTextContent('writer × 3');
    expect(screen.queryByLabelText('Worker name')).toBeNull();
    expect(screen.getByTestId('teamreq-card')).toHaveTextContent(
      'Creating a team of agents — 3 workers · 1 role',
    );
  });

  it('with groups, names are editable and invalid names block Create', async () => {
    const members = writers(3, { group: 'g' });
    render(
      <TeamProposalCard
        item={team({ members, groups: [{ id: 'g', title: 'Writers', summary: 'all' }] })}
        onRespond={() => {}}
      />,
    );
    const inputs = screen.getAllByLabelText('Worker name');
    expect(inputs).toHaveLength(3);
    const create = screen.getByTestId('teamreq-approve');
    expect(create).toBeEnabled();
    await userEvent.clear(inputs[1]);
    await userEvent.type(inputs[1], 'W0 ');
    expect(create).toBeDisabled();
    expect(screen.getByRole('alert')).toHaveTextContent('Use unique worker names');
    await userEvent.clear(inputs[1]);
    await userEvent.type(inputs[1], 'lead');
    expect(create).toBeDisabled();
    await userEvent.clear(inputs[1]);
    await userEvent.type(inputs[1], 'a.b-c_d');
    expect(create).toBeEnabled();
  });

  it('approving untouched sends offered or connected connectors, guidance only when given, no model', async () => {
    const onRespond = vi.fn();
    const item = team({
      members: [
        {
          persona: 'writer',
          name: ' Ann ',
          connectors: ['slack', 'gmail', 'github', 'slack'],
          approval_guidance: 'ask first',
        },
        { persona: 'critic', connectors: ['notion'], model: 'm1' },
      ],
      offer: { writer: ['slack'] },
      other_connected: ['gmail'],
      enable_chat: true,
    });
    render(<TeamProposalCard item={item} onRespond={onRespond} />);
    await userEvent.click(screen.getByTestId('teamreq-approve'));
    expect(onRespond).toHaveBeenCalledWith(true, null, true, [
      {
        persona: 'writer',
        name: 'Ann',
        connectors: ['slack', 'gmail'],
        approval_guidance: 'ask first',
      },
      { persona: 'critic', connectors: [] },
    ]);
  });

  it('role-wide connectors: mixed state gives to all, full state removes from all', async () => {
    const onRespond = vi.fn();
    const members = [
      { persona: 'writer', name: 'a', connectors: ['slack'] },
      { persona: 'writer', name: 'b', connectors: [] },
    ];
    render(
      <TeamProposalCard
        item={team({ members, offer: { writer: ['slack'] } })}
        onRespond={onRespond}
      />,
    );
    const box = screen.getByRole('checkbox', { name: /Slack/ });
    expect((box as HTMLInputElement).indeterminate).toBe(true);
    expect(screen.getByTestId('teamreq-group-writer')).toHaveTextContent('1 of 2');
    await userEvent.click(box);
    expect(box).toBeChecked();
    expect(screen.getByTestId('proposal-connector-summary')).toHaveTextContent('Slack · 2 workers');
    await userEvent.click(box);
    expect(box).not.toBeChecked();
    expect(screen.getByTestId('proposal-connector-summary')).toHaveTextContent(
      'No connectors selected',
    );
    await userEvent.click(screen.getByTestId('teamreq-approve'));
    expect(onRespond.mock.calls[0][3].map((m: { connectors: string[] }) => m.connectors)).toEqual([
      [],
      [],
    ]);
  });

  it('a role on two models shows the mixed entry and tally until one model is chosen', async () => {
    const onRespond = vi.fn();
    const members = [
      { persona: 'writer', name: 'a', model: 'x:one' },
      { persona: 'writer', name: 'b', model: 'x:two' },
    ];
    const item = team({
      members,
      runnable_models: [
        { id: 'x:one', label: 'One · fast' },
        { id: 'x:two', label: 'Two' },
      ],
    });
    render(<TeamProposalCard item={item} onRespond={onRespond} />);
    const menu = screen.getByLabelText('Model for all 2 writer workers') as HTMLSelectElement;
    expect(menu.value).toBe('__mixed__');
    expect(within(menu).getByRole('option', { name: 'Mixed · 2 models' })).toBeDisabled();
    expect(screen.getByTestId('teamreq-group-writer')).toHaveTextContent('1 on One, 1 on Two');
    await userEvent.selectOptions(menu, 'x:two');
    expect(menu.value).toBe('x:two');
    expect(within(menu).queryByRole('option', { name: 'Mixed · 2 models' })).toBeNull();
    await userEvent.click(screen.getByTestId('teamreq-approve'));
    expect(onRespond.mock.calls[0][3].map((m: { model?: string }) => m.model)).toEqual([
      'x:two',
      'x:two',
    ]);
  });

  it('a model warning counts only while the resolved model is chosen', async () => {
    const item = team({
      members: [
        {
          persona: 'writer',
          name: 'a',
          model: 'x:big',
          resolved_model: 'x:small',
          model_warning: 'Too big here',
        },
      ],
      runnable_models: [{ id: 'x:small' }, { id: 'x:other' }],
    });
    render(<TeamProposalCard item={item} onRespond={() => {}} />);
    expect(screen.getByRole('img', { name: 'Too big here' })).toBeInTheDocument();
    const menu = screen.getByLabelText('Model for a');
    await userEvent.selectOptions(menu, 'x:other');
    expect(screen.queryByRole('img', { name: 'Too big here' })).toBeNull();
    await userEvent.selectOptions(menu, 'x:small');
    expect(screen.getByRole('img', { name: 'Too big here' })).toBeInTheDocument();
  });

  it.each([
    [141, true],
    [140, false],
  ])('a note of %i characters is clamped: %s', (length, clamped) => {
    render(
      <TeamProposalCard
        item={team({ members: writers(1), note: 'n'.repeat(length) })}
        onRespond={() => {}}
      />,
    );
    expect(screen.queryByRole('button', { name: 'More' }) !== null).toBe(clamped);
    expect(screen.getByTestId('teamreq-note').className.includes('clamped')).toBe(clamped);
  });

  it('a rejection carries only the feedback; the mode line uses the lead mode', async () => {
    const onRespond = vi.fn();
    render(
      <TeamProposalCard
        item={team({ members: writers(1), lead_mode: 'interactive' })}
        leadMode="auto"
        onRespond={onRespond}
      />,
    );
    expect(screen.getByTestId('teamreq-card')).toHaveTextContent(
      "Approvals follow the lead's mode:",
    );
    await userEvent.click(screen.getByRole('button', { name: 'Request changes' }));
    fireEvent.change(screen.getByLabelText('What should change?'), { target: { value: 'fewer' } });
    await userEvent.click(screen.getByRole('button', { name: 'Send feedback' }));
    expect(onRespond).toHaveBeenCalledWith(false, 'fewer', null, null);
  });

  it('editing and clearing guidance sends an empty text when the proposal gave one', async () => {
    const onRespond = vi.fn();
    render(
      <TeamProposalCard
        item={team({
          members: [{ persona: 'writer', approval_guidance: 'ask' }, { persona: 'critic' }],
        })}
        onRespond={onRespond}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'Advanced' }));
    const boxes = screen.getAllByRole('textbox');
    await userEvent.clear(boxes[0]);
    await userEvent.type(boxes[1], 'never push');
    await userEvent.click(screen.getByTestId('teamreq-approve'));
    expect(onRespond.mock.calls[0][3]).toEqual([
      { persona: 'writer', connectors: [], approval_guidance: '' },
      { persona: 'critic', connectors: [], approval_guidance: 'never push' },
    ]);
  });
});

import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import {
  makeConnectorRequestItem,
  makeDirectoryRequestItem,
  makeToolRequestItem,
  type FrameData,
} from '../shell/api';
import { InboxQuestionStepper } from './QuestionCard';
import {
  ConnectorRequestCard,
  DirectoryRequestCard,
  ToolRequestCard,
  normalizeOption,
} from './requestCards';

const picked = vi.hoisted(() => ({ value: null as string | null | Error }));
vi.mock('../shell/bridge', async (original) => ({
  ...(await original<typeof import('../shell/bridge')>()),
  pickFolder: async () => {
    if (picked.value instanceof Error) throw picked.value;
    return picked.value;
  },
}));

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});
afterEach(cleanup);

const directory = (data: FrameData<'directory_requested'>) => makeDirectoryRequestItem(data);

describe('directory card', () => {
  it('a primary request shows no write switch and grants writable', async () => {
    const onRespond = vi.fn();
    render(
      <DirectoryRequestCard
        item={directory({ primary: true, path: ' /work/site ', reason: 'build it' })}
        onRespond={onRespond}
      />,
    );
    expect(screen.getByTestId('dirreq-card')).toHaveTextContent(
      "The agent asks to make a folder this session's workspace",
    );
    expect(screen.getByText('“build it”')).toBeInTheDocument();
    expect(screen.queryByRole('checkbox')).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: 'Make workspace' }));
    expect(onRespond).toHaveBeenCalledWith(true, '/work/site', true);
  });

  it('a non-primary one sends the switch; blanks keep Grant disabled; decline sends nothing else', async () => {
    const onRespond = vi.fn();
    render(<DirectoryRequestCard item={directory({ writable: true })} onRespond={onRespond} />);
    const grant = screen.getByRole('button', { name: 'Grant access' });
    const field = screen.getByPlaceholderText('Choose or paste a folder path…');
    await userEvent.type(field, '   ');
    expect(grant).toBeDisabled();
    await userEvent.type(field, '/data ');
    await userEvent.click(screen.getByRole('checkbox', { name: 'Allow writing (read-write)' }));
    await userEvent.click(grant);
    expect(onRespond).toHaveBeenLastCalledWith(true, '/data', false);
    await userEvent.click(screen.getByRole('button', { name: 'Decline' }));
    expect(onRespond).toHaveBeenLastCalledWith(false, '', false);
  });

  it.each([
    ['a picked folder fills the field', '/picked', '/picked'],
    ['a cancelled pick changes nothing', null, '/kept'],
    ['a failed pick changes nothing', new Error('no'), '/kept'],
  ])('%s', async (_, result, expected) => {
    picked.value = result;
    render(<DirectoryRequestCard item={directory({ path: '/kept' })} onRespond={() => {}} />);
    await userEvent.click(screen.getByRole('button', { name: 'Choose location' }));
    expect(await screen.findByDisplayValue(expected)).toBeInTheDocument();
  });
});

describe('tool card', () => {
  it('an installable request shows the fact row and installs', async () => {
    const onRespond = vi.fn();
    const item = makeToolRequestItem({
      name: 'pandoc',
      reason: 'convert',
      installable: true,
      version: '3.1',
      summary: 'Document converter',
      source: 'the maker',
    });
    render(<ToolRequestCard item={item} onRespond={onRespond} />);
    const card = screen.getByTestId('toolreq-card');
    expect(card).toHaveTextContent('The fernwick needs pandoc');
    expect(card).toHaveTextContent('Reason: “convert”');
    expect(screen.getByText('pandoc 3.1')).toBeInTheDocument();
    expect(card).toHaveTextContent('installs its own verified copy from the maker');
    await userEvent.click(screen.getByTestId('toolreq-install'));
    expect(onRespond).toHaveBeenCalledWith(true);
  });

  it('without installable true, Install is disabled and the no-build note shows', async () => {
    const onRespond = vi.fn();
    render(
      <ToolRequestCard
        item={makeToolRequestItem({ name: 'jq', installable: false })}
        onRespond={onRespond}
      />,
    );
    expect(screen.getByTestId('toolreq-install')).toBeDisabled();
    expect(screen.getByTestId('toolreq-card')).toHaveTextContent('has no verified build');
    await userEvent.click(screen.getByTestId('toolreq-skip'));
    expect(onRespond).toHaveBeenCalledWith(false);
  });

  it('keeps a tool name with angle brackets as text', () => {
    render(
      <ToolRequestCard
        item={makeToolRequestItem({ name: '<b>x</b>', installable: false })}
        onRespond={() => {}}
      />,
    );
    expect(screen.getByText('<b>x</b>')).toBeInTheDocument();
  });
});

describe('connector card', () => {
  it('a grant request answers with Grant', async () => {
    const onRespond = vi.fn();
    const item = makeConnectorRequestItem({ request: 'grant', connector: 'github', worker: 'ann' });
    render(<ConnectorRequestCard item={item} onRespond={onRespond} />);
    expect(screen.getByTestId('connreq-card')).toHaveTextContent(
      'The lead asks to give ann access to GitHub',
    );
    await userEvent.click(screen.getByTestId('connreq-grant'));
    expect(onRespond).toHaveBeenCalledWith(true);
  });

  it('anything but grant is a connect request; Open Connectors sends nothing', async () => {
    const onRespond = vi.fn();
    const onOpen = vi.fn();
    const item = makeConnectorRequestItem({
      request: 'other',
      connector: 'gmail',
      reason: 'mail',
    } as unknown as FrameData<'connector_requested'>);
    render(<ConnectorRequestCard item={item} onRespond={onRespond} onOpenConnectors={onOpen} />);
    expect(screen.getByTestId('connreq-card')).toHaveTextContent('would like Gmail connected');
    await userEvent.click(screen.getByTestId('connreq-open'));
    expect(onOpen).toHaveBeenCalled();
    expect(onRespond).not.toHaveBeenCalled();
    await userEvent.click(screen.getByTestId('connreq-connected'));
    expect(onRespond).toHaveBeenLastCalledWith(true);
    await userEvent.click(screen.getByTestId('connreq-decline'));
    expect(onRespond).toHaveBeenLastCalledWith(false);
  });
});

describe('questions', () => {
  it.each([
    ['x', { label: 'x', description: '', recommended: false, preview: '' }],
    [
      { label: 'y', recommended: 1 },
      { label: 'y', description: '', recommended: false, preview: '' },
    ],
    [
      { label: 'z', description: 'd', recommended: true, preview: 'p' },
      { label: 'z', description: 'd', recommended: true, preview: 'p' },
    ],
  ])('normalizeOption(%j)', (option, expected) => {
    expect(normalizeOption(option)).toEqual(expected);
  });

  it('a single-choice question answers with the clicked label at once', async () => {
    const onResolve = vi.fn();
    render(
      <InboxQuestionStepper
        item={{ title: 'Format?', options: ['Markdown', { label: 'PDF', recommended: true }] }}
        onResolve={onResolve}
      />,
    );
    expect(screen.getByText('Recommended')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: 'Markdown' }));
    expect(onResolve).toHaveBeenCalledWith('Markdown');
  });

  it('a multi-choice question sends the picks in the order picked', async () => {
    const onResolve = vi.fn();
    render(
      <InboxQuestionStepper
        item={{ title: 'Which?', options: ['a', 'b', 'c'], multi: true, allow_text: false }}
        onResolve={onResolve}
      />,
    );
    expect(screen.getByRole('button', { name: 'Send' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: 'c' }));
    await userEvent.click(screen.getByRole('button', { name: 'a' }));
    await userEvent.click(screen.getByRole('button', { name: 'Send (2)' }));
    expect(onResolve).toHaveBeenCalledWith('c, a');
  });

  it('a typed answer is sent as typed; a blank one cannot be sent', async () => {
    const onResolve = vi.fn();
    render(<InboxQuestionStepper item={{ title: 'Name?' }} onResolve={onResolve} />);
    const field = screen.getByPlaceholderText('Your answer…');
    await userEvent.type(field, '   {Enter}');
    expect(onResolve).not.toHaveBeenCalled();
    await userEvent.type(field, 'Bob  {Enter}');
    expect(onResolve).toHaveBeenCalledWith('   Bob  ');
  });

  it('a list of one question gives a one-entry record', async () => {
    const onResolve = vi.fn();
    render(
      <InboxQuestionStepper
        item={{ questions: [{ question: 'Colour?', options: ['red'] }] }}
        onResolve={onResolve}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'red' }));
    expect(onResolve).toHaveBeenCalledWith('{"Colour?":"red"}');
  });

  it('steps through headed questions; a skip stores the skip value', async () => {
    const onResolve = vi.fn();
    render(
      <InboxQuestionStepper
        item={{
          questions: [
            { question: 'Colour?', header: 'colour', options: ['red', 'blue'] },
            { question: 'Size?', header: 'size', options: ['S'] },
          ],
        }}
        onResolve={onResolve}
      />,
    );
    expect(screen.getByTestId('question-card')).toHaveTextContent('colour · 1 of 2 · size ›');
    await userEvent.click(screen.getByRole('button', { name: 'red' }));
    await userEvent.click(screen.getByRole('button', { name: 'Previous question' }));
    await userEvent.click(screen.getByRole('button', { name: 'blue' }));
    await userEvent.click(screen.getByRole('button', { name: 'Skip question' }));
    expect(onResolve).toHaveBeenCalledWith('{"colour":"blue","size":"__zel_skip__"}');
  });

  it('Skip all skips the current and later unanswered questions', async () => {
    const onResolve = vi.fn();
    render(
      <InboxQuestionStepper
        item={{
          questions: [
            { question: 'One?', options: ['y'] },
            { question: 'Two?', options: ['y'] },
            { question: 'Three?', options: ['y'] },
          ],
        }}
        onResolve={onResolve}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: 'y' }));
    await userEvent.click(screen.getByRole('button', { name: 'Skip all' }));
    expect(onResolve).toHaveBeenCalledWith(
      '{"One?":"y","Two?":"__zel_skip__","Three?":"__zel_skip__"}',
    );
  });
});

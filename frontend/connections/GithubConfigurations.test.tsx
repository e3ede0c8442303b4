// The GitHub configuration list, its dialog and its session picker against a
// fetch double of the local server, which forwards the cloud's paths under
// "/v1/cloud".
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import i18next from 'i18next';
import { initI18n } from '../shell/i18n';
import { GithubConfigurations } from './GithubConfigurations';
import { ConfigurationDialog } from './ConfigurationDialog';
import { installServer, type Answers } from '../shell/api/serverDouble.testing';
import type { Configuration, Holder } from './githubModel';

let answers: Answers;
let server: ReturnType<typeof installServer>;

beforeAll(async () => {
  await initI18n();
  await i18next.changeLanguage('en');
});

const holders: Holder[] = [
  { id: 'desktop', name: 'This Mac', glyph: '◆' },
  { id: 'm-arm', name: 'Arm box', glyph: '▲', guiId: 'arm' },
];

const configurations: Configuration[] = [
  {
    config_id: 'c1',
    repos: ['acme'],
    event: 'mention',
    who: [],
    target: { kind: 'new', machine_id: 'desktop', approval_mode: 'auto-approve', unattended: true },
  },
  {
    config_id: 'c2',
    repos: ['acme/site', 'acme/api'],
    event: 'named_mention',
    name: 'reviewer',
    who: ['octo', 'mona'],
    state: 'orphan',
    target: { kind: 'existing', machine_id: 'm-arm', session_id: 's9', title: 'Review desk' },
  },
  {
    config_id: 'c3',
    repos: ['acme/site'],
    event: 'pr_open',
    who: [],
    target: {
      kind: 'new',
      machine_id: 'desktop',
      persona: 'code',
      models: ['tavrel:swift'],
      approval_mode: 'interactive',
      unattended: false,
    },
  },
];

const personas = [
  { id: 'code', name: 'Build', enabled: true, models: [], tools: ['shell'] },
  { id: 'chat', name: 'Ask', enabled: true, models: ['ollama:llama3.2', 'tavrel:auto'] },
  { id: 'off', name: 'Off', enabled: false },
];

beforeEach(() => {
  answers = {
    'GET /v1/cloud/configurations': { body: { configurations } },
    'GET /v1/personas': { body: { personas } },
    'GET /v1/settings': { body: { models: ['tavrel:auto', 'tavrel:swift'] } },
    'GET /v1/skills': {
      body: {
        skills: [
          { name: 'triage', enabled: true },
          { name: 'old', enabled: false },
        ],
      },
    },
    'GET /v1/machines/arm/p/v1/personas': { body: { personas: [] } },
    'GET /v1/machines/arm/p/v1/settings': { body: { models: ['ollama:qwen'] } },
    'GET /v1/machines/arm/p/v1/skills': { body: { skills: [] } },
    'GET /v1/sessions': {
      body: {
        sessions: [
          { session_id: 'l1', title: 'Local one', agent: 'chat', updated_at: '2026-02-01' },
          { session_id: 'l2', title: 'Old', agent: 'chat', archived: true },
        ],
      },
    },
    'GET /v1/machines': { body: { machines: [{ id: 'arm', name: 'Arm box' }] } },
    'GET /v1/cloud/machines': { body: { session: 'signed_out', machines: [] } },
    'GET /v1/machines/arm/sessions': {
      body: { sessions: [{ session_id: 'r1', title: 'Remote triage', agent: 'code' }] },
    },
  };
  server = installServer(answers);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const cloudSubs = [
  { source: 'github:acme/docs', machine_id: 'm-arm', session_id: 's4', title: 'Docs bot' },
  { source: 'github:beta', machine_id: 'x-1', session_id: 's5', state: 'orphan' },
  { source: 'slack:T1/C1', machine_id: 'desktop', session_id: 's6' },
];

function renderList(onChanged = vi.fn()) {
  render(
    <GithubConfigurations
      holders={holders}
      installationId="77"
      owner="acme"
      cloudSubs={cloudSubs}
      onChanged={onChanged}
    />,
  );
  return onChanged;
}

const row = (selector: string) => document.querySelector(selector) as HTMLElement;

describe('the configuration list', () => {
  it('shows configurations and GitHub subscriptions with their targets', async () => {
    renderList();
    await screen.findByText('Configurations · 5');
    expect(row('[data-config="c1"]').textContent).toContain('All repositories · Mention · default');
    expect(row('[data-config="c1"]').textContent).toContain(
      'New session · default fernwick · ◆ This Mac · Auto-approve → Inbox · who: you',
    );
    const orphan = row('[data-config="c2"]');
    expect(orphan.textContent).toContain('site, api · Named mention reviewer');
    expect(orphan.querySelector('code')?.textContent).toBe('reviewer');
    expect(orphan.textContent).toContain(
      'Session Review desk is gone — events are dropped · Existing · Review desk · ▲ Arm box · who: you + 2',
    );
    expect(row('[data-config="c3"]').textContent).toContain(
      'New session · code · swift · ◆ This Mac · Manual',
    );
    expect(row('[data-source="github:acme/docs"]').textContent).toContain(
      'docs · MentionExisting · Docs bot · ▲ Arm box · subscribed from the session',
    );
    const gone = row('[data-source="github:beta"]');
    expect(gone.textContent).toContain('All repositories · Mention');
    expect(gone.textContent).toContain('session gone · x-1');
    expect(within(gone).getByRole('button', { name: 'Remove' })).toBeTruthy();
    expect(
      within(row('[data-source="github:acme/docs"]')).getByRole('button', { name: 'Unsubscribe' }),
    ).toBeTruthy();
    expect(document.querySelector('[data-source="slack:T1/C1"]')).toBeNull();
  });

  it('deletes and unsubscribes without asking, then reloads and reports', async () => {
    const onChanged = renderList();
    await screen.findByText('Configurations · 5');
    fireEvent.click(within(row('[data-config="c3"]')).getByRole('button', { name: 'Delete' }));
    await waitFor(() => expect(server.sent('DELETE /v1/cloud/configurations/c3')).toHaveLength(1));
    await waitFor(() => expect(server.sent('GET /v1/cloud/configurations')).toHaveLength(2));
    expect(onChanged).toHaveBeenCalledTimes(1);
    fireEvent.click(
      within(row('[data-source="github:beta"]')).getByRole('button', { name: 'Remove' }),
    );
    await waitFor(() => expect(server.sent('POST /v1/cloud/subscriptions/remove')).toHaveLength(1));
    expect(server.sent('POST /v1/cloud/subscriptions/remove')[0].body).toEqual({
      source: 'github:beta',
    });
    await waitFor(() => expect(onChanged).toHaveBeenCalledTimes(2));
  });

  it('edits a configuration whose session is gone, keeping its existing target', async () => {
    answers['POST /v1/cloud/configurations/c2/edit'] = { body: { ok: true } };
    const onChanged = renderList();
    await screen.findByText('Configurations · 5');
    fireEvent.click(within(row('[data-config="c2"]')).getByRole('button', { name: 'Edit' }));
    const dialog = screen.getByRole('dialog', { name: 'Edit configuration' });
    expect(within(dialog).getByRole('radio', { name: /Existing session/ })).toHaveProperty(
      'checked',
      true,
    );
    expect(within(dialog).getByText('one per thread')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Remove mona' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(server.sent('POST /v1/cloud/configurations/c2/edit')[0].body).toEqual({
      who: ['octo'],
      target: { kind: 'existing', machine_id: 'm-arm', session_id: 's9', title: 'Review desk' },
    });
    await waitFor(() => expect(onChanged).toHaveBeenCalled());
  });

  it.each([
    ['a failure status', { status: 502, body: { detail: 'down' } }],
    ['a body that is not JSON', { status: 200, text: '<html>gateway</html>' }],
    ['an answer without the list', { body: { ok: true } }],
  ])('says so after %s, never "Nothing configured", and loads on retry', async (_, failure) => {
    answers['GET /v1/cloud/configurations'] = failure;
    render(
      <GithubConfigurations
        holders={holders}
        installationId="77"
        cloudSubs={[]}
        onChanged={vi.fn()}
      />,
    );
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('Could not load the configurations');
    expect(screen.queryByText(/^Nothing configured/)).toBeNull();
    answers['GET /v1/cloud/configurations'] = { body: { configurations: [] } };
    fireEvent.click(within(alert).getByRole('button', { name: 'Try again' }));
    await screen.findByText(
      'Nothing configured — only your own plain @mentions reach the default machine.',
    );
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it.each([
    [
      "with the server's words",
      { status: 403, body: { detail: 'Not your installation.' } },
      'Not your installation.',
    ],
    [
      'without words',
      { status: 500, text: '<html>oops</html>' },
      'The cloud did not make that change.',
    ],
  ])('shows a refused delete %s', async (_form, refusal, text) => {
    answers['DELETE /v1/cloud/configurations/c1'] = refusal;
    renderList();
    fireEvent.click((await screen.findAllByRole('button', { name: 'Delete' }))[0]);
    expect((await screen.findByRole('alert')).textContent).toBe(text);
  });

  it('adds through the dialog and closes it once saved', async () => {
    answers['POST /v1/cloud/configurations'] = { body: { ok: true, configuration: {} } };
    const onChanged = renderList();
    fireEvent.click(await screen.findByRole('button', { name: '+ Add configuration' }));
    const dialog = screen.getByRole('dialog', { name: 'Add configuration' });
    const repos = within(dialog).getByRole('textbox', { name: 'Repositories' });
    fireEvent.change(repos, { target: { value: 'https://github.com/acme/site.git' } });
    fireEvent.keyDown(repos, { key: 'Enter' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'All repositories in acme' }));
    expect(within(dialog).queryByRole('button', { name: 'All repositories in acme' })).toBeNull();
    const who = within(dialog).getByRole('textbox', { name: 'Who can trigger' });
    fireEvent.change(who, { target: { value: '@octo' } });
    fireEvent.keyDown(who, { key: ',' });
    fireEvent.change(who, { target: { value: 'octo' } });
    fireEvent.keyDown(who, { key: 'Enter' });
    expect((who as HTMLInputElement).value).toBe('');
    await within(dialog).findByRole('button', { name: 'swift', pressed: false });
    await waitFor(() =>
      expect(within(dialog).getByRole('button', { name: '1 auto', pressed: true })).toBeTruthy(),
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'swift', pressed: false }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'triage' }));
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Base directory' }), {
      target: { value: '  ~/work  ' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(server.sent('POST /v1/cloud/configurations')[0].body).toEqual({
      connector: 'github',
      installation_id: '77',
      repos: ['acme/site', 'acme'],
      event: 'mention',
      name: '',
      who: ['octo'],
      target: {
        kind: 'new',
        machine_id: 'desktop',
        persona: '',
        models: ['tavrel:auto', 'tavrel:swift'],
        base_dir: '~/work',
        skills: ['triage'],
        instructions: '',
        board: '',
        memory: '',
        approval_mode: 'auto-approve',
        unattended: true,
      },
    });
    await waitFor(() => expect(server.sent('GET /v1/cloud/configurations')).toHaveLength(2));
    expect(onChanged).toHaveBeenCalled();
  });
});

function renderDialog(props: Partial<Parameters<typeof ConfigurationDialog>[0]> = {}) {
  const onSaved = vi.fn();
  const onClose = vi.fn();
  render(
    <ConfigurationDialog
      mode="add"
      holders={holders}
      installationId="77"
      owner="acme"
      onClose={onClose}
      onSaved={onSaved}
      {...props}
    />,
  );
  return { dialog: screen.getByRole('dialog'), onSaved, onClose };
}

const typeInto = (input: HTMLElement, value: string, key = 'Enter') => {
  fireEvent.change(input, { target: { value } });
  fireEvent.keyDown(input, { key });
};

describe('the configuration dialog', () => {
  it('checks repositories, names and sessions in order before sending', async () => {
    const { dialog } = renderDialog();
    const alert = () => within(dialog).getByRole('alert').textContent;
    const repos = within(dialog).getByRole('textbox', { name: 'Repositories' });
    typeInto(repos, 'not a repo');
    expect(alert()).toBe('Repositories look like owner/repo.');
    expect((repos as HTMLInputElement).value).toBe('not a repo');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect(alert()).toBe('Pick at least one repository.');
    typeInto(repos, 'acme/site/');
    expect(within(dialog).queryByRole('alert')).toBeNull();
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Event' }), {
      target: { value: 'named_mention' },
    });
    expect(within(dialog).getByText('@quillmarsh[name]')).toBeTruthy();
    const name = within(dialog).getByRole('textbox', { name: 'Name' });
    fireEvent.change(name, { target: { value: '-bad' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect(alert()).toBe('Name: lowercase letters, digits and hyphens, up to 32.');
    fireEvent.change(name, { target: { value: ' Reviewer ' } });
    expect(
      within(dialog).getByText('Mention it as @quillmarsh[Reviewer]. One per account.'),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('radio', { name: /Existing session/ }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect(alert()).toBe('Pick a session.');
    expect(server.sent('POST /v1/cloud/configurations')).toHaveLength(0);
  });

  it.each([
    [
      { detail: { error: 'name_taken' } },
      'A configuration named reviewer already exists — edit it instead.',
    ],
    [
      { detail: { error: 'subscribed', held_by: { source: 'github:acme/site' } } },
      'A session already subscribed acme/site — unsubscribe it there first.',
    ],
    [
      { error: 'subscribed' },
      'A session already subscribed that repository — unsubscribe it there first.',
    ],
    [
      { detail: { error: 'held', held_by: { configuration: { key: 'acme/site#mention' } } } },
      'Something already covers acme/site#mention — edit that row instead.',
    ],
    [
      { error: 'held' },
      'Something already covers that repository and event — edit that row instead.',
    ],
    [{ detail: 'Installation not found' }, 'Installation not found'],
    [{}, "That didn't go through. Try again."],
  ])('shows the refusal %j as %j and stays open', async (body, text) => {
    answers['POST /v1/cloud/configurations'] = { status: 409, body };
    const { dialog, onSaved } = renderDialog();
    typeInto(within(dialog).getByRole('textbox', { name: 'Repositories' }), 'acme/site');
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Event' }), {
      target: { value: 'named_mention' },
    });
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Name' }), {
      target: { value: 'Reviewer' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    expect(await within(dialog).findByRole('alert')).toHaveProperty('textContent', text);
    expect(server.sent('POST /v1/cloud/configurations')[0].body).toMatchObject({
      name: 'reviewer',
    });
    expect(onSaved).not.toHaveBeenCalled();
    expect(within(dialog).getByRole('button', { name: 'Add' })).toHaveProperty('disabled', false);
  });

  it('edits who and where only, keeping the fernwick and models the machine offers', async () => {
    answers['POST /v1/cloud/configurations/c3/edit'] = { body: { ok: true } };
    const { dialog, onSaved } = renderDialog({ mode: 'edit', cfg: configurations[2] });
    expect(
      within(dialog).getByText(
        'acme/site · PR opened — repositories and the event are fixed; delete and add to change them.',
      ),
    ).toBeTruthy();
    expect(within(dialog).queryByRole('textbox', { name: 'Repositories' })).toBeNull();
    expect(within(dialog).getByText('one per PR or issue')).toBeTruthy();
    await within(dialog).findByRole('button', { name: '1 swift', pressed: true });
    expect(
      (within(dialog).getByRole('combobox', { name: 'Fernwick' }) as HTMLSelectElement).value,
    ).toBe('code');
    // Switching to a fernwick whose models lack the chosen one takes its
    // first model this machine has.
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Fernwick' }), {
      target: { value: 'chat' },
    });
    const away = within(dialog).getByRole('button', { name: 'llama3.2 · not here' });
    expect(away.title).toBe('ollama:llama3.2 — not available on This Mac');
    expect(away.getAttribute('aria-pressed')).toBe('false');
    expect(within(dialog).getByRole('button', { name: '1 auto', pressed: true })).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    const body = server.sent('POST /v1/cloud/configurations/c3/edit')[0].body as Record<
      string,
      unknown
    >;
    expect(Object.keys(body)).toEqual(['who', 'target']);
    expect(body.target).toMatchObject({ persona: 'chat', models: ['tavrel:auto'] });
  });

  it.each([
    ['code', [], true],
    ['chat', [], false],
    ['', [], false],
    ['', [{ id: 'trelvin', name: 'Dazaze', enabled: true, tools: ['shell'] }], true],
    ['', [{ id: 'ops', name: 'Ops', enabled: true, default: true, tools: ['shell'] }], true],
    ['chat', [{ id: 'ops', name: 'Ops', enabled: true, default: true, tools: ['shell'] }], false],
  ])(
    'with bypass and fernwick %j (with %j) the shell warning shows: %s',
    async (fernwick, extra, shown) => {
      answers['GET /v1/personas'] = { body: { personas: [...personas, ...extra] } };
      const { dialog } = renderDialog();
      await within(dialog).findByRole('option', { name: 'Build' });
      fireEvent.change(within(dialog).getByRole('combobox', { name: 'Fernwick' }), {
        target: { value: fernwick },
      });
      fireEvent.change(within(dialog).getByRole('combobox', { name: 'Approvals' }), {
        target: { value: 'bypass-approvals' },
      });
      expect(
        within(dialog).getByText('Runs everything without asking — approvals off.', {
          exact: false,
        }),
      ).toBeTruthy();
      expect(
        within(dialog).queryByText(
          'This fernwick has a shell — it will run commands without asking.',
        ),
      ).toSatisfy((found) => (found !== null) === shown);
      expect(within(dialog).queryByRole('option', { name: 'Off' })).toBeNull();
    },
  );

  const unreadSettings: [string, Answers[string]][] = [
    ['500 {detail}', { status: 500, body: { detail: 'Disk full.' } }],
    ['non-JSON 500', { status: 500, text: '<html>Internal Server Error</html>' }],
    [
      'network failure',
      () => {
        throw new TypeError('Failed to fetch');
      },
    ],
  ];

  it.each(unreadSettings)(
    'a machine whose settings read fails (%s) says its models could not be read and keeps the chosen ones',
    async (_form, failure) => {
      answers['GET /v1/settings'] = failure;
      answers['POST /v1/cloud/configurations/c3/edit'] = { body: { ok: true } };
      const { dialog, onSaved } = renderDialog({ mode: 'edit', cfg: configurations[2] });
      expect(await within(dialog).findByTestId('machine-models-unread')).toHaveTextContent(
        "Couldn't load this. Try again.",
      );
      expect(within(dialog).queryByText('No models on this machine yet.')).toBeNull();
      fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(onSaved).toHaveBeenCalled());
      const body = server.sent('POST /v1/cloud/configurations/c3/edit')[0].body as Record<
        string,
        unknown
      >;
      expect(body.target).toMatchObject({ persona: 'code', models: ['tavrel:swift'] });
    },
  );

  it.each(unreadSettings)(
    'a remote computer read again with a failure (%s) keeps its models last read, says so, and clears on a later read',
    async (_form, failure) => {
      const { dialog } = renderDialog();
      const machine = within(dialog).getByRole('combobox', { name: 'Machine' });
      fireEvent.change(machine, { target: { value: 'm-arm' } });
      await within(dialog).findByRole('button', { name: '1 qwen', pressed: true });
      fireEvent.change(machine, { target: { value: 'desktop' } });
      await within(dialog).findByRole('button', { name: /auto/ });
      const good = answers['GET /v1/machines/arm/p/v1/settings'];
      answers['GET /v1/machines/arm/p/v1/settings'] = failure;
      fireEvent.change(machine, { target: { value: 'm-arm' } });
      expect(await within(dialog).findByTestId('machine-models-unread')).toHaveTextContent(
        "Couldn't load a fresh view; this may be out of date.",
      );
      expect(within(dialog).getByRole('button', { name: /qwen/ })).toBeInTheDocument();
      answers['GET /v1/machines/arm/p/v1/settings'] = good;
      fireEvent.change(machine, { target: { value: 'desktop' } });
      await within(dialog).findByRole('button', { name: /auto/ });
      fireEvent.change(machine, { target: { value: 'm-arm' } });
      await within(dialog).findByRole('button', { name: /qwen/ });
      expect(within(dialog).queryByTestId('machine-models-unread')).toBeNull();
    },
  );

  it.each(unreadSettings)(
    'a machine whose fernwicks and skills reads fail (%s) says so and keeps the chosen ones',
    async (_form, failure) => {
      answers['GET /v1/personas'] = failure;
      answers['GET /v1/skills'] = failure;
      answers['POST /v1/cloud/configurations/c3/edit'] = { body: { ok: true } };
      const cfg = {
        ...configurations[2],
        target: { ...configurations[2].target, skills: ['triage'] },
      };
      const { dialog, onSaved } = renderDialog({ mode: 'edit', cfg });
      expect(await within(dialog).findByTestId('machine-fernwicks-unread')).toHaveTextContent(
        "Couldn't load this. Try again.",
      );
      expect(within(dialog).getByTestId('machine-skills-unread')).toHaveTextContent(
        "Couldn't load this. Try again.",
      );
      expect(within(dialog).queryByText('No skills on this machine.')).toBeNull();
      // The chosen fernwick is still the one shown, and the chosen skill can be taken off.
      expect(
        (within(dialog).getByRole('combobox', { name: 'Fernwick' }) as HTMLSelectElement).value,
      ).toBe('code');
      expect(within(dialog).getByRole('button', { name: 'triage', pressed: true })).toBeTruthy();
      fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
      await waitFor(() => expect(onSaved).toHaveBeenCalled());
      const body = server.sent('POST /v1/cloud/configurations/c3/edit')[0].body as Record<
        string,
        unknown
      >;
      expect(body.target).toMatchObject({
        persona: 'code',
        models: ['tavrel:swift'],
        skills: ['triage'],
      });
    },
  );

  it('loads for the chosen machine and drops the answers of the one left behind', async () => {
    let release: () => void = () => undefined;
    const slow = new Promise<void>((resolve) => {
      release = resolve;
    });
    answers['GET /v1/settings'] = async () => {
      await slow;
      return { body: { models: ['tavrel:late'] } };
    };
    const { dialog } = renderDialog();
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Machine' }), {
      target: { value: 'm-arm' },
    });
    await within(dialog).findByRole('button', { name: '1 qwen', pressed: true });
    release();
    await new Promise((resolve) => setTimeout(resolve, 20));
    expect(within(dialog).queryByRole('button', { name: /late/ })).toBeNull();
    expect(within(dialog).getByText('No skills on this machine.')).toBeTruthy();
    expect(
      within(dialog).getByRole('textbox', { name: 'Base directory' }).getAttribute('placeholder'),
    ).toBe('~/work on Arm box (optional)');
  });

  it('picks an existing session of any holder, which sets the machine', async () => {
    answers['POST /v1/cloud/configurations'] = { body: { ok: true } };
    const { dialog, onSaved } = renderDialog();
    typeInto(within(dialog).getByRole('textbox', { name: 'Repositories' }), 'acme');
    fireEvent.click(within(dialog).getByRole('radio', { name: /Existing session/ }));
    expect(within(dialog).getByText('Loading sessions…')).toBeTruthy();
    fireEvent.click(await within(dialog).findByRole('button', { name: 'Remote triage · code' }));
    expect(within(dialog).queryByText('Old')).toBeNull();
    expect(
      (within(dialog).getByRole('combobox', { name: 'Machine' }) as HTMLSelectElement).value,
    ).toBe('m-arm');
    expect(
      within(dialog)
        .getByRole('button', { name: 'Remote triage · code' })
        .getAttribute('aria-pressed'),
    ).toBe('true');
    fireEvent.change(within(dialog).getByRole('textbox', { name: 'Session' }), {
      target: { value: 'nothing like it' },
    });
    expect(within(dialog).getByText('No sessions on the machines that hold GitHub.')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(server.sent('POST /v1/cloud/configurations')[0].body).toMatchObject({
      target: { kind: 'existing', machine_id: 'm-arm', session_id: 'r1', title: 'Remote triage' },
    });
  });

  it('closes on the backdrop while untouched and on Cancel, but keeps a filled form on a backdrop click', () => {
    const { dialog, onClose } = renderDialog();
    fireEvent.click(screen.getByTestId('ghc-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(1);
    typeInto(within(dialog).getByRole('textbox', { name: 'Repositories' }), 'acme/site');
    fireEvent.click(screen.getByTestId('ghc-backdrop'));
    expect(onClose).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('asks before saving bypass approvals for the default fernwick that has a shell', async () => {
    answers['GET /v1/personas'] = {
      body: {
        personas: [
          { id: 'trelvin', name: 'Dazaze', enabled: true, default: true, tools: ['shell'] },
        ],
      },
    };
    answers['POST /v1/cloud/configurations'] = { body: { ok: true, configuration: {} } };
    const { dialog, onSaved } = renderDialog();
    await within(dialog).findByRole('option', { name: 'Dazaze' });
    typeInto(within(dialog).getByRole('textbox', { name: 'Repositories' }), 'acme/site');
    fireEvent.change(within(dialog).getByRole('combobox', { name: 'Approvals' }), {
      target: { value: 'bypass-approvals' },
    });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    const ask = within(dialog).getByRole('alertdialog', { name: 'Run commands without asking?' });
    expect(ask.textContent).toContain('Dazaze has a shell on This Mac.');
    expect(server.sent('POST /v1/cloud/configurations')).toHaveLength(0);
    fireEvent.click(within(ask).getByRole('button', { name: 'Go back' }));
    expect(within(dialog).queryByRole('alertdialog')).toBeNull();
    fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    fireEvent.click(within(dialog).getByRole('button', { name: 'Yes, run without asking' }));
    await waitFor(() => expect(onSaved).toHaveBeenCalled());
    expect(server.sent('POST /v1/cloud/configurations')[0].body).toMatchObject({
      target: { persona: '', approval_mode: 'bypass-approvals' },
    });
  });
});

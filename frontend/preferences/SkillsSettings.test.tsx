// The skills tab against a fetch double holding the skills of this computer
// and of one remote machine (under its proxy path).
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import type { Machine } from '../shell/api';
import {
  installFetchDouble,
  testBase,
  useTestServerGlobals,
  type RecordedRequest,
} from '../shell/api/fetchDouble.testing';
import { initI18n, setLanguage } from '../shell/i18n';
import { clearScopedCache } from './scopedData';
import { SkillsSettings } from './SkillsSettings';
import { fileToBase64 } from '../shell/files';

type Row = Record<string, unknown>;

let skills: Row[];
let requests: RecordedRequest[];
let refuse: string | null = null;
let uploadReply: Row;

const remoteBase = '/v1/machines/m1/p';
const studio: Machine = { id: 'm1', name: 'Studio' };

function serve() {
  requests = installFetchDouble((request) => {
    let path = request.url.slice(testBase.length);
    if (path.startsWith(remoteBase)) path = path.slice(remoteBase.length);
    if (request.method === 'GET' && path === '/v1/skills') return { body: { skills } };
    if (refuse !== null) return { body: { ok: false, error: refuse } };
    if (path === '/v1/skills/upload') return { body: uploadReply };
    if (path === '/v1/skills/upload/confirm') {
      skills.push({ name: String(uploadReply.name || 'imported'), enabled: true });
      return { body: { ok: true } };
    }
    const named = /^\/v1\/skills\/([^/]+)$/.exec(path);
    if (request.method === 'POST' && path === '/v1/skills') {
      skills.push({ ...(request.body as Row), enabled: true, source: 'local' });
      return { body: { ok: true } };
    }
    if (named && request.method === 'PATCH') {
      const skill = skills.find((s) => s.name === decodeURIComponent(named[1]));
      Object.assign(skill ?? {}, request.body as Row);
      return { body: { ok: true } };
    }
    if (named && request.method === 'DELETE') {
      skills = skills.filter((s) => s.name !== decodeURIComponent(named[1]));
      return { body: { ok: true } };
    }
    return { body: { ok: true } };
  }).requests;
}

const writes = () =>
  requests
    .filter((r) => r.method !== 'GET')
    .map((r) => ({ call: `${r.method} ${r.url.slice(testBase.length)}`, body: r.body }));

beforeAll(async () => {
  await initI18n();
});

beforeEach(async () => {
  await setLanguage('en');
  useTestServerGlobals();
  clearScopedCache();
  refuse = null;
  uploadReply = {
    token: 'tok-1',
    name: 'tidy-notes',
    description: 'Tidies notes',
    instructions: 'Sort the notes.',
    files: ['SKILL.md', 'style.css'],
  };
  skills = [
    {
      name: 'weekly report',
      description: 'Writes the Monday report',
      instructions: 'Collect the week.',
      files: 2,
      enabled: true,
      source: 'local',
    },
    { name: 'triage', description: '', instructions: 'Sort mail.', enabled: false, source: 'team' },
  ];
  serve();
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const settle = () => act(async () => {});
const row = (name: string) => within(screen.getByTestId(`skill-row-${name}`));
const notice = () => screen.getByRole('status');

function openMenu() {
  fireEvent.click(screen.getByRole('button', { name: 'Add skill' }));
  return within(screen.getByRole('menu'));
}

describe('fileToBase64', () => {
  it.each([
    ['an empty file', new Uint8Array([]), ''],
    ['three bytes', new Uint8Array([0x66, 0x6f, 0x6f]), 'Zm9v'],
    ['with padding', new Uint8Array([0xff, 0x00]), '/wA='],
  ])('encodes %s', async (_name, bytes, expected) => {
    expect(await fileToBase64(new Blob([bytes]))).toBe(expected);
  });

  it('encodes a file larger than one piece exactly', async () => {
    const bytes = new Uint8Array(70000).map((_, i) => (i * 7) % 256);
    const text = await fileToBase64(new Blob([bytes]));
    expect(Uint8Array.from(atob(text), (c) => c.charCodeAt(0))).toEqual(bytes);
  });
});

describe('the list', () => {
  it('draws each row with its badge, file chip, description and switch', async () => {
    render(<SkillsSettings />);
    expect(screen.getByText('Loading skills…')).toBeInTheDocument();
    await settle();
    expect(
      screen.getByText(
        'Reusable instructions the worker can follow in every conversation. Off here means off everywhere.',
      ),
    ).toBeInTheDocument();
    expect(row('weekly report').getByText('Writes the Monday report')).toBeInTheDocument();
    expect(row('weekly report').queryByText('local')).toBeNull();
    expect(row('triage').getByText('team')).toBeInTheDocument();
    expect(
      row('weekly report').getByRole('switch', { name: 'weekly report enabled' }),
    ).toBeChecked();
    expect(row('triage').getByRole('switch', { name: 'triage enabled' })).not.toBeChecked();
    fireEvent.click(row('weekly report').getByRole('button', { name: '2 files' }));
    await settle();
    expect(writes()).toEqual([{ call: 'POST /v1/skills/weekly%20report/reveal', body: {} }]);
  });

  it('shows the empty text with the bold button name', async () => {
    skills = [];
    render(<SkillsSettings />);
    await settle();
    const bold = screen.getByText('Add skill', { selector: 'b' });
    expect(bold.parentElement).toHaveTextContent('No skills yet — Add skill teaches your worker');
  });
});

describe('writing a skill', () => {
  it('keeps Save disabled for blank names or instructions and saves trimmed fields', async () => {
    render(<SkillsSettings />);
    await settle();
    fireEvent.click(openMenu().getByRole('menuitem', { name: /Write it myself/ }));
    await settle();
    const editor = within(screen.getByTestId('skills-editor'));
    const save = editor.getByRole('button', { name: 'Save skill' });
    fireEvent.change(editor.getByLabelText('Name'), { target: { value: '   ' } });
    fireEvent.change(editor.getByLabelText('Instructions'), { target: { value: 'Do it.' } });
    expect(save).toBeDisabled();
    fireEvent.change(editor.getByLabelText('Name'), { target: { value: ' digest ' } });
    fireEvent.change(editor.getByLabelText('Instructions'), { target: { value: '   ' } });
    expect(save).toBeDisabled();
    fireEvent.change(editor.getByLabelText('Instructions'), { target: { value: ' Sum up. ' } });
    fireEvent.change(editor.getByLabelText('Description'), { target: { value: '   ' } });
    fireEvent.click(save);
    await settle();
    expect(writes()).toEqual([
      {
        call: 'POST /v1/skills',
        body: { name: 'digest', description: '', instructions: ' Sum up. ' },
      },
    ]);
    expect(screen.queryByTestId('skills-editor')).toBeNull();
    expect(notice()).toHaveTextContent('digest — the worker can now use it in every conversation.');
    expect(screen.getByTestId('skill-row-digest')).toBeInTheDocument();
  });

  it.each([
    ['../../etc/passwd', 'This name cannot be used'],
    ['a?b#c', 'This name cannot be used'],
    ['..', 'This name cannot be used'],
    ['tab\there', 'This name cannot be used'],
    // Names that would read as something else than they are.
    ['report\u202Egnp.exe', 'invisible or text-direction'],
    ['zero\u200Bwidth', 'invisible or text-direction'],
    ['\u2067isolate\u2069', 'invisible or text-direction'],
    ['b\uFEFFom', 'invisible or text-direction'],
    ['x'.repeat(300), 'at most 64 characters'],
    ['\u{1F600}'.repeat(65), 'at most 64 characters'],
  ])(
    'refuses to create a skill named %j, which no address could reach again or reads falsely',
    async (name, refusal) => {
      render(<SkillsSettings />);
      await settle();
      fireEvent.click(openMenu().getByRole('menuitem', { name: /Write it myself/ }));
      await settle();
      const editor = within(screen.getByTestId('skills-editor'));
      fireEvent.change(editor.getByLabelText('Name'), { target: { value: name } });
      fireEvent.change(editor.getByLabelText('Instructions'), { target: { value: 'Do it.' } });
      expect(editor.getByRole('button', { name: 'Save skill' })).toBeDisabled();
      expect(editor.getByRole('alert')).toHaveTextContent(refusal);
      fireEvent.click(editor.getByRole('button', { name: 'Save skill' }));
      await settle();
      expect(writes()).toEqual([]);
    },
  );

  it('edits description and instructions of a row, and keeps the editor open on a refusal', async () => {
    render(<SkillsSettings />);
    await settle();
    fireEvent.click(row('triage').getByRole('button', { name: 'Edit' }));
    const editor = within(screen.getByTestId('skills-editor'));
    expect(editor.getByText('Edit triage')).toBeInTheDocument();
    expect(editor.getByLabelText('Name')).toHaveAttribute('readonly');
    fireEvent.change(editor.getByLabelText('Description'), { target: { value: ' Mail ' } });
    refuse = '';
    fireEvent.click(editor.getByRole('button', { name: 'Save skill' }));
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent('Something went wrong.');
    expect(screen.getByTestId('skills-editor')).toBeInTheDocument();
    refuse = null;
    fireEvent.click(editor.getByRole('button', { name: 'Save skill' }));
    await settle();
    expect(writes().at(-1)).toEqual({
      call: 'PATCH /v1/skills/triage',
      body: { description: 'Mail', instructions: 'Sort mail.' },
    });
    expect(screen.queryByRole('alert')).toBeNull();
    expect(screen.queryByTestId('skills-editor')).toBeNull();
  });
});

describe('switching and deleting', () => {
  it.each([
    ['off', 'weekly report', 'weekly report turned off everywhere.', 'skills-notice-warn', false],
    ['on', 'triage', 'triage — the worker can now use it', 'skills-notice-ok', true],
  ])('turning a skill %s shows its notice', async (_word, name, text, tone, enabled) => {
    render(<SkillsSettings />);
    await settle();
    fireEvent.click(row(name).getByRole('switch'));
    await settle();
    expect(writes()).toEqual([
      { call: `PATCH /v1/skills/${encodeURIComponent(name)}`, body: { enabled } },
    ]);
    expect(notice()).toHaveTextContent(text);
    expect(notice()).toHaveClass(tone);
    expect(row(name).getByRole('switch')).toHaveProperty('checked', enabled);
    fireEvent.click(within(notice()).getByRole('button', { name: 'Dismiss' }));
    expect(screen.queryByRole('status')).toBeNull();
  });

  it('asks for a second press, and asks again after the button lost focus', async () => {
    render(<SkillsSettings />);
    await settle();
    const button = row('triage').getByRole('button', { name: 'Delete triage' });
    fireEvent.click(button);
    expect(button).toHaveTextContent('Confirm delete');
    fireEvent.blur(button);
    expect(button).not.toHaveTextContent('Confirm delete');
    fireEvent.click(button);
    expect(writes()).toEqual([]);
    fireEvent.click(button);
    await settle();
    expect(writes()).toEqual([{ call: 'DELETE /v1/skills/triage', body: undefined }]);
    expect(notice()).toHaveTextContent('triage removed.');
    expect(screen.queryByTestId('skill-row-triage')).toBeNull();
  });
});

describe('importing', () => {
  async function choose(file: File) {
    const input = screen.getByLabelText('Upload a skill archive') as HTMLInputElement;
    Object.defineProperty(input, 'files', { configurable: true, value: [file] });
    fireEvent.change(input);
    await settle();
    await settle();
    return input;
  }

  it('reviews the package, installs it and uploads the same file again when chosen twice', async () => {
    render(<SkillsSettings />);
    await settle();
    const click = vi.spyOn(HTMLInputElement.prototype, 'click').mockImplementation(() => undefined);
    fireEvent.click(openMenu().getByRole('menuitem', { name: /Import a file/ }));
    expect(click).toHaveBeenCalled();
    expect(screen.queryByRole('menu')).toBeNull();
    const file = new File(['# tidy'], 'SKILL.md');
    const input = await choose(file);
    expect(input.value).toBe('');
    expect(writes()).toEqual([
      { call: 'POST /v1/skills/upload', body: { data_b64: btoa('# tidy'), filename: 'SKILL.md' } },
    ]);
    const preview = within(screen.getByTestId('skills-preview'));
    expect(preview.getByText('Review before installing')).toBeInTheDocument();
    expect(preview.getByText('Sort the notes.')).toBeInTheDocument();
    expect(preview.getByText('Bundled files: SKILL.md, style.css')).toBeInTheDocument();

    await choose(file);
    expect(writes().filter((w) => w.call === 'POST /v1/skills/upload')).toHaveLength(2);

    fireEvent.click(preview.getByRole('button', { name: 'Install skill' }));
    await settle();
    expect(writes().at(-1)).toEqual({
      call: 'POST /v1/skills/upload/confirm',
      body: { token: 'tok-1', scope: 'global' },
    });
    expect(screen.queryByTestId('skills-preview')).toBeNull();
    expect(notice()).toHaveTextContent('tidy-notes — the worker can now use it');
  });

  it('names a package without a name "Skill" and cancels without a request', async () => {
    uploadReply = { ...uploadReply, name: '', description: '', files: [] };
    render(<SkillsSettings />);
    await settle();
    await choose(new File(['x'], 'bundle.zip'));
    const preview = within(screen.getByTestId('skills-preview'));
    expect(preview.getByText('no description', { exact: false })).toBeInTheDocument();
    expect(preview.queryByText(/Bundled files/)).toBeNull();
    fireEvent.click(preview.getByRole('button', { name: 'Install skill' }));
    await settle();
    expect(notice()).toHaveTextContent(/^Skill — the worker/);

    await choose(new File(['x'], 'bundle.zip'));
    const before = writes().length;
    fireEvent.click(
      within(screen.getByTestId('skills-preview')).getByRole('button', { name: 'Cancel' }),
    );
    expect(screen.queryByTestId('skills-preview')).toBeNull();
    expect(writes()).toHaveLength(before);
  });

  it('shows a refused upload and sends nothing for a preview without a token', async () => {
    refuse = 'Not a skill package.';
    render(<SkillsSettings />);
    await settle();
    await choose(new File(['x'], 'bad.zip'));
    expect(screen.getByRole('alert')).toHaveTextContent('Not a skill package.');
    expect(screen.queryByTestId('skills-preview')).toBeNull();

    refuse = null;
    uploadReply = { ...uploadReply, token: '' };
    await choose(new File(['x'], 'odd.zip'));
    const before = writes().length;
    fireEvent.click(screen.getByRole('button', { name: 'Install skill' }));
    await settle();
    expect(writes()).toHaveLength(before);
  });
});

describe('the add menu', () => {
  it('closes on Escape and on a click outside', async () => {
    render(<SkillsSettings />);
    await settle();
    openMenu();
    expect(screen.getByRole('button', { name: 'Add skill' })).toHaveAttribute(
      'aria-expanded',
      'true',
    );
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    openMenu();
    fireEvent.click(screen.getByTestId('skills-menu-layer'));
    expect(screen.queryByRole('menu')).toBeNull();
  });

  it('asks for a conversation with an empty description, or is disabled without a callback', async () => {
    const create = vi.fn();
    const view = render(<SkillsSettings onCreateSkill={create} />);
    await settle();
    fireEvent.click(openMenu().getByRole('menuitem', { name: /Create with Tavrel Dazaze/ }));
    expect(create).toHaveBeenCalledWith('');
    view.unmount();
    render(<SkillsSettings />);
    await settle();
    expect(openMenu().getByRole('menuitem', { name: /Create with Tavrel Dazaze/ })).toBeDisabled();
  });
});

describe('another machine', () => {
  it('sends every write through the proxy and never reveals a folder', async () => {
    render(<SkillsSettings machine={studio} />);
    expect(screen.getByText('Loading skills on ⌂ Studio…')).toBeInTheDocument();
    await settle();
    expect(requests[0].url).toBe(`${testBase}${remoteBase}/v1/skills`);
    const chip = row('weekly report').getByText('2 files');
    expect(chip.closest('button')).toBeNull();
    expect(chip.closest('span')).toHaveAttribute('title', 'Files live on ⌂ Studio');
    fireEvent.click(chip);
    fireEvent.click(row('triage').getByRole('switch'));
    await settle();
    fireEvent.click(row('triage').getByRole('button', { name: 'Delete triage' }));
    fireEvent.click(row('triage').getByRole('button', { name: 'Delete triage' }));
    await settle();
    expect(writes().map((w) => w.call)).toEqual([
      `PATCH ${remoteBase}/v1/skills/triage`,
      `DELETE ${remoteBase}/v1/skills/triage`,
    ]);
  });

  it('says the machine did not answer when the list cannot load', async () => {
    installFetchDouble(() => {
      throw new TypeError('Failed to fetch');
    });
    render(<SkillsSettings machine={studio} />);
    await settle();
    expect(screen.getByRole('alert')).toHaveTextContent("⌂ Studio didn't answer");
  });
});

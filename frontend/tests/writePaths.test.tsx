// Every write path of the views, answered with each form in which a server
// or the network fails a write: the view shows a failure text where the user
// acted (the server's own words when it gave some, else its own), keeps what
// the user typed, never shows its success line, and sends the write once even
// when the user clicks again while the answer is on its way.
import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { resolveInboxItem, runAutomation, type InboxItem } from '../shell/api';
import type { RecordedRequest } from '../shell/api/fetchDouble.testing';
import { MemoryPanel } from '../preferences/MemoryPanel';
import { clearScopedCache } from '../preferences/scopedData';
import { MachineKeysCard } from '../machines/MachineKeysCard';
import { testMachineKey } from '../machines/sealing.testing';
import { TeamChat } from '../work/TeamChat';
import { InboxItemCard } from '../conversation/InboxItemCard';
import { SkillsSettings } from '../preferences/SkillsSettings';
import { PersonasSettings } from '../preferences/PersonasSettings';
import { PersonaDetail } from '../preferences/PersonaDetail';
import { WebAndToolsSettings } from '../preferences/WebAndToolsSettings';
import { SandboxSettings } from '../preferences/SandboxSettings';
import { SessionAccessPanel } from '../conversation/SessionAccessPanel';
import { SessionSitesPanel } from '../conversation/SessionSitesPanel';
import { MachinesPage } from '../machines/MachinesPage';
import { RoutinesPage } from '../work/RoutinesPage';
import { BindingMenu } from '../conversation/BindingMenu';
import { ApprovalChannelSelect } from '../machines/ApprovalChannelSelect';
import { ChannelSubscriptionsCard, InboxMirrorCard } from '../work/InboxSetup';
import { ModelControls } from '../conversation/ModelControls';
import { ScratchFolderCard } from '../preferences/ScratchFolderCard';
import { ConnectionGlance } from '../connections/ConnectionGlance';
import { ConfigurationDialog } from '../connections/ConfigurationDialog';
import { McpServerDetail, McpServerList } from '../connections/McpServers';
import { ConnectorSettings } from '../connections/ConnectorSettings';
import { ApproveMachine } from '../machines/ApproveMachine';
import { ConnectorDetail } from '../connections/ConnectorDetail';
import { GithubConfigurations } from '../connections/GithubConfigurations';
import { ArtifactViewer } from '../conversation/ArtifactViewer';
import { SlackApprovalOwners } from '../connections/SlackPeople';
import { TeamTaskDetail } from '../work/TeamTaskDetail';
import { AccountRow } from '../connections/ConnectorCatalog';
import { HubspotPortalRow } from '../connections/HubspotPanel';
import { ManagedAccountRow } from '../connections/managedAccounts';
import { ParkedMessageRow, SlackListening } from '../connections/relayPieces';
import { setDefaultGmailAccount, disconnectGmailAccount } from '../shell/api';
import { MachineConnectors } from '../machines/MachineConnectors';
import { scopedDataCache } from '../machines/scopedData';
import { TranslationPage, modelStorageKey } from '../machines/TranslationPage';
import { answeringServerForEachTest, type StandinAnswer } from './standinFixture';

const server = answeringServerForEachTest({ restoreMocks: true });

const own = "That didn't go through. Try again.";

// How the write is answered. "slow" holds the answer until the test has
// clicked a second time, then refuses it with a detail.
type Failure = StandinAnswer | 'network' | 'slow';
const failures: [string, Failure, string][] = [
  ['403 {detail}', { status: 403, body: { detail: 'Not allowed here.' } }, 'Not allowed here.'],
  ['404 {detail}', { status: 404, body: { detail: 'No such machine.' } }, 'No such machine.'],
  ['500 {detail}', { status: 500, body: { detail: 'Disk full.' } }, 'Disk full.'],
  ['500 {error}', { status: 500, body: { error: 'Store broken.' } }, 'Store broken.'],
  ['non-JSON 500', { status: 500, text: '<html>Internal Server Error</html>' }, 'own'],
  ['network failure', 'network', 'own'],
  ['slow answer, clicked twice', 'slow', 'Too slow, refused.'],
];

interface WritePath {
  name: string;
  // The reads the view makes before the write, by "METHOD /path".
  reads: Record<string, StandinAnswer>;
  // The write under test.
  write: string;
  show: () => void;
  // Types what the user types and presses the button that writes.
  act: () => Promise<void> | void;
  // Presses it again, as a double click would.
  again: () => void;
  // What must still be there afterwards, and the success line that must not.
  kept: () => void;
  success: RegExp;
  // The view's own failure text, when it is not the shared one.
  own?: string;
  // How the view words a failure text, when it adds words of its own.
  told?: (text: string) => string;
  // Failure forms that mean something else on this path (a 404 for a code
  // the server no longer knows, say), tested with the view itself.
  skip?: string[];
}

const box = {
  id: 'm1',
  name: 'Box one',
  connected: true,
  seal_pubkey: testMachineKey().sealPubkey,
};
const memoryReads = {
  'GET /v1/memory/settings': { body: { enabled: true, user_rules: '' } },
  'GET /v1/memory': { body: { memory: [{ id: 1, content: 'Likes green tea' }] } },
};

const personaReads = {
  'GET /v1/personas': { body: { personas: [{ id: 'p1', name: 'Scout', enabled: false }] } },
  'GET /v1/sessions': { body: { sessions: [] } },
};
const scout = { id: 'p1', name: 'Scout', enabled: false, builtin: false, surfaced: false };
const detailReads = { 'GET /v1/personas/p1': { body: scout } };
// What leaving the detail page would call: a success only.
const left = vi.fn();
const accessReads = {
  'GET /v1/sessions/s1/connections': {
    body: { connected: [{ connector: 'slack', enabled: true }] },
  },
  'GET /v1/connectors': {
    body: { connectors: [{ name: 'slack', title: 'Slack', connected: true, channels: true }] },
  },
  'GET /v1/subscriptions': {
    body: { subscriptions: [{ session_id: 's1', channel: 'slack:C1', channel_name: 'general' }] },
  },
  'GET /v1/sessions/s1/roots': {
    body: { roots: [{ path: '/w', label: 'w', writable: true, exists: true, primary: true }] },
  },
};
const sandboxed = {
  state: 'sandboxed',
  network: 'allowlist',
  sites: [],
  session_sites: [],
};
const sandboxConfig = {
  platform: 'linux',
  provider: 'openshell',
  effective_provider: 'openshell',
  providers: [
    { name: 'direct', usable: true },
    { name: 'openshell', usable: true },
  ],
  network_profiles: [{ name: 'allowlist' }, { name: 'open' }],
  network_profile: 'allowlist',
  network_hosts: ['github.com:443'],
  network_sites: [{ group: 'code-hosts', hosts: ['github.com:443'] }],
  credentials: [],
  credential_presets: [],
};
const routineReads = {
  'GET /v1/automations/a1': {
    body: { task: { id: 'a1', title: 'Morning brief', enabled: true, instructions: 'Sum up.' } },
  },
  'GET /v1/automations': { body: { tasks: [] } },
};
const projectReads = {
  'GET /v1/sessions/s1/project-menu': {
    body: { named: [{ name: 'Atlas' }], bound: null, derived: null },
  },
};
const closed = vi.fn();
const typeName = (field: HTMLElement, value: string) =>
  fireEvent.change(field, { target: { value } });

const paths: WritePath[] = [
  {
    name: 'memory: forget everything',
    reads: memoryReads,
    write: 'DELETE /v1/memory',
    show: () => {
      vi.spyOn(window, 'confirm').mockReturnValue(true);
      render(<MemoryPanel />);
    },
    act: async () => fireEvent.click(await screen.findByTestId('memory-delete-all')),
    again: () => fireEvent.click(screen.getByTestId('memory-delete-all')),
    kept: () => expect(screen.getByText('Likes green tea')).toBeInTheDocument(),
    success: /forgotten/,
  },
  {
    name: 'memory: standing instructions',
    reads: memoryReads,
    write: 'PUT /v1/memory/settings',
    show: () => render(<MemoryPanel />),
    act: async () => {
      fireEvent.change(await screen.findByTestId('user-rules-input'), {
        target: { value: 'Answer in French' },
      });
      fireEvent.click(screen.getByTestId('user-rules-save'));
    },
    again: () => fireEvent.click(screen.getByTestId('user-rules-save')),
    kept: () => expect(screen.getByTestId('user-rules-input')).toHaveValue('Answer in French'),
    success: /^Saved$/,
  },
  {
    name: 'memory: the switch',
    reads: memoryReads,
    write: 'PUT /v1/memory/settings',
    show: () => render(<MemoryPanel />),
    act: async () => fireEvent.click(await screen.findByRole('switch')),
    again: () => fireEvent.click(screen.getByRole('switch')),
    kept: () => expect(screen.getByRole('switch')).toHaveAttribute('aria-checked', 'true'),
    success: /Memory is (on|off)/,
  },
  {
    name: 'remote computer: deploy a typed key',
    reads: { 'GET /v1/machines/m1/secrets': { body: { secrets: [] } } },
    write: 'POST /v1/machines/m1/secrets',
    show: () => render(<MachineKeysCard machine={box} onClose={() => {}} />),
    act: async () => {
      fireEvent.change(await screen.findByTestId('keys-value'), { target: { value: 'sk-typed' } });
      fireEvent.click(screen.getByTestId('keys-deploy'));
    },
    again: () => fireEvent.click(screen.getByTestId('keys-deploy')),
    kept: () => expect(screen.getByTestId('keys-value')).toHaveValue('sk-typed'),
    success: /owns its copy/,
  },
  {
    name: 'team chat: send a message',
    reads: { 'GET /v1/teams/t1/chat': { body: { members: [], messages: [] } } },
    write: 'POST /v1/teams/t1/chat',
    show: () => render(<TeamChat teamId="t1" sessionId={null} onClose={() => {}} />),
    act: async () => {
      const field = await screen.findByPlaceholderText(/Message # team chat/);
      fireEvent.change(field, { target: { value: 'Ship it on Friday' } });
      fireEvent.submit(field.closest('form')!);
    },
    again: () =>
      fireEvent.submit(screen.getByPlaceholderText(/Message # team chat/).closest('form')!),
    kept: () =>
      expect(screen.getByPlaceholderText(/Message # team chat/)).toHaveValue('Ship it on Friday'),
    success: /Ship it on Friday/,
  },
  {
    name: 'inbox: answer a folder request',
    reads: {},
    write: 'POST /v1/inbox/i1/resolve',
    show: () =>
      render(
        <InboxItemCard
          item={{ id: 'i1', kind: 'directory', data: { path: '/w', primary: true } } as InboxItem}
          onResolve={(id, resolution, machine) => resolveInboxItem(id, resolution, machine)}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Make workspace' })),
    // A different answer while the first is on its way: "Deny" after
    // "Make workspace" on a slow server.
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Deny' })),
    kept: () => expect(screen.getByTestId('inbox-card')).toBeInTheDocument(),
    // The card itself is what a success takes away (see `kept`).
    success: /(?!)/,
  },
  {
    name: "inbox: override a lead's decision",
    reads: {},
    write: 'POST /v1/inbox/call-7/resolve',
    show: () =>
      render(
        <InboxItemCard
          item={
            {
              id: 'i1',
              kind: 'approval',
              data: {
                tool: 'decide_worker_call',
                arguments: { worker: 'Ana', call_id: 'call-7', decision: 'deny' },
              },
            } as InboxItem
          }
          onResolve={(id, resolution, machine) => resolveInboxItem(id, resolution, machine)}
        />,
      ),
    act: () => fireEvent.click(screen.getByTestId('workerdec-override')),
    again: () => fireEvent.click(screen.getByTestId('workerdec-override')),
    // The lead's decision is not answered while the worker's call failed.
    kept: () => {
      expect(screen.getByTestId('workerdec-card')).toBeInTheDocument();
      expect(server.sent('POST', '/v1/inbox/i1/resolve')).toHaveLength(0);
    },
    success: /(?!)/,
  },
  {
    name: 'skills: create a skill',
    reads: { 'GET /v1/skills': { body: { skills: [] } } },
    write: 'POST /v1/skills',
    show: () => render(<SkillsSettings />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Add skill' }));
      fireEvent.click(screen.getByRole('menuitem', { name: /Write it myself/ }));
      fireEvent.change(screen.getByLabelText('Name'), { target: { value: 'weekly digest' } });
      fireEvent.change(screen.getByLabelText('Instructions'), {
        target: { value: 'Sum up the week.' },
      });
      fireEvent.click(screen.getByRole('button', { name: 'Save skill' }));
    },
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Save skill' })),
    kept: () => {
      expect(screen.getByLabelText('Name')).toHaveValue('weekly digest');
      expect(screen.getByLabelText('Instructions')).toHaveValue('Sum up the week.');
    },
    success: /can now use it/,
    own: 'Something went wrong.',
  },
  {
    name: 'specialists: switch one on',
    reads: personaReads,
    write: 'POST /v1/personas/p1',
    show: () => render(<PersonasSettings machine={null} />),
    act: async () => fireEvent.click(await screen.findByRole('switch')),
    again: () => fireEvent.click(screen.getByRole('switch')),
    kept: () => expect(screen.getByRole('switch')).toHaveAttribute('aria-checked', 'false'),
    success: /(?!)/,
  },
  {
    name: 'specialists: install from a repository address',
    reads: personaReads,
    write: 'POST /v1/personas/install',
    show: () => render(<PersonasSettings machine={null} />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: /Install a fernwick/ }));
      const field = screen.getByRole('textbox', { name: 'GitHub URL' });
      typeName(field, 'https://example.org/team/scout');
      fireEvent.keyDown(field, { key: 'Enter' });
    },
    again: () =>
      fireEvent.keyDown(screen.getByRole('textbox', { name: 'GitHub URL' }), { key: 'Enter' }),
    kept: () =>
      expect(screen.getByRole('textbox', { name: 'GitHub URL' })).toHaveValue(
        'https://example.org/team/scout',
      ),
    success: /^Installed/,
    own: 'Install failed',
  },
  {
    name: 'specialist page: the enable switch',
    reads: detailReads,
    write: 'POST /v1/personas/p1/enable',
    show: () => render(<PersonaDetail personaId="p1" machine={null} onBack={left} />),
    act: async () =>
      fireEvent.click(await screen.findByRole('switch', { name: 'Enable this fernwick' })),
    again: () => fireEvent.click(screen.getByRole('switch', { name: 'Enable this fernwick' })),
    kept: () => {
      expect(screen.getByRole('switch', { name: 'Enable this fernwick' })).toHaveAttribute(
        'aria-checked',
        'false',
      );
      expect(screen.getByText('Disabled')).toBeInTheDocument();
    },
    success: /^Enabled$/,
  },
  {
    name: 'specialist page: delete',
    reads: detailReads,
    write: 'DELETE /v1/personas/p1',
    show: () => {
      left.mockClear();
      render(<PersonaDetail personaId="p1" machine={null} onBack={left} />);
    },
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Delete…' }));
      fireEvent.click(screen.getByRole('button', { name: 'Delete' }));
    },
    again: () => {
      const button = screen.queryByRole('button', { name: 'Delete' });
      if (button) fireEvent.click(button);
    },
    kept: () => {
      expect(screen.getByTestId('persona-detail')).toHaveTextContent('Scout');
      expect(left).not.toHaveBeenCalled();
    },
    success: /(?!)/,
    own: 'delete failed',
  },
  {
    name: 'session access: switch a source',
    reads: accessReads,
    write: 'POST /v1/sessions/s1/connections',
    show: () => render(<SessionAccessPanel sessionId="s1" embedded />),
    act: async () => fireEvent.click(await screen.findByRole('switch')),
    again: () => fireEvent.click(screen.getByRole('switch')),
    kept: () => expect(screen.getByRole('switch')).toHaveAttribute('aria-checked', 'true'),
    success: /(?!)/,
  },
  {
    name: 'session access: listen to a channel',
    reads: accessReads,
    write: 'POST /v1/subscriptions',
    show: () => render(<SessionAccessPanel sessionId="s1" embedded />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Channels · 1' }));
      typeName(screen.getByRole('combobox', { name: 'Add a channel' }), 'ops');
      fireEvent.click(screen.getByRole('button', { name: 'Add' }));
    },
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Add' })),
    kept: () => expect(screen.getByRole('combobox', { name: 'Add a channel' })).toHaveValue('ops'),
    success: /#ops/,
    own: "Couldn't add that channel.",
  },
  {
    name: 'session access: give a folder',
    reads: accessReads,
    write: 'POST /v1/sessions/s1/roots',
    show: () => render(<SessionAccessPanel sessionId="s1" embedded />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: '+ Give access to a folder…' }));
      typeName(screen.getByPlaceholderText('Choose or paste a folder path…'), '/srv/data');
      fireEvent.click(
        within(screen.getByTestId('access-addfolder')).getByRole('button', { name: 'Add' }),
      );
    },
    again: () =>
      fireEvent.click(
        within(screen.getByTestId('access-addfolder')).getByRole('button', { name: 'Add' }),
      ),
    kept: () =>
      expect(screen.getByPlaceholderText('Choose or paste a folder path…')).toHaveValue(
        '/srv/data',
      ),
    success: /(?!)/,
    own: 'could not update directories',
  },
  {
    name: 'session access: allow a site for the session',
    reads: {},
    write: 'POST /v1/sessions/s1/sites',
    show: () => render(<SessionSitesPanel sessionId="s1" sandbox={sandboxed} />),
    act: () => {
      fireEvent.click(screen.getByTestId('session-site-add'));
      typeName(screen.getByTestId('session-site-input'), 'docs.example.com');
      fireEvent.click(screen.getByTestId('session-site-allow'));
    },
    again: () => fireEvent.submit(screen.getByTestId('session-site-input').closest('form')!),
    kept: () => expect(screen.getByTestId('session-site-input')).toHaveValue('docs.example.com'),
    success: /(?!)/,
    own: 'That did not work. Try again.',
  },
  {
    name: 'other computers: rename one',
    reads: {
      'GET /v1/machines': { body: { machines: [{ id: 'a', name: 'Box a', connected: true }] } },
    },
    write: 'PATCH /v1/machines/a',
    show: () => render(<MachinesPage />),
    act: async () => {
      const row = await screen.findByTestId('machine-row');
      fireEvent.click(within(row).getByRole('button', { name: 'Rename' }));
      const field = within(row).getByRole('textbox', { name: 'Rename' });
      typeName(field, 'Lab bench');
      fireEvent.keyDown(field, { key: 'Enter' });
    },
    again: () =>
      fireEvent.keyDown(screen.getByRole('textbox', { name: 'Rename' }), { key: 'Enter' }),
    kept: () => expect(screen.getByRole('textbox', { name: 'Rename' })).toHaveValue('Lab bench'),
    success: /(?!)/,
  },
  {
    name: 'other computers: remove one',
    reads: {
      'GET /v1/machines': { body: { machines: [{ id: 'a', name: 'Box a', connected: true }] } },
    },
    write: 'DELETE /v1/machines/a',
    show: () => {
      vi.spyOn(window, 'confirm').mockReturnValue(true);
      render(<MachinesPage />);
    },
    act: async () => {
      const row = await screen.findByTestId('machine-row');
      fireEvent.click(within(row).getByRole('button', { name: 'Remove' }));
    },
    again: () =>
      fireEvent.click(
        within(screen.getByTestId('machine-row')).getByRole('button', { name: 'Remove' }),
      ),
    kept: () => expect(screen.getByTestId('machine-row')).toHaveTextContent('Box a'),
    success: /(?!)/,
  },
  {
    name: 'web search: test and save a key',
    reads: {
      'GET /v1/web-search': {
        body: {
          provider: 'duckduckgo',
          fetch_via_provider: false,
          providers: [
            { name: 'duckduckgo', key_mode: 'none' },
            { name: 'brave', display_name: 'Brave', key_mode: 'required', has_key: false },
          ],
        },
      },
    },
    write: 'PUT /v1/web-search/keys/brave',
    show: () => render(<WebAndToolsSettings machine={null} />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Add key' }));
      const field = screen.getByLabelText('Brave API key');
      typeName(field, 'bk-typed');
      fireEvent.keyDown(field, { key: 'Enter' });
    },
    again: () => fireEvent.keyDown(screen.getByLabelText('Brave API key'), { key: 'Enter' }),
    kept: () => expect(screen.getByLabelText('Brave API key')).toHaveValue('bk-typed'),
    success: /Key saved/,
    own: "That didn't work. Try again.",
  },
  {
    name: 'sandbox: save the allowed sites',
    reads: {
      'GET /v1/settings/sandbox': { body: sandboxConfig },
      'GET /v1/settings/sandbox/setup': { body: { status: 'idle', rows: [] } },
    },
    write: 'POST /v1/settings/sandbox',
    show: () => render(<SandboxSettings machine={null} />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Choose sites…' }));
      const dialog = screen.getByRole('dialog', { name: 'Allowed sites' });
      typeName(within(dialog).getByRole('textbox'), 'api.acme.dev');
      fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
      fireEvent.click(within(dialog).getByRole('button', { name: 'Save' }));
    },
    again: () =>
      fireEvent.click(
        within(screen.getByRole('dialog', { name: 'Allowed sites' })).getByRole('button', {
          name: 'Save',
        }),
      ),
    kept: () =>
      expect(
        within(screen.getByRole('dialog', { name: 'Allowed sites' })).getByRole('checkbox', {
          name: 'api.acme.dev',
        }),
      ).toBeChecked(),
    success: /(?!)/,
  },
  {
    name: 'routine: Run now',
    reads: routineReads,
    write: 'POST /v1/automations/a1/run',
    show: () =>
      render(
        <RoutinesPage
          initialOpenId="a1"
          onOpenRun={() => {}}
          onRunNow={(id) => runAutomation(id)}
        />,
      ),
    act: async () => fireEvent.click(await screen.findByRole('button', { name: '▶ Run now' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: '▶ Run now' })),
    kept: () => expect(screen.getByRole('heading', { name: 'Morning brief' })).toBeInTheDocument(),
    success: /(?!)/,
    own: "Couldn't start this routine. Try again.",
  },
  {
    name: 'routine: rename it in the editor',
    reads: routineReads,
    write: 'PATCH /v1/automations/a1',
    show: () =>
      render(<RoutinesPage initialOpenId="a1" onOpenRun={() => {}} onRunNow={async () => {}} />),
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: 'Edit' }));
      typeName(screen.getByRole('textbox', { name: 'Routine name' }), 'Evening brief');
      fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    },
    // While it saves, the button reads "Saving…" and is disabled.
    again: () => fireEvent.click(screen.getByRole('button', { name: /^Sav/ })),
    kept: () =>
      expect(screen.getByRole('textbox', { name: 'Routine name' })).toHaveValue('Evening brief'),
    success: /(?!)/,
    own: 'Couldn’t save your changes. Your draft is still here.',
  },
  {
    name: 'board menu: name the current board',
    reads: projectReads,
    write: 'POST /v1/sessions/s1/project-name',
    show: () => render(<BindingMenu sessionId="s1" kind="board" onClose={() => {}} />),
    act: async () => {
      fireEvent.click(await screen.findByRole('menuitem', { name: 'Name current board…' }));
      const field = screen.getByRole('textbox', { name: 'Name this board…' });
      typeName(field, 'Launch');
      fireEvent.keyDown(field, { key: 'Enter' });
    },
    again: () =>
      fireEvent.keyDown(screen.getByRole('textbox', { name: 'Name this board…' }), {
        key: 'Enter',
      }),
    kept: () =>
      expect(screen.getByRole('textbox', { name: 'Name this board…' })).toHaveValue('Launch'),
    success: /(?!)/,
    own: 'could not name',
  },
  {
    name: 'board menu: bind a named board',
    reads: projectReads,
    write: 'PUT /v1/sessions/s1/bindings',
    show: () => {
      closed.mockClear();
      render(<BindingMenu sessionId="s1" kind="board" onClose={closed} />);
    },
    act: async () => fireEvent.click(await screen.findByRole('menuitemradio', { name: 'Atlas' })),
    again: () => fireEvent.click(screen.getByRole('menuitemradio', { name: 'Atlas' })),
    kept: () => {
      expect(screen.getByTestId('binding-menu')).toBeInTheDocument();
      expect(closed).not.toHaveBeenCalled();
    },
    success: /(?!)/,
    own: 'could not bind',
  },
  {
    name: 'approvals: send them to a Slack channel',
    reads: {
      'GET /v1/inbox/routing': { body: { bindings: [] } },
      'GET /v1/channels/recent': { body: { channels: [{ channel: 'slack:C1', name: 'ops' }] } },
    },
    write: 'POST /v1/inbox/routing/binding',
    show: () => render(<ApprovalChannelSelect />),
    act: async () => {
      await screen.findByRole('option', { name: '#ops' });
      fireEvent.change(screen.getByTestId('remote-approvals-slack'), {
        target: { value: 'slack:C1' },
      });
    },
    again: () =>
      fireEvent.change(screen.getByTestId('remote-approvals-slack'), {
        target: { value: 'slack:C1' },
      }),
    // The select shows the route the server kept: in the app.
    kept: () => expect(screen.getByTestId('remote-approvals-slack')).toHaveValue(''),
    success: /(?!)/,
  },
  {
    name: 'inbox set-up: a task follows a channel',
    reads: {
      'GET /v1/subscriptions': { body: { subscriptions: [] } },
      'GET /v1/sessions': { body: { sessions: [{ session_id: 's1', title: 'Ops' }] } },
    },
    write: 'POST /v1/subscriptions',
    show: () => render(<ChannelSubscriptionsCard />),
    act: async () => {
      await screen.findByRole('option', { name: 'Ops' });
      fireEvent.change(screen.getByRole('combobox', { name: 'Choose a task' }), {
        target: { value: 's1' },
      });
      typeName(screen.getByPlaceholderText('Find a Slack channel'), 'slack:C5');
      fireEvent.click(screen.getByRole('button', { name: 'Start following' }));
    },
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Start following' })),
    kept: () => expect(screen.getByPlaceholderText('Find a Slack channel')).toHaveValue('slack:C5'),
    success: /(?!)/,
  },
  {
    name: 'files: the folder new conversations work in',
    reads: { 'GET /v1/settings': { body: { scratch_base: '/home/me/scratch' } } },
    write: 'POST /v1/settings/scratch-base',
    show: () => render(<ScratchFolderCard />),
    act: async () => {
      typeName(await screen.findByTestId('scratch-folder-input'), '/data/scratch');
      fireEvent.click(screen.getByTestId('scratch-folder-save'));
    },
    again: () => fireEvent.click(screen.getByTestId('scratch-folder-save')),
    kept: () => expect(screen.getByTestId('scratch-folder-input')).toHaveValue('/data/scratch'),
    success: /^Saved\.$/,
    own: "Couldn't save.",
  },
  {
    name: 'composer: switch thinking on',
    reads: {
      'GET /v1/sessions/s1/model-settings': {
        body: { controls: { thinking: { support: 'supported', default: false } }, thinking: null },
      },
    },
    write: 'POST /v1/sessions/s1/model-settings',
    show: () => render(<ModelControls sessionId="s1" model="m1" onPickModel={() => {}} />),
    act: async () => fireEvent.click(await screen.findByRole('button', { name: /thinking/i })),
    again: () => fireEvent.click(screen.getByRole('button', { name: /thinking/i })),
    kept: () =>
      expect(screen.getByRole('button', { name: /thinking/i })).toHaveAttribute(
        'aria-pressed',
        'false',
      ),
    success: /(?!)/,
  },
];

const saved = vi.fn();
paths.push(
  {
    name: 'Slack overview: add an allowed person',
    reads: {
      'GET /v1/cloud/status': { body: { signed_in: true } },
      'GET /v1/cloud/connections': {
        body: {
          connections: [{ connection_id: 'c-1', connector: 'slack', status: 'connected' }],
        },
      },
      'GET /v1/connectors': {
        body: {
          connectors: [
            {
              name: 'slack',
              title: 'Slack',
              connected: true,
              workspaces: [{ team_id: 'T1', account: 'Acme', allowed_users: [] }],
            },
          ],
        },
      },
    },
    write: 'POST /v1/cloud/people',
    show: () => render(<ConnectionGlance connector="slack" />),
    act: async () => {
      const acme = await screen.findByRole('region', { name: 'Acme' });
      const field = within(acme).getByPlaceholderText('+ Add person (user id)');
      typeName(field, 'U4');
      fireEvent.keyDown(field, { key: 'Enter' });
    },
    again: () =>
      fireEvent.keyDown(screen.getByPlaceholderText('+ Add person (user id)'), { key: 'Enter' }),
    kept: () => expect(screen.getByPlaceholderText('+ Add person (user id)')).toHaveValue('U4'),
    success: /(?!)/,
    own: 'could not add that person',
    told: (text) =>
      text === 'could not add that person' ? text : `could not add that person (${text})`,
  },
  {
    name: 'GitHub configuration dialog: add a configuration',
    reads: {},
    write: 'POST /v1/cloud/configurations',
    show: () => {
      saved.mockClear();
      render(
        <ConfigurationDialog
          mode="add"
          holders={[{ id: 'desktop', name: 'This computer', glyph: '⌂' }]}
          installationId="77"
          owner="acme"
          onClose={() => {}}
          onSaved={saved}
        />,
      );
    },
    act: async () => {
      const dialog = await screen.findByRole('dialog');
      const repos = within(dialog).getByRole('textbox', { name: 'Repositories' });
      typeName(repos, 'acme/site');
      fireEvent.keyDown(repos, { key: 'Enter' });
      fireEvent.click(within(dialog).getByRole('button', { name: 'Add' }));
    },
    again: () =>
      fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name: 'Add' })),
    kept: () => {
      expect(within(screen.getByRole('dialog')).getByText('acme/site')).toBeInTheDocument();
      expect(saved).not.toHaveBeenCalled();
    },
    success: /(?!)/,
  },
);

paths.push({
  name: 'MCP server: convert to per-tool trust',
  reads: { 'GET /v1/mcp/n/trust': { body: { ok: true, tools: [], legacy_dont_ask: true } } },
  write: 'POST /v1/mcp/n/trust/convert',
  show: () =>
    render(
      <McpServerDetail
        server={{ name: 'n', enabled: true, status: 'stopped' }}
        onChanged={() => {}}
        onGone={() => {}}
      />,
    ),
  act: async () =>
    fireEvent.click(await screen.findByRole('button', { name: 'Convert to per-tool trust' })),
  // While it converts, the button reads "…" and is disabled.
  again: () =>
    fireEvent.click(screen.getByRole('button', { name: /^(…|Convert to per-tool trust)$/ })),
  kept: () => expect(screen.getByText('This server never asks')).toBeInTheDocument(),
  success: /(?!)/,
});

paths.push(
  {
    name: 'MCP server: Test',
    reads: {},
    write: 'POST /v1/mcp/n/connect',
    show: () =>
      render(
        <McpServerDetail
          server={{ name: 'n', enabled: true, status: 'stopped' }}
          onChanged={() => {}}
          onGone={() => {}}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Test' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: /^(Test|Testing…)$/ })),
    // The refused test ends at once: the button is usable again.
    kept: () => expect(screen.getByRole('button', { name: 'Test' })).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'MCP server: sign in first',
    reads: {},
    write: 'PATCH /v1/mcp/n',
    show: () =>
      render(
        <McpServerDetail
          server={{ name: 'n', enabled: true, status: 'error', auth_hint: true }}
          onChanged={() => {}}
          onGone={() => {}}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Sign in' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Sign in' })),
    kept: () => expect(server.sent('POST', '/v1/mcp/n/connect')).toHaveLength(0),
    success: /(?!)/,
  },
);

paths.push({
  name: 'Telegram: add an approval owner',
  reads: {
    'GET /v1/connectors': {
      body: {
        connectors: [
          {
            name: 'telegram',
            title: 'Telegram',
            connected: true,
            two_way: true,
            allowed_users: ['u1', 'u2'],
            allowed_user_names: { u2: 'Robin' },
            approval_owner_ids: ['u1'],
          },
        ],
      },
    },
    'GET /v1/mcp': { body: { servers: [] } },
  },
  write: 'POST /v1/connectors/telegram/approval-owners/add',
  show: () => render(<ConnectorSettings initialDetail="telegram" />),
  act: async () => {
    const owners = (await screen.findByText('Allowed to approve')).parentElement as HTMLElement;
    fireEvent.change(within(owners).getByRole('combobox'), { target: { value: 'u2' } });
    fireEvent.click(within(owners).getByRole('button', { name: 'Add' }));
  },
  again: () =>
    fireEvent.click(
      within(screen.getByText('Allowed to approve').parentElement as HTMLElement).getByRole(
        'button',
        { name: 'Add' },
      ),
    ),
  kept: () =>
    expect(
      within(screen.getByText('Allowed to approve').parentElement as HTMLElement).getByRole(
        'combobox',
      ),
    ).toHaveValue('u2'),
  success: /(?!)/,
  own: 'could not update approval owners',
});

paths.push({
  name: 'approve a machine by its code',
  reads: {
    'GET /v1/remote/device/AB12-CD34': {
      body: { user_code: 'AB12-CD34', name: 'lab-box', fingerprint: 'ff00aa' },
    },
  },
  write: 'POST /v1/remote/device/AB12-CD34/approve',
  show: () =>
    render(<ApproveMachine initialCode="ab12-cd34" onDecided={() => {}} onClose={() => {}} />),
  act: async () => fireEvent.click(await screen.findByRole('button', { name: 'Approve' })),
  again: () => fireEvent.click(screen.getByRole('button', { name: 'Approve' })),
  // The request stays, so that the decision can be sent again.
  kept: () => expect(screen.getByText('lab-box')).toBeInTheDocument(),
  success: /Approved —/,
  // A 404 is a code the server no longer knows: "Unknown or expired code."
  skip: ['404 {detail}'],
});

paths.push({
  name: 'inbox set-up: send reminders to Tavrel only',
  reads: {
    'GET /v1/inbox/routing': {
      body: { bindings: [{ name: 'default', channel: 'slack', target: 'C1' }] },
    },
  },
  write: 'POST /v1/inbox/routing/binding',
  show: () => render(<InboxMirrorCard />),
  act: async () => fireEvent.click(await screen.findByRole('button', { name: 'Use Tavrel only' })),
  again: () => fireEvent.click(screen.getByRole('button', { name: 'Use Tavrel only' })),
  // The reminder still goes where the server keeps it.
  kept: () => expect(screen.getByText('slack:C1')).toBeInTheDocument(),
  success: /(?!)/,
  own: "Couldn't update your reminder. Try again.",
});

const toolForm = () => within(document.querySelector('.sbx-tool-form') as HTMLElement);
paths.push({
  name: 'sandbox: add a tool folder',
  reads: {
    'GET /v1/settings/sandbox': {
      body: {
        ...sandboxConfig,
        platform: 'darwin',
        provider: 'seatbelt',
        effective_provider: 'seatbelt',
        providers: [{ name: 'seatbelt', usable: true }],
        toolchains: [{ name: 'rustup', path: '~/.rustup', enabled: true }],
      },
    },
    'GET /v1/settings/sandbox/setup': { body: { status: 'idle', rows: [] } },
  },
  write: 'POST /v1/settings/sandbox',
  show: () => render(<SandboxSettings machine={null} />),
  act: async () => {
    fireEvent.click(await screen.findByRole('button', { name: /Tools shown to Agent/ }));
    fireEvent.click(screen.getByRole('button', { name: 'Add a folder…' }));
    typeName(screen.getByLabelText('Folder (under your home folder)'), '~/.local/Zig');
    fireEvent.click(toolForm().getByRole('button', { name: 'Add' }));
  },
  again: () => fireEvent.click(toolForm().getByRole('button', { name: 'Add' })),
  // The form stays open with the typed folder until the server took it.
  kept: () =>
    expect(screen.getByLabelText('Folder (under your home folder)')).toHaveValue('~/.local/Zig'),
  success: /(?!)/,
});

// The connected apps' rows: one write hook serves a list's rows, and each
// row's action is busy on its own from the click to the answer.
const telegram = {
  name: 'telegram',
  title: 'Telegram',
  connected: true,
  two_way: true,
  channels: true,
  allowed_users: ['u1'],
  allowed_user_names: { u1: 'Ana' },
  recent: [
    { user_id: 'u7', user_name: 'Robin', authorized: false },
    { user_id: 'u8', user_name: 'Sam', authorized: false },
  ],
  unauthorized: [{ id: 41, user_id: 'u9', user_name: 'Kim', text: 'Hello?', chat_name: 'ops' }],
  tools: [{ name: 'send', label: 'Send', enabled: true, kind: 'write' }],
};
const telegramDetail = () =>
  render(
    <ConnectorDetail c={telegram} cloud={null} slack={null} onChanged={() => {}} onGone={left} />,
  );
const listening = {
  'GET /v1/subscriptions': {
    body: {
      subscriptions: [
        { session_id: 's1', session_title: 'Plans', channel: 'telegram:C1' },
        { session_id: 's2', session_title: 'Ops', channel: 'telegram:C2' },
      ],
    },
  },
};
const noAnswer = () => {};
paths.push(
  {
    name: 'connected app: allow a recent sender',
    reads: listening,
    write: 'POST /v1/connectors/telegram/allow',
    show: telegramDetail,
    act: () => fireEvent.click(screen.getAllByRole('button', { name: 'Allow' })[0]),
    again: () => fireEvent.click(screen.getAllByRole('button', { name: 'Allow' })[0]),
    kept: () => expect(screen.getByText('Robin')).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'connected app: remove an allowed person',
    reads: listening,
    write: 'POST /v1/connectors/telegram/disallow',
    show: telegramDetail,
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Remove Ana' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Remove Ana' })),
    kept: () => expect(screen.getByRole('button', { name: 'Remove Ana' })).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'connected app: answer a waiting message, then another answer',
    reads: listening,
    write: 'POST /v1/connectors/telegram/unauthorized/41',
    show: telegramDetail,
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Allow & deliver' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Dismiss' })),
    kept: () => expect(screen.getByText('Hello?')).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'connected app: stop a session listening',
    reads: listening,
    write: 'POST /v1/subscriptions/remove',
    show: telegramDetail,
    act: async () => {
      await screen.findByText('Plans');
      fireEvent.click(screen.getAllByRole('button', { name: 'Unsubscribe' })[0]);
    },
    again: () => fireEvent.click(screen.getAllByRole('button', { name: 'Unsubscribe' })[0]),
    kept: () => expect(screen.getByText('Plans')).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'connected app: switch a tool',
    reads: listening,
    write: 'PATCH /v1/connectors/telegram/tools',
    show: telegramDetail,
    act: () => fireEvent.click(screen.getByRole('checkbox', { name: /Send/ })),
    again: () => fireEvent.click(screen.getByRole('checkbox', { name: /Send/ })),
    kept: () => expect(screen.getByRole('checkbox', { name: /Send/ })).toBeChecked(),
    success: /(?!)/,
  },
  {
    name: 'connector account: make it the default',
    reads: {},
    write: 'POST /v1/connectors/notion/accounts/w2/default',
    show: () =>
      render(
        <AccountRow
          connector="notion"
          account={{ account_id: 'w2', name: 'Side work' }}
          onChanged={noAnswer}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Make default' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Make default' })),
    kept: () => expect(screen.getByRole('button', { name: 'Make default' })).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'HubSpot portal: make it the default',
    reads: {},
    write: 'POST /v1/connectors/hubspot/portals/77/default',
    show: () =>
      render(<HubspotPortalRow portal={{ hub_id: 77, name: 'Acme CRM' }} onChanged={noAnswer} />),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Make default' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Make default' })),
    kept: () => expect(screen.getByRole('button', { name: 'Make default' })).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'Gmail account: make it the default',
    reads: {},
    write: 'POST /v1/connectors/gmail/accounts/b%40example.com/default',
    show: () =>
      render(
        <ManagedAccountRow
          account={{ email: 'b@example.com' }}
          removeTitle="Disconnect"
          reauthText="Sign in again"
          makeDefault={setDefaultGmailAccount}
          disconnect={disconnectGmailAccount}
          onChanged={noAnswer}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Make default' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Make default' })),
    kept: () => expect(screen.getByRole('button', { name: 'Make default' })).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'Slack: answer a waiting message, then another answer',
    reads: {},
    write: 'POST /v1/connectors/slack/unauthorized/m1',
    show: () =>
      render(
        <ParkedMessageRow
          connector="slack"
          m={{ id: 'm1', user_id: 'U9', user_name: 'Kim', text: 'Hi bot', chat_name: 'ops' }}
          onChanged={noAnswer}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Allow & deliver' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Dismiss' })),
    kept: () => expect(screen.getByText('“Hi bot”')).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'Slack: stop a session listening',
    reads: {},
    write: 'POST /v1/subscriptions/remove',
    show: () =>
      render(
        <SlackListening
          subs={[{ session_id: 's1', session_title: 'Plans', channel: 'slack:T1/C1' }]}
          onChanged={noAnswer}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Unsubscribe this session' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Unsubscribe this session' })),
    kept: () => expect(screen.getByText('Plans')).toBeInTheDocument(),
    success: /(?!)/,
  },
);
const mcpWithTools = () =>
  render(
    <McpServerDetail
      server={{
        name: 'n',
        enabled: true,
        status: 'connected',
        config: { include_tools: ['read'], exclude_tools: ['write'] },
      }}
      onChanged={() => {}}
      onGone={left}
    />,
  );
const mcpToolReads = {
  'GET /v1/mcp/n/tools': {
    body: {
      ok: true,
      tools: [
        { name: 'read', description: 'Reads a note' },
        { name: 'write', description: 'Writes a note' },
      ],
    },
  },
  'GET /v1/mcp/n/trust': { body: { ok: true, tools: ['write'] } },
};
paths.push(
  {
    name: 'MCP server: untick a tool of its selection',
    reads: mcpToolReads,
    write: 'PATCH /v1/mcp/n',
    show: mcpWithTools,
    act: async () => fireEvent.click(await screen.findByRole('checkbox', { name: 'read' })),
    again: () => fireEvent.click(screen.getByRole('checkbox', { name: 'read' })),
    // The box shows the selection the server keeps.
    kept: () => expect(screen.getByRole('checkbox', { name: 'read' })).toBeChecked(),
    success: /^Saved$/,
  },
  {
    name: 'MCP server: revoke a tool that is always allowed',
    reads: mcpToolReads,
    write: 'DELETE /v1/mcp/n/trust/write',
    show: mcpWithTools,
    act: async () => fireEvent.click(await screen.findByRole('button', { name: 'Revoke' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Revoke' })),
    kept: () => expect(screen.getByText('always allowed')).toBeInTheDocument(),
    success: /(?!)/,
    own: 'failed to connect',
    told: (text) => `Could not revoke “write”: ${text} — the rule still applies.`,
  },
);
const mcpConnected = () =>
  render(
    <McpServerDetail
      server={{ name: 'n', enabled: true, status: 'connected', auth: 'oauth' }}
      onChanged={() => {}}
      onGone={left}
    />,
  );
paths.push(
  {
    name: 'MCP server: switch it off',
    reads: { 'GET /v1/mcp/n/tools': { body: { ok: true, tools: [] } } },
    write: 'PATCH /v1/mcp/n',
    show: mcpConnected,
    act: () => fireEvent.click(screen.getByRole('switch')),
    again: () => fireEvent.click(screen.getByRole('switch')),
    kept: () => expect(screen.getByRole('switch')).toHaveAttribute('aria-checked', 'true'),
    success: /(?!)/,
  },
  {
    name: 'MCP server: sign out',
    reads: { 'GET /v1/mcp/n/tools': { body: { ok: true, tools: [] } } },
    write: 'POST /v1/mcp/n/signout',
    show: mcpConnected,
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Sign out' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Sign out' })),
    kept: () => expect(screen.getByRole('button', { name: 'Sign out' })).toBeInTheDocument(),
    success: /(?!)/,
  },
);

// The cloud's lists of a connected app: each row's change is its own.
paths.push(
  {
    name: 'GitHub configurations: delete one',
    reads: {
      'GET /v1/cloud/status': { body: { signed_in: true } },
      'GET /v1/cloud/configurations': {
        body: {
          configurations: [
            { config_id: 'c1', repos: ['acme/site'], event: 'mention', target: { kind: 'new' } },
          ],
        },
      },
    },
    write: 'DELETE /v1/cloud/configurations/c1',
    show: () =>
      render(
        <GithubConfigurations
          holders={[]}
          installationId="77"
          owner="acme"
          cloudSubs={[]}
          onChanged={() => {}}
        />,
      ),
    act: async () => fireEvent.click(await screen.findByRole('button', { name: 'Delete' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Delete' })),
    kept: () => expect(screen.getByRole('button', { name: 'Delete' })).toBeInTheDocument(),
    success: /(?!)/,
    own: 'The cloud did not make that change.',
  },
  {
    name: 'Slack overview: remove an allowed person',
    reads: {
      'GET /v1/cloud/status': { body: { signed_in: true } },
      'GET /v1/cloud/connections': {
        body: {
          connections: [{ connection_id: 'c-1', connector: 'slack', status: 'connected' }],
        },
      },
      'GET /v1/connectors': {
        body: {
          connectors: [
            {
              name: 'slack',
              title: 'Slack',
              connected: true,
              workspaces: [
                {
                  team_id: 'T1',
                  account: 'Acme',
                  allowed_users: ['U1'],
                  allowed_user_names: { U1: 'Ana' },
                },
              ],
            },
          ],
        },
      },
    },
    write: 'POST /v1/cloud/people/remove',
    show: () => render(<ConnectionGlance connector="slack" />),
    act: async () => fireEvent.click(await screen.findByRole('button', { name: 'Remove Ana' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Remove Ana' })),
    kept: () => expect(screen.getByRole('button', { name: 'Remove Ana' })).toBeInTheDocument(),
    success: /(?!)/,
    own: 'could not remove U1 — they may still post',
    told: (text) =>
      text === 'could not remove U1 — they may still post'
        ? text
        : `could not remove U1 — they may still post (${text})`,
  },
);

// A team task on the lead's board: its state change and its note.
const boardReads = {
  'GET /v1/sessions/lead/board/item': {
    body: { id: 7, title: 'Draft the launch note', state: 'open', timeline: [] },
  },
};
const teamTask = () =>
  render(
    <TeamTaskDetail
      task={{ id: 7, title: 'Draft the launch note', state: 'open' }}
      leadSession="lead"
      workers={[]}
      onWorker={() => {}}
      onRefresh={() => {}}
    />,
  );
paths.push(
  {
    name: 'team task: remove it from the board',
    reads: boardReads,
    write: 'POST /v1/sessions/lead/board/transition',
    show: teamTask,
    act: async () => fireEvent.click(await screen.findByRole('button', { name: 'Remove' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Remove' })),
    kept: () => expect(screen.getByRole('button', { name: 'Remove' })).toBeInTheDocument(),
    success: /(?!)/,
    own: 'The action could not be completed. Your work has not been confirmed.',
  },
  {
    name: 'team task: add a note',
    reads: boardReads,
    write: 'POST /v1/sessions/lead/board/comment',
    show: teamTask,
    act: async () => {
      const field = await screen.findByPlaceholderText('Add a note…');
      typeName(field, 'Check the dates');
      fireEvent.keyDown(field, { key: 'Enter' });
    },
    again: () => fireEvent.keyDown(screen.getByPlaceholderText('Add a note…'), { key: 'Enter' }),
    kept: () => expect(screen.getByPlaceholderText('Add a note…')).toHaveValue('Check the dates'),
    success: /(?!)/,
    own: 'The action could not be completed. Your work has not been confirmed.',
  },
);

// Host actions that show a file in its folder.
paths.push(
  {
    name: 'skills: show a skill folder',
    reads: {
      'GET /v1/skills': {
        body: {
          skills: [
            { name: 'digest', description: 'Weekly', enabled: true, source: 'local', files: 2 },
          ],
        },
      },
    },
    write: 'POST /v1/skills/digest/reveal',
    show: () => render(<SkillsSettings />),
    act: async () => fireEvent.click(await screen.findByRole('button', { name: '2 files' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: '2 files' })),
    kept: () => expect(screen.getByTestId('skill-row-digest')).toBeInTheDocument(),
    success: /(?!)/,
    own: 'Something went wrong.',
  },
  {
    name: 'MCP servers: show mcp.json',
    reads: {},
    write: 'POST /v1/mcp/config/reveal',
    show: () =>
      render(
        <McpServerList
          servers={[{ name: 'n', enabled: true, status: 'stopped' }]}
          onOpen={() => {}}
        />,
      ),
    act: () => fireEvent.click(screen.getByRole('button', { name: 'Show mcp.json' })),
    again: () => fireEvent.click(screen.getByRole('button', { name: 'Show mcp.json' })),
    kept: () => expect(screen.getByRole('button', { name: 'Show mcp.json' })).toBeInTheDocument(),
    success: /(?!)/,
  },
);

paths.push({
  name: 'Slack: remove an approval owner',
  reads: {},
  write: 'POST /v1/connectors/slack/approval-owners/remove',
  show: () =>
    render(
      <SlackApprovalOwners
        owners={['U1']}
        names={{ U1: 'Ana' }}
        installerId={null}
        installerName={null}
        editable
        onChanged={() => {}}
      />,
    ),
  act: () => fireEvent.click(screen.getByRole('button', { name: 'remove approval owner Ana' })),
  again: () => fireEvent.click(screen.getByRole('button', { name: 'remove approval owner Ana' })),
  kept: () => expect(screen.getByText('Ana')).toBeInTheDocument(),
  success: /(?!)/,
  own: 'could not remove approval owner',
});

const revealFromMenu = () => {
  fireEvent.click(screen.getByRole('button', { name: 'More actions' }));
  fireEvent.click(screen.getByRole('menuitem', { name: 'Reveal in Finder' }));
};
paths.push({
  name: 'result viewer: show the file in its folder',
  reads: {},
  write: 'POST /v1/sessions/s1/artifacts/reveal',
  show: () =>
    render(
      <ArtifactViewer
        sessionId="s1"
        artifact={{ path: 'out/notes.txt', name: 'notes.txt', kind: 'text' }}
        content={{ kind: 'text', content: 'Plans' }}
        onReload={() => {}}
        onBack={() => {}}
        onOpenEntry={() => {}}
      />,
    ),
  act: revealFromMenu,
  again: revealFromMenu,
  kept: () => expect(screen.getByTestId('artifact-viewer')).toBeInTheDocument(),
  success: /(?!)/,
});

// A remote computer's connected app, and the offline translation model.
const remoteReads = {
  'GET /v1/machines/m1/p/v1/connectors': {
    body: {
      connectors: [
        {
          name: 'notion',
          title: 'Notion',
          connected: true,
          available: true,
          tools: [{ name: 'search', label: 'Search', enabled: true }],
        },
      ],
    },
  },
  'GET /v1/connectors': { body: { connectors: [] } },
  'GET /v1/cloud/connections': { body: { connections: [] } },
  'GET /v1/machines': { body: { machines: [] } },
};
const remoteConnectors = () => {
  scopedDataCache.clear();
  vi.spyOn(window, 'confirm').mockReturnValue(true);
  render(<MachineConnectors machine={box} onConfigure={() => {}} />);
};
paths.push(
  {
    name: 'remote computer: disconnect an app',
    reads: remoteReads,
    write: 'POST /v1/machines/m1/p/v1/connectors/notion/disconnect',
    show: remoteConnectors,
    act: async () => fireEvent.click(await screen.findByTestId('remote-disconnect-notion')),
    again: () => fireEvent.click(screen.getByTestId('remote-disconnect-notion')),
    kept: () => expect(screen.getByTestId('remote-disconnect-notion')).toBeInTheDocument(),
    success: /(?!)/,
  },
  {
    name: 'remote computer: switch an app tool',
    reads: remoteReads,
    write: 'PATCH /v1/machines/m1/p/v1/connectors/notion/tools',
    show: remoteConnectors,
    act: async () => {
      fireEvent.click(await screen.findByRole('button', { name: '1 tool' }));
      fireEvent.click(screen.getByRole('checkbox', { name: /Search/ }));
    },
    again: () => fireEvent.click(screen.getByRole('checkbox', { name: /Search/ })),
    kept: () => expect(screen.getByRole('checkbox', { name: /Search/ })).toBeChecked(),
    success: /(?!)/,
  },
  {
    name: 'remote computer: connect an app in the browser',
    reads: {
      ...remoteReads,
      'GET /v1/machines/m1/p/v1/connectors': {
        body: {
          connectors: [
            { name: 'notion', title: 'Notion', connected: false, available: true, managed: true },
          ],
        },
      },
    },
    write: 'POST /v1/connectors/notion/connect-managed',
    show: remoteConnectors,
    act: async () => fireEvent.click(await screen.findByTestId('remote-connect-browser-notion')),
    again: () => fireEvent.click(screen.getByTestId('remote-connect-browser-notion')),
    kept: () =>
      expect(screen.getByTestId('remote-connect-browser-notion')).toHaveTextContent(
        'Connect in browser',
      ),
    success: /Waiting for browser/,
  },
  {
    name: 'offline translation: download the model',
    reads: {
      'GET /v1/tavrel/translation': {
        body: {
          models: [{ id: 'hy-mt2-1.8b-q4_k_m', ready: false, supported: true }],
          busy: false,
        },
      },
    },
    write: 'POST /v1/tavrel/translation/download',
    show: () => {
      localStorage.setItem(modelStorageKey, 'hy-mt2-1.8b-q4_k_m');
      render(<TranslationPage />);
    },
    act: async () => {
      const button = await screen.findByRole('button', { name: 'Download translation model' });
      await waitFor(() => expect(button).toBeEnabled());
      fireEvent.click(button);
    },
    again: () =>
      fireEvent.click(screen.getByRole('button', { name: 'Download translation model' })),
    kept: () =>
      expect(
        screen.getByRole('button', { name: 'Download translation model' }),
      ).toBeInTheDocument(),
    success: /(?!)/,
    own: 'Download failed.',
  },
);

paths.push({
  name: 'sandbox: start the OpenShell set-up',
  reads: {
    'GET /v1/settings/sandbox': {
      body: {
        ...sandboxConfig,
        provider: '',
        effective_provider: 'direct',
        providers: [
          { name: 'direct', usable: true },
          { name: 'openshell', usable: false, state: 'needs_download' },
        ],
      },
    },
    'GET /v1/settings/sandbox/setup': { body: { status: 'idle', rows: [] } },
    'GET /v1/settings/sandbox/readiness': {
      body: {
        platform: 'linux',
        supported: true,
        all_ok: false,
        steps: [
          { key: 'docker', state: 'ok' },
          { key: 'openshell', state: 'ok' },
          { key: 'image', state: 'todo' },
        ],
      },
    },
  },
  write: 'POST /v1/settings/sandbox/setup',
  show: () => render(<SandboxSettings machine={null} />),
  act: async () => {
    fireEvent.click(await screen.findByRole('switch', { name: 'Run agents in a sandbox' }));
    fireEvent.click(screen.getByRole('button', { name: 'Set up' }));
    const dialog = await screen.findByRole('dialog', { name: 'Set up OpenShell' });
    await waitFor(() =>
      expect(dialog.querySelector('[data-step="setup"]')).toHaveAttribute('data-state', 'todo'),
    );
    fireEvent.click(within(dialog).getByRole('button', { name: 'Set up' }));
  },
  again: () =>
    fireEvent.click(
      within(screen.getByRole('dialog', { name: 'Set up OpenShell' })).getByRole('button', {
        name: 'Set up',
      }),
    ),
  // The dialog stays, offering the set-up again.
  kept: () =>
    expect(
      within(screen.getByRole('dialog', { name: 'Set up OpenShell' })).getByRole('button', {
        name: 'Set up',
      }),
    ).toBeEnabled(),
  success: /Setting up|Downloading/,
});

// The sandbox's lists are saved whole: while one change is on its way, a
// change of another row waits, or it would send the list from before.
paths.push({
  name: 'sandbox: switch a tool folder, then another',
  reads: {
    'GET /v1/settings/sandbox': {
      body: {
        ...sandboxConfig,
        platform: 'darwin',
        provider: 'seatbelt',
        effective_provider: 'seatbelt',
        providers: [{ name: 'seatbelt', usable: true }],
        toolchains: [
          { name: 'rustup', path: '~/.rustup', enabled: true, shipped: true },
          { name: 'cargo', path: '~/.cargo', enabled: true, shipped: true },
        ],
      },
    },
    'GET /v1/settings/sandbox/setup': { body: { status: 'idle', rows: [] } },
  },
  write: 'POST /v1/settings/sandbox',
  show: () => render(<SandboxSettings machine={null} />),
  act: async () => {
    fireEvent.click(await screen.findByRole('button', { name: /Tools shown to Agent/ }));
    fireEvent.click(screen.getByRole('switch', { name: 'rustup' }));
  },
  again: () => fireEvent.click(screen.getByRole('switch', { name: 'cargo' })),
  kept: () => {
    expect(screen.getByRole('switch', { name: 'rustup' })).toHaveAttribute('aria-checked', 'true');
    expect(screen.getByRole('switch', { name: 'cargo' })).toHaveAttribute('aria-checked', 'true');
  },
  success: /(?!)/,
});

const cases = paths.flatMap((path) =>
  failures
    .filter(([form]) => !path.skip?.includes(form))
    .map(([form, failure, text]) => [path.name, form, path, failure, text] as const),
);

describe('every write path tells a failed write truly', () => {
  it.each(cases)('%s — %s', async (_name, _form, path, failure, text) => {
    clearScopedCache();
    let release: (answer: StandinAnswer) => void = () => {};
    server.answer = (request: RecordedRequest, at: string) => {
      const key = `${request.method} ${at}`;
      if (key === path.write) {
        if (failure === 'network') throw new TypeError('Failed to fetch');
        if (failure === 'slow')
          return new Promise<StandinAnswer>((resolve) => {
            release = resolve;
          }) as unknown as StandinAnswer;
        return failure;
      }
      return path.reads[key];
    };
    const writes = () =>
      server.http.requests.filter((r) => `${r.method} ${new URL(r.url).pathname}` === path.write)
        .length;

    path.show();
    await path.act();
    await waitFor(() => expect(writes()).toBe(1));
    if (failure === 'slow') {
      path.again();
      await act(async () => {});
      expect(writes()).toBe(1);
      await act(async () => release({ status: 409, body: { detail: 'Too slow, refused.' } }));
    }
    const shown = text === 'own' ? (path.own ?? own) : text;
    expect(await screen.findByText(path.told ? path.told(shown) : shown)).toBeInTheDocument();
    path.kept();
    expect(screen.queryByText(path.success)).toBeNull();
    expect(writes()).toBe(1);
  });
});

// The lists of this computer's settings tabs, when their first read fails:
// the tab says so, and never shows its "none yet" state or a spinner for ever.
describe('a list that cannot be read is not an empty list', () => {
  // What is read, how the view is shown (and opened where the list is),
  // what an unread list must not look like, and where the view says it
  // could not be read.
  const lists: [string, string, () => Promise<void> | void, RegExp, string][] = [
    [
      'memory',
      'GET /v1/memory',
      () => void render(<MemoryPanel />),
      /Nothing learned yet|Loading/,
      'scoped-load-failed',
    ],
    [
      'memory settings',
      'GET /v1/memory/settings',
      () => void render(<MemoryPanel />),
      /Memory is (on|off)|Nothing learned yet|Loading/,
      'scoped-load-failed',
    ],
    [
      'skills',
      'GET /v1/skills',
      () => void render(<SkillsSettings />),
      /No skills yet|Loading skills/,
      'scoped-load-failed',
    ],
    [
      'specialists',
      'GET /v1/personas',
      () => void render(<PersonasSettings machine={null} />),
      /Loading fernwicks/,
      'scoped-load-failed',
    ],
    [
      // The checks of the OpenShell set-up: unread, they are not all waiting.
      'sandbox readiness',
      'GET /v1/settings/sandbox/readiness',
      async () => {
        render(<SandboxSettings machine={null} />);
        fireEvent.click(await screen.findByRole('switch', { name: 'Run agents in a sandbox' }));
        fireEvent.click(screen.getByRole('button', { name: 'Set up' }));
        await screen.findByRole('dialog', { name: 'Set up OpenShell' });
      },
      /Checking this machine|Docker is running/,
      'sandbox-readiness-failed',
    ],
    [
      // The models a remote computer offers a GitHub configuration.
      'remote computer models',
      'GET /v1/machines/m1/p/v1/settings',
      () =>
        void render(
          <ConfigurationDialog
            mode="add"
            holders={[{ id: 'm-1', name: 'Box one', glyph: '▲', guiId: 'm1' }]}
            installationId="77"
            owner="acme"
            onClose={() => {}}
            onSaved={() => {}}
          />,
        ),
      /No models on this machine yet/,
      'machine-models-unread',
    ],
  ];
  const given: Record<string, StandinAnswer> = {
    'GET /v1/settings/sandbox': {
      body: {
        ...sandboxConfig,
        provider: '',
        effective_provider: 'direct',
        providers: [
          { name: 'direct', usable: true },
          { name: 'openshell', usable: false, state: 'needs_download' },
        ],
      },
    },
    'GET /v1/settings/sandbox/setup': { body: { status: 'idle', rows: [] } },
  };
  const reads: [string, StandinAnswer | 'network'][] = [
    ['500 {detail}', { status: 500, body: { detail: 'Disk full.' } }],
    ['non-JSON 502', { status: 502, text: '<html>Bad gateway</html>' }],
    ['network failure', 'network'],
  ];
  const cases = lists.flatMap(([name, read, show, empty, testId]) =>
    reads.map(([form, failure]) => [name, form, read, show, empty, testId, failure] as const),
  );
  it.each(cases)('%s — %s', async (_name, _form, read, show, empty, testId, failure) => {
    clearScopedCache();
    server.answer = (request: RecordedRequest, at: string) => {
      const key = `${request.method} ${at}`;
      if (key !== read) return given[key];
      if (failure === 'network') throw new TypeError('Failed to fetch');
      return failure;
    };
    await show();
    expect(await screen.findByTestId(testId)).toHaveTextContent("Couldn't load this. Try again.");
    expect(screen.queryByText(empty)).toBeNull();
  });
});

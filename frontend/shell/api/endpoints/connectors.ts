// Connected apps on this computer and on remote ones.
import {
  apiFetch,
  apiToken,
  getCloudBase,
  httpBase,
  machineBase,
  serverBase,
  isCloudMachine,
  cloudMachinePrefix,
} from '../client';
import { pathSegment, queryValue } from '../ids';
import { asObject } from '../read';
import { translate } from '../translate';
import {
  ApiError,
  type ApiAnswer,
  bodyOf,
  detailText,
  get,
  listOf,
  patch,
  plain,
  post,
  readJson,
} from './request';

function connectorPath(connector: string, base = httpBase()): string {
  return `${base}/v1/connectors/${pathSegment(connector, 'connector name')}`;
}

export async function fetchConnectors(machine?: string | null): Promise<ApiAnswer[]> {
  const failure = 'Connected apps are temporarily unavailable.';
  const response = await apiFetch(`${serverBase(machine)}/v1/connectors`, get());
  if (!response.ok) throw new ApiError(failure, { status: response.status });
  const answer = await readJson(response).catch(() => {
    throw new ApiError(failure);
  });
  if (!Array.isArray(answer.connectors)) throw new ApiError(failure);
  return answer.connectors as ApiAnswer[];
}

export async function fetchMachineConnectors(machine?: string | null): Promise<ApiAnswer[]> {
  const response = await apiFetch(`${serverBase(machine)}/v1/connectors`, get());
  if (!response.ok) throw new ApiError('machine unreachable', { status: response.status });
  return listOf<ApiAnswer>(await readJson(response), 'connectors');
}

export async function connectConnector(
  connector: string,
  fields: Record<string, unknown>,
): Promise<ApiAnswer> {
  return plain(`${connectorPath(connector)}/connect`, post(fields));
}

export async function connectManaged(
  connector: string,
  options: { access?: string; flow?: string } = {},
): Promise<ApiAnswer> {
  const body: Record<string, unknown> = {};
  if (options.access) body.access = options.access;
  if (connector === 'github' && options.flow) body.flow = options.flow;
  return plain(`${connectorPath(connector)}/connect-managed`, post(body));
}

export async function connectManagedForMachine(
  machineId: string,
  connector: string,
  machineName: string,
): Promise<ApiAnswer> {
  return plain(
    `${connectorPath(connector)}/connect-managed`,
    post({ machine_id: machineId, machine_name: machineName }),
  );
}

export async function connectViaMcp(connector: string): Promise<ApiAnswer> {
  return plain(`${connectorPath(connector)}/mcp-connect`, post());
}

export async function disconnectConnector(
  connector: string,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(`${connectorPath(connector, serverBase(machine))}/disconnect`, post());
}

export async function connectSealed(
  machine: string,
  connector: string,
  sealed: string,
): Promise<ApiAnswer> {
  return plain(
    `${machineBase(machine)}/connectors/${pathSegment(connector, 'connector name')}/connect-sealed`,
    post({ sealed_b64: sealed }),
  );
}

export async function sendSealedManagedGrant(
  machine: string,
  connector: string,
  sealed: string,
): Promise<ApiAnswer> {
  const response = await apiFetch(
    `${machineBase(machine)}/connectors/${pathSegment(connector, 'connector name')}/managed-grant-sealed`,
    post({ sealed_b64: sealed }),
  );
  const body = asObject(await bodyOf(response));
  if (response.ok) return (body ?? {}) as ApiAnswer;
  const error =
    (typeof body?.error === 'string' && body.error) ||
    (typeof body?.message === 'string' && body.message) ||
    `HTTP ${response.status}`;
  return { ok: false, error };
}

// `enabled` is either one switch for all tools or a map from tool name to
// its new state.
export async function setConnectorToolsEnabled(
  connector: string,
  enabled: boolean | Record<string, boolean>,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(`${connectorPath(connector, serverBase(machine))}/tools`, patch({ enabled }));
}

export async function fetchHandoffInfo(connector: string): Promise<ApiAnswer> {
  return plain(`${connectorPath(connector)}/handoff-info`);
}

export async function delegateConnector(
  connector: string,
  sealKey?: string | null,
  machineId?: string | null,
): Promise<ApiAnswer> {
  const body: Record<string, unknown> = {};
  if (sealKey) body.seal_pubkey = sealKey;
  if (machineId) body.machine_id = machineId;
  return plain(`${connectorPath(connector)}/delegate`, post(body));
}

export async function handoffSealed(
  machine: string,
  connector: string,
  sealKey: string,
  grant: unknown,
): Promise<ApiAnswer> {
  return plain(
    `${machineBase(machine)}/p/v1/connectors/${pathSegment(connector, 'connector name')}/handoff-sealed`,
    post({ seal_pubkey: sealKey, grant }),
  );
}

export async function forgetLocalOnMachine(machine: string, connector: string): Promise<ApiAnswer> {
  return plain(
    `${machineBase(machine)}/p/v1/connectors/${pathSegment(connector, 'connector name')}/forget-local`,
    post(),
  );
}

export async function forgetLocalConnector(connector: string): Promise<ApiAnswer> {
  return plain(`${connectorPath(connector)}/forget-local`, post());
}

export async function revokeCloudConnection(id: string): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/cloud/connections/${pathSegment(id, 'connection id')}/revoke`,
    post(),
  );
}

export async function allowConnectorUser(
  connector: string,
  userId: string,
  teamId?: string | null,
  name?: string | null,
) {
  const body: Record<string, unknown> = { user_id: userId };
  if (teamId) body.team_id = teamId;
  if (name) body.name = name;
  return plain(`${connectorPath(connector)}/allow`, post(body));
}

export async function disallowConnectorUser(
  connector: string,
  userId: string,
  teamId?: string | null,
) {
  const body: Record<string, unknown> = { user_id: userId };
  if (teamId) body.team_id = teamId;
  return plain(`${connectorPath(connector)}/disallow`, post(body));
}

export async function answerUnauthorizedUser(
  connector: string,
  id: string,
  action: string,
): Promise<ApiAnswer> {
  return plain(
    `${connectorPath(connector)}/unauthorized/${pathSegment(id, 'user id')}`,
    post({ action }),
  );
}

const slack = () => `${httpBase()}/v1/connectors/slack`;

export async function searchSlackDirectory(workspace: string, query = ''): Promise<ApiAnswer> {
  return plain(
    `${slack()}/workspaces/${pathSegment(workspace, 'Slack workspace id')}/directory?q=${queryValue(query)}`,
  );
}

export async function searchSlackChannels(
  workspace: string,
  query = '',
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(
    `${serverBase(machine)}/v1/connectors/slack/workspaces/${pathSegment(workspace, 'Slack workspace id')}/channels?q=${queryValue(query)}`,
  );
}

export async function fetchSlackStatus(): Promise<ApiAnswer> {
  return plain(`${slack()}/status`);
}

export async function disconnectSlackWorkspace(workspace: string): Promise<ApiAnswer> {
  return plain(
    `${slack()}/workspaces/${pathSegment(workspace, 'Slack workspace id')}/disconnect`,
    post(),
  );
}

function ownerBody(userId: string, name?: string | null) {
  return name ? { user_id: userId, name } : { user_id: userId };
}

export async function addSlackApprovalOwner(
  userId: string,
  name?: string | null,
): Promise<ApiAnswer> {
  return plain(`${slack()}/approval-owners/add`, post(ownerBody(userId, name)));
}
export async function removeSlackApprovalOwner(userId: string): Promise<ApiAnswer> {
  return plain(`${slack()}/approval-owners/remove`, post({ user_id: userId }));
}
export async function addTelegramApprovalOwner(
  userId: string,
  name?: string | null,
): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/connectors/telegram/approval-owners/add`,
    post(ownerBody(userId, name)),
  );
}
export async function removeTelegramApprovalOwner(userId: string): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/connectors/telegram/approval-owners/remove`,
    post({ user_id: userId }),
  );
}

function accountPath(connector: string, account: string): string {
  return `${connectorPath(connector)}/accounts/${pathSegment(account, 'account id')}`;
}

export async function disconnectGmailAccount(account: string): Promise<ApiAnswer> {
  return plain(`${accountPath('gmail', account)}/disconnect`, post());
}
export async function setDefaultGmailAccount(account: string): Promise<ApiAnswer> {
  return plain(`${accountPath('gmail', account)}/default`, post());
}
export async function saveGmailFilters(fields: Record<string, unknown>): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/connectors/gmail/filters`, patch(fields));
}
export async function disconnectCalendarAccount(account: string): Promise<ApiAnswer> {
  return plain(`${accountPath('google_calendar', account)}/disconnect`, post());
}
export async function setDefaultCalendarAccount(account: string): Promise<ApiAnswer> {
  return plain(`${accountPath('google_calendar', account)}/default`, post());
}
export async function disconnectConnectorAccount(
  connector: string,
  account: string,
): Promise<ApiAnswer> {
  return plain(`${accountPath(connector, account)}/disconnect`, post());
}
export async function setDefaultConnectorAccount(
  connector: string,
  account: string,
): Promise<ApiAnswer> {
  return plain(`${accountPath(connector, account)}/default`, post());
}
export async function fetchGithubStatus(): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/connectors/github/status`);
}
export async function disconnectGithubInstallation(
  installation: string | number,
): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/connectors/github/installations/${pathSegment(installation, 'installation id')}/disconnect`,
    post(),
  );
}
export async function disconnectHubspotPortal(portal: string | number): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/connectors/hubspot/portals/${pathSegment(portal, 'portal id')}/disconnect`,
    post(),
  );
}
export async function setDefaultHubspotPortal(portal: string | number): Promise<ApiAnswer> {
  return plain(
    `${httpBase()}/v1/connectors/hubspot/portals/${pathSegment(portal, 'portal id')}/default`,
    post(),
  );
}
export async function saveHubspotHiddenFields(list: string[]): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/connectors/hubspot/hidden-fields`, patch({ hidden_fields: list }));
}

const managedProviders: Record<string, string> = {
  gmail: 'google',
  google_calendar: 'google',
  google_drive: 'google',
  slack: 'slack',
  notion: 'notion',
  attio: 'attio',
  hubspot: 'hubspot',
  github: 'github',
  outlook: 'microsoft',
};

export type OauthStart = { ok: true; authorize_url: unknown } | { ok: false; error: string };

// The hosted dashboard's managed sign-in: straight to the cloud, with the
// hosted sign-in token as the bearer.
export async function startManagedOauth(
  connector: string,
  machineId: string,
  sealKey: string,
  options: { access?: string; flow?: string } = {},
): Promise<OauthStart> {
  const provider = managedProviders[connector];
  if (!provider) {
    return {
      ok: false,
      error: translate('misc.api.no_managed_oauth', '{{name}} has no managed OAuth path', {
        name: connector,
      }),
    };
  }
  const cloud = getCloudBase();
  if (!cloud)
    return { ok: false, error: translate('misc.api.no_cloud_api', 'no cloud API configured') };
  const token = apiToken();
  if (!token) return { ok: false, error: 'not signed in' };
  const body: Record<string, unknown> = {
    connector,
    mode: 'browser',
    redirect: globalThis.location?.origin ?? '',
    machine_id: isCloudMachine(machineId) ? machineId.slice(cloudMachinePrefix.length) : machineId,
    seal_pubkey: sealKey,
  };
  if (options.access) body.access = options.access;
  if (options.flow) body.flow = options.flow;
  try {
    const response = await fetch(`${cloud}/v1/oauth/${encodeURIComponent(provider)}/start`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${token}` },
      body: JSON.stringify(body),
    });
    const answer = await bodyOf(response);
    if (!response.ok) return { ok: false, error: detailText(answer) ?? `HTTP ${response.status}` };
    return { ok: true, authorize_url: asObject(answer)?.authorize_url };
  } catch (failure) {
    return { ok: false, error: failure instanceof Error ? failure.message : String(failure) };
  }
}

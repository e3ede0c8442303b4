// Workspaces (the folders sessions work in).
import { httpBase, serverBase } from '../client';
import type { Workspace } from '../types';
import { type ApiAnswer, get, listOf, plain, post } from './request';

export async function fetchRecentWorkspaces(machine?: string | null): Promise<Workspace[]> {
  return listOf<Workspace>(
    await plain(`${serverBase(machine)}/v1/workspaces/recent`),
    'workspaces',
  );
}

export async function selectWorkspace(
  path: string,
  create = false,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(`${serverBase(machine)}/v1/workspaces/open`, post({ path, create }));
}

export async function createTempWorkspace(
  sessionId: string,
  git = true,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(`${serverBase(machine)}/v1/workspaces/temp`, post({ session_id: sessionId, git }));
}

export async function fetchTrustedWorkspaces(): Promise<Workspace[]> {
  return listOf<Workspace>(await plain(`${httpBase()}/v1/workspaces/trusted`, get()), 'workspaces');
}

export async function setWorkspaceTrusted(path: string, trusted: boolean): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/workspaces/trust`, post({ path, trusted }));
}

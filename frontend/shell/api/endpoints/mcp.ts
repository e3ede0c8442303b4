// Custom MCP servers of the local server.
import { httpBase } from '../client';
import { pathSegment } from '../ids';
import { type ApiAnswer, del, listOf, patch, plain, post } from './request';

function mcpPath(name: string): string {
  return `${httpBase()}/v1/mcp/${pathSegment(name, 'MCP server name')}`;
}

export async function fetchMcpServers(): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${httpBase()}/v1/mcp`), 'servers');
}
export async function addMcpServer(name: string, config: unknown): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/mcp`, post({ name, config }));
}
export async function updateMcpServer(
  name: string,
  fields: Record<string, unknown>,
): Promise<ApiAnswer> {
  return plain(mcpPath(name), patch(fields));
}
export async function deleteMcpServer(name: string): Promise<ApiAnswer> {
  return plain(mcpPath(name), del());
}
export async function fetchMcpTools(name: string): Promise<ApiAnswer> {
  return plain(`${mcpPath(name)}/tools`);
}
export async function fetchMcpTrust(name: string): Promise<ApiAnswer> {
  return plain(`${mcpPath(name)}/trust`);
}
export async function revokeMcpToolTrust(name: string, tool: string): Promise<ApiAnswer> {
  return plain(`${mcpPath(name)}/trust/${pathSegment(tool, 'tool name')}`, del());
}
export async function convertMcpTrust(name: string): Promise<ApiAnswer> {
  return plain(`${mcpPath(name)}/trust/convert`, post());
}
export async function revealMcpConfig(): Promise<ApiAnswer> {
  return plain(`${httpBase()}/v1/mcp/config/reveal`, post());
}
export async function connectMcpServer(name: string): Promise<ApiAnswer> {
  return plain(`${mcpPath(name)}/connect`, post());
}
export async function signOutMcpServer(name: string): Promise<ApiAnswer> {
  return plain(`${mcpPath(name)}/signout`, post());
}

// The connector record as the local server (this computer's or another's)
// answers it, and the reader that keeps a list of them safe to show.

export interface ConnectorField {
  key: string;
  label?: string;
  placeholder?: string;
  required?: boolean;
  secret?: boolean;
  help?: string;
}

export interface ConnectorTool {
  name: string;
  label?: string;
  description?: string;
  kind?: string;
  enabled?: boolean;
}

export interface ConnectorAccount {
  account_id?: string;
  name?: string;
  email?: string;
  default?: boolean;
  managed?: boolean;
  needs_reauth?: boolean;
}

export interface RecentSender {
  user_id?: string;
  user_name?: string;
  chat_type?: string;
  team_id?: string;
  authorized?: boolean;
}

export interface ParkedMessage {
  id?: string;
  user_id?: string;
  user_name?: string;
  chat_id?: string;
  chat_name?: string;
  team_id?: string;
  ts?: number;
  text?: string;
}

export interface Connector {
  name: string;
  title: string;
  blurb?: string;
  about?: string;
  access?: string[];
  logo?: string;
  brand_color?: string;
  connected?: boolean;
  available?: boolean;
  auth?: string;
  account?: string;
  mode?: string;
  mcp?: unknown;
  managed?: unknown;
  managed_paused?: boolean;
  managed_profile?: string;
  fields?: ConnectorField[];
  instructions?: string[];
  tools?: ConnectorTool[];
  accounts?: ConnectorAccount[];
  portals?: unknown[];
  workspaces?: unknown[];
  installations?: unknown[];
  two_way?: boolean;
  channels?: unknown;
  allowed_users?: string[];
  allowed_user_names?: Record<string, string>;
  approval_owner_ids?: string[];
  approval_owner_names?: Record<string, string>;
  recent?: RecentSender[];
  unauthorized?: ParkedMessage[];
  [extra: string]: unknown;
}

export function listOf<T>(value: unknown): T[] {
  return Array.isArray(value) ? (value as T[]) : [];
}

// Keeps only elements that carry the two texts every view relies on, so a
// malformed entry in an answer never takes the whole page down.
export function readConnectors(value: unknown): Connector[] {
  return listOf<Record<string, unknown>>(value)
    .filter(
      (c): c is Connector =>
        typeof c === 'object' && c !== null && typeof c.name === 'string' && c.name !== '',
    )
    .map((c) => (typeof c.title === 'string' ? c : { ...c, title: c.name }));
}

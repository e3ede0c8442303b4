// Records of the local server as the page reads them. Fields the views read
// are typed; the rest stay available as unknown values.
import type { JsonObject } from './read';

export type AgentId = string;

export interface SessionTeam {
  role?: 'lead' | 'worker' | string;
  team_id?: string;
  lead_session?: string;
  chat_enabled?: boolean;
  chat_unread?: number;
}

export interface Session extends JsonObject {
  session_id: string;
  title?: string;
  workspace?: string;
  agent?: AgentId;
  updated_at?: string | number;
  pinned?: boolean;
  archived?: boolean;
  machine?: string;
  machine_name?: string;
  machine_offline?: boolean;
  team?: SessionTeam;
  liveness?: string;
  sleeping_until?: string | number;
}

export interface Machine extends JsonObject {
  id: string;
  name?: string;
  connected?: boolean;
  origin?: string;
  last_seen?: number;
}

export interface InboxItem extends JsonObject {
  id: string;
  kind?: string;
  title?: string;
  body?: string;
  state?: string;
  created_at?: string;
  session_id?: string;
  tool_call_id?: string;
  data?: JsonObject;
  machine?: string;
  machine_name?: string;
}

export interface Workspace extends JsonObject {
  path: string;
  exists?: boolean;
}

export type CloudSession = 'ok' | 'signed_out' | 'expired' | 'unreachable';

export interface CloudMachines {
  session: CloudSession;
  org?: unknown;
  machines: Machine[];
}

export interface Capabilities {
  mode: 'desktop' | 'cloud';
  wallet: boolean;
  auth?: {
    kind?: string;
    domain?: string;
    client_id?: string;
    audience?: string;
    [key: string]: unknown;
  };
  cloud?: { base?: string; [key: string]: unknown };
}

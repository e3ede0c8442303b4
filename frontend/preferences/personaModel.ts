// The fernwick records as the server lists them, and the plain rules of the
// fernwick views: groups, open-session counts, risk phrases and the connector
// rows of the detail page.

export interface PersonaRecommendation {
  kind: string;
  ref: string;
  tier?: string;
  reason?: string;
  connected?: boolean;
}

export interface DefaultConnection {
  connector: string;
  enabled: boolean;
  connected?: boolean;
}

export interface Persona {
  id: string;
  name?: string;
  tagline?: string;
  description?: string;
  enabled?: boolean;
  default?: boolean;
  builtin?: boolean;
  ships?: boolean;
  group?: string;
  surfaced?: boolean;
  models?: string[];
  recommended_models?: string[];
  requires_folder?: boolean;
  default_permission_mode?: string;
  tools?: string[];
  recommends?: PersonaRecommendation[];
  default_connections?: DefaultConnection[];
  media?: string[];
}

export interface InstallConsent {
  id: string;
  name: string;
  description?: string;
  version?: string;
  replaces?: { version?: string; installed_at?: string; capabilities_grew?: boolean };
  risk?: string[];
  connectors?: 'all' | string[];
  messaging?: boolean;
  mcp?: string[];
  tools?: string[];
  recommends?: PersonaRecommendation[];
  recommended_mode?: string;
}

export type PersonaInstallSource =
  { git_url: string } | { dir: string } | { zip_b64: string; filename: string };

export const riskLabelKeys: Readonly<Record<string, string>> = {
  read: 'personas.risk.read',
  write_local: 'personas.risk.write_local',
  exec: 'personas.risk.exec',
  network: 'personas.risk.network',
  write_remote: 'personas.risk.write_remote',
};

export interface PersonaGroups {
  general: Persona[];
  engineering: Persona[];
  security: Persona[];
  unshipped: Persona[];
}

// Any group other than engineering and security reads as general; a persona
// that does not ship with this release is only listed apart.
export function groupPersonas(list: readonly Persona[]): PersonaGroups {
  const groups: PersonaGroups = { general: [], engineering: [], security: [], unshipped: [] };
  for (const p of list) {
    if (p.ships === false) groups.unshipped.push(p);
    else if (p.group === 'engineering') groups.engineering.push(p);
    else if (p.group === 'security') groups.security.push(p);
    else groups.general.push(p);
  }
  return groups;
}

export interface SessionLike {
  agent?: unknown;
  archived?: unknown;
}

export function openSessionCount(sessions: readonly SessionLike[], personaId: string): number {
  return sessions.filter((s) => s.agent === personaId && s.archived !== true).length;
}

type Translate = (key: string) => string;

// "read files, run shell commands and access the network".
export function riskSummary(risk: readonly string[] | undefined, t: Translate): string {
  const kinds = risk && risk.length > 0 ? risk : ['read'];
  const phrases = kinds.map((kind) => (riskLabelKeys[kind] ? t(riskLabelKeys[kind]) : kind));
  const joined = phrases.join(', ');
  const last = joined.lastIndexOf(', ');
  if (last < 0) return joined;
  return `${joined.slice(0, last)} ${t('personas.risk_join_and')} ${joined.slice(last + 2)}`;
}

export interface ConnectorRow {
  key: string;
  kind: string;
  ref: string;
  reason: string;
  tier: string;
  connected: boolean;
  defaultEntry: DefaultConnection | null;
}

// The recommendations in their order, then the connectors switched on by
// default that nothing recommends.
export function connectorRows(persona: Persona): ConnectorRow[] {
  const defaults = Array.isArray(persona.default_connections) ? persona.default_connections : [];
  const recommends = Array.isArray(persona.recommends) ? persona.recommends : [];
  const rows: ConnectorRow[] = recommends.map((r) => ({
    key: `${r.kind}:${r.ref}`,
    kind: r.kind,
    ref: r.ref,
    reason: r.reason ?? '',
    tier: r.tier ?? 'optional',
    connected: r.connected === true,
    defaultEntry:
      r.kind === 'connector' ? (defaults.find((d) => d.connector === r.ref) ?? null) : null,
  }));
  for (const d of defaults) {
    if (recommends.some((r) => r.kind === 'connector' && r.ref === d.connector)) continue;
    rows.push({
      key: `connector:${d.connector}`,
      kind: 'connector',
      ref: d.connector,
      reason: '',
      tier: 'optional',
      connected: d.connected === true,
      defaultEntry: d,
    });
  }
  return rows;
}


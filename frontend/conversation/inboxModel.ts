// What the inbox views compute from waiting items: their filters and the
// exact resolution texts that each choice sends back to the server.
import { isObject, type InboxItem, type JsonObject } from '../shell/api';
import { agentShortName } from '../shell/agents';
import { textOf as text } from '../shell/api/read';

export type InboxKindFilter = 'all' | 'approval' | 'question';

export const inboxKindFilters: ReadonlyArray<{ value: InboxKindFilter; key: string }> = [
  { value: 'all', key: 'inbox.kind_all' },
  { value: 'approval', key: 'inbox.kind_approvals' },
  { value: 'question', key: 'inbox.kind_questions' },
];

export const dataOf = (item: InboxItem): JsonObject => (isObject(item.data) ? item.data : {});

// The distinct agents of a list, offered as filters only when there is more
// than one of them.
export function inboxAgents(items: readonly InboxItem[]): string[] {
  const agents: string[] = [];
  for (const item of items) {
    const agent = text(item.session_agent);
    if (agent && !agents.includes(agent)) agents.push(agent);
  }
  return agents.length > 1 ? agents : [];
}

export function agentFilterLabel(agent: string, personas: readonly JsonObject[]): string {
  const persona = personas.find((p) => p.id === agent);
  return persona ? agentShortName(text(persona.name) || null, agent) : agent;
}

export function filterInboxItems(
  items: readonly InboxItem[],
  kind: InboxKindFilter,
  agent: string,
): InboxItem[] {
  return items.filter(
    (item) =>
      (kind === 'all' || item.kind === kind) &&
      (agent === 'all' || text(item.session_agent) === agent),
  );
}

// ---- resolutions ----

export const directoryGrant = (data: JsonObject): string =>
  JSON.stringify({
    granted: true,
    path: text(data.path),
    // The access granted is the access asked for, and the card says which.
    writable: data.writable === true,
  });

export const directoryDeny = JSON.stringify({ granted: false });
export const approvedText = (approved: boolean) => JSON.stringify({ approved });
export const planApprove = JSON.stringify({ approved: true, mode: 'interactive' });
export const planReject = JSON.stringify({ approved: false, feedback: '' });
export const dismissText = 'seen';

// Nested kinds carry a card of the conversation views inside the inbox card.
export function nestedKind(item: InboxItem): 'tool' | 'team' | 'items' | null {
  const data = dataOf(item);
  if (item.kind === 'tool' && typeof data.tool === 'string') return 'tool';
  if (item.kind === 'plan' && data.gate === 'team' && Array.isArray(data.members)) return 'team';
  if (item.kind === 'plan' && data.gate === 'items' && Array.isArray(data.items)) return 'items';
  return null;
}

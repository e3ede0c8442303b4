// How agents and the models they run are named, whether an agent needs a
// project folder, whether a model can run, and the switch to a persona that
// may first have to be enabled.
import { fetchPersonas, updatePersona } from './api';

// The noun every agent carries in the interface; the Work agent is just that.
const agentNoun = 'Fernwick';
const workAgent = 'trelvin';

export function agentDisplayName(
  name: string | null | undefined,
  agentId: string | null | undefined,
): string {
  if (agentId === workAgent) return agentNoun;
  const text = (name || agentId || '').trim();
  if (agentId === 'chat' || text === '' || text.toLowerCase().endsWith('fernwick')) return text;
  return `${text} ${agentNoun}`;
}

export function agentShortName(
  name: string | null | undefined,
  agentId: string | null | undefined,
): string {
  if (agentId === workAgent) return agentNoun;
  const text = (name || agentId || '').trim();
  // Only a whole trailing word is the noun: "Superfernwick" keeps its name.
  const shortened = text.replace(/(?:^|\s+)fernwick$/i, '').trim();
  return shortened === '' ? text : shortened;
}

export interface PersonaLike {
  id?: unknown;
  name?: unknown;
  enabled?: unknown;
  requires_folder?: unknown;
}

export function requiresFolder(persona: PersonaLike | null | undefined): boolean {
  return persona?.requires_folder === true;
}

export interface ModelSettingsLike {
  model?: unknown;
  model_ready?: unknown;
  models?: unknown;
}

export function isModelReady(
  modelId: string | null | undefined,
  settings: ModelSettingsLike | null | undefined,
): boolean {
  if (!settings) return true;
  if (modelId === settings.model) return settings.model_ready === true;
  return Array.isArray(settings.models) && settings.models.includes(modelId);
}

export const modeUnavailableMessage = 'Mode unavailable';

function findPersona(list: readonly PersonaLike[], id: string): PersonaLike | undefined {
  return list.find((persona) => persona && persona.id === id);
}

// Answers the persona list in which the persona is enabled, enabling it
// first when needed; fails with "Mode unavailable" when that cannot be done.
export async function ensurePersonaEnabled<P extends PersonaLike>(
  personaId: string,
  personas?: readonly P[] | null,
): Promise<P[]> {
  const list = (personas ? [...personas] : ((await fetchPersonas()) as P[])) as P[];
  const persona = findPersona(list, personaId);
  if (!persona) throw new Error(modeUnavailableMessage);
  if (persona.enabled === true) return list;
  const answer = await updatePersona(personaId, { enabled: true });
  if (answer.ok === false) throw new Error(modeUnavailableMessage);
  const next = Array.isArray(answer.personas)
    ? (answer.personas as P[])
    : ((await fetchPersonas()) as P[]);
  if (findPersona(next, personaId)?.enabled !== true) throw new Error(modeUnavailableMessage);
  return next;
}

// A model id without its provider ("ollama:llama3" reads "llama3"); an id
// with no provider is its own short name.
export function modelShortName(id: string): string {
  const at = id.indexOf(':');
  return at < 0 ? id : id.slice(at + 1);
}

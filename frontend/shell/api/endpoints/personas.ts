// Personas (the agents) and skills.
import { apiFetch, httpBase, notifyPersonasChanged, serverBase } from '../client';
import { pathSegment, queryString } from '../ids';
import { serverFile } from '../media';
import { ApiError, type ApiAnswer, del, get, listOf, patch, plain, post } from './request';

type Fields = Record<string, unknown>;

function personaPath(id: string, machine?: string | null): string {
  return `${serverBase(machine)}/v1/personas/${pathSegment(id, 'persona id')}`;
}

export async function fetchPersonas(): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(await plain(`${httpBase()}/v1/personas`), 'personas');
}

export async function fetchMachinePersonas(
  machine?: string | null,
): Promise<{ personas: ApiAnswer[]; internal: boolean }> {
  const answer = await plain(`${serverBase(machine)}/v1/personas`);
  return { personas: listOf<ApiAnswer>(answer, 'personas'), internal: answer.internal === true };
}

export async function fetchPersona(id: string, machine?: string | null): Promise<ApiAnswer> {
  return plain(personaPath(id, machine));
}

export async function updatePersona(
  id: string,
  fields: Fields,
  machine?: string | null,
): Promise<ApiAnswer> {
  const answer = await plain(personaPath(id, machine), post(fields));
  if (answer.ok !== false) notifyPersonasChanged();
  return answer;
}

async function changedWhenOk(answer: Promise<ApiAnswer>): Promise<ApiAnswer> {
  const result = await answer;
  if (result.ok === true) notifyPersonasChanged();
  return result;
}

export async function setPersonaEnabled(
  id: string,
  enabled: boolean,
  machine?: string | null,
): Promise<ApiAnswer> {
  return changedWhenOk(plain(`${personaPath(id, machine)}/enable`, post({ enabled })));
}

export async function deletePersona(id: string, machine?: string | null): Promise<ApiAnswer> {
  return changedWhenOk(plain(personaPath(id, machine), del()));
}

export async function installPersona(source: Fields, machine?: string | null): Promise<ApiAnswer> {
  return changedWhenOk(plain(`${serverBase(machine)}/v1/personas/install`, post(source)));
}

export async function exportPersona(id: string, folder: string): Promise<ApiAnswer> {
  return plain(`${personaPath(id)}/export`, post({ dir: folder }));
}

export async function fetchPersonaMedia(
  id: string,
  file: string,
  machine?: string | null,
): Promise<string> {
  const response = await apiFetch(
    `${personaPath(id, machine)}/media/${pathSegment(file, 'media file name')}`,
    get(),
  );
  if (!response.ok)
    throw new ApiError(`media ${file}: ${response.status}`, { status: response.status });
  // Screenshots are pictures: bytes of any other kind are not shown.
  const media = await serverFile(response);
  if (!media.image) {
    URL.revokeObjectURL(media.address);
    throw new ApiError(`media ${file}: not a picture`, { status: response.status });
  }
  return media.address;
}

export async function setPersonaConnection(
  id: string,
  connector: string,
  enabled: boolean,
  machine?: string | null,
) {
  return plain(`${personaPath(id, machine)}/connections`, post({ connector, enabled }));
}

function skillPath(name: string, machine?: string | null): string {
  return `${serverBase(machine)}/v1/skills/${pathSegment(name, 'skill name')}`;
}

export async function fetchSkills(
  workspace?: string | null,
  machine?: string | null,
): Promise<ApiAnswer[]> {
  return listOf<ApiAnswer>(
    await plain(`${serverBase(machine)}/v1/skills${queryString([['workspace', workspace]])}`),
    'skills',
  );
}
export async function createSkill(skill: Fields, machine?: string | null): Promise<ApiAnswer> {
  return plain(`${serverBase(machine)}/v1/skills`, post(skill));
}
export async function updateSkill(
  name: string,
  fields: Fields,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(skillPath(name, machine), patch(fields));
}
export async function revealSkill(name: string): Promise<ApiAnswer> {
  return plain(`${skillPath(name)}/reveal`, post({}));
}
export async function deleteSkill(
  name: string,
  workspace?: string | null,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(`${skillPath(name, machine)}${queryString([['workspace', workspace]])}`, del());
}
export async function uploadSkill(
  data: string,
  fileName = '',
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(
    `${serverBase(machine)}/v1/skills/upload`,
    post({ data_b64: data, filename: fileName }),
  );
}
export async function confirmSkillUpload(
  token: string,
  scope = 'global',
  workspace?: string | null,
  machine?: string | null,
): Promise<ApiAnswer> {
  return plain(
    `${serverBase(machine)}/v1/skills/upload/confirm`,
    post({ token, scope, workspace }),
  );
}

// Small helpers of the folder and setup views.

export interface GroupablePersona {
  id?: unknown;
  name?: unknown;
  tagline?: unknown;
  enabled?: unknown;
  group?: unknown;
}

// Groups that come right after the personas without a group, before the
// rest in key order.
export const leadingPersonaGroups = ['engineering', 'security'];

const groupKey = (persona: GroupablePersona) => {
  const group = typeof persona.group === 'string' ? persona.group : '';
  return group === 'general' ? '' : group;
};

// The personas in their menu groups: those without a group first, then the
// leading groups, then the others sorted by key. Personas keep their order
// inside a group, and empty groups are left out.
export function groupPersonas<P extends GroupablePersona>(
  personas: readonly P[],
): { group: string; personas: P[] }[] {
  const byGroup = new Map<string, P[]>();
  for (const persona of personas) {
    const key = groupKey(persona);
    const list = byGroup.get(key) ?? [];
    list.push(persona);
    byGroup.set(key, list);
  }
  const others = [...byGroup.keys()]
    .filter((key) => key !== '' && !leadingPersonaGroups.includes(key))
    .sort();
  return ['', ...leadingPersonaGroups, ...others]
    .filter((key) => byGroup.has(key))
    .map((group) => ({ group, personas: byGroup.get(group) ?? [] }));
}

// A site as the sandbox lists it, without the default HTTPS port.
export function sandboxSiteLabel(site: string): string {
  return site.endsWith(':443') ? site.slice(0, -4) : site;
}

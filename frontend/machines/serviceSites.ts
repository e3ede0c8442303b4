// Outside web sites that the tools and model views link to. Each is a
// build setting (an environment value read by the bundler) with the public
// site as its default, so a test or a private build can point elsewhere.
const env = (import.meta as { env?: Record<string, string | undefined> }).env ?? {};

function siteSetting(value: string | undefined, fallback: string): string {
  const chosen = (value ?? '').trim() || fallback;
  return chosen.replace(/\/+$/, '');
}

export const harnessSiteBase = siteSetting(
  env.VITE_TAVREL_HARNESS_SITE,
  'https://www.deepseek.com',
);
export const harnessInstallUrl = `${harnessSiteBase}/harness/en/`;

export const modelHubSiteBase = siteSetting(
  env.VITE_TAVREL_MODEL_HUB_SITE,
  'https://huggingface.co',
);

// The repository's page on the hub; each part of the name is encoded on its
// own, so a name can only ever point at a repository page.
export function modelHubRepoUrl(repo: string): string {
  return `${modelHubSiteBase}/${repo.split('/').map(encodeURIComponent).join('/')}`;
}

// The Hermes documentation site has no address of ours to fall back on; a
// release build sets it, and without it the guide opens this placeholder.
export const hermesDocsSiteBase = siteSetting(
  env.VITE_TAVREL_HERMES_DOCS_SITE,
  'https://hermes-agent.example',
);
export const hermesInstallUrl = `${hermesDocsSiteBase}/docs/getting-started/installation`;

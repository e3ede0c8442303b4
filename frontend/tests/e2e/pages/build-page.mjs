// Builds one of the test pages for the browser tests and benchmarks.
import { copyFile, mkdtemp, rm } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';

const here = path.dirname(fileURLToPath(import.meta.url));
const frontend = path.resolve(here, '../../..');

// Builds the test page `name` ('conversation' or 'shell') with its own Vite
// config into a new temporary folder whose name starts with `prefix`, so
// frontend/dist is never touched, and answers that folder. With `asIndex`
// the page is copied to index.html as well: the harness answers unknown
// paths with index.html, as the asset store does. A failed build leaves no
// folder behind.
export async function buildTestPage(name, { prefix, logLevel = 'warn', asIndex = false }) {
  const distDir = await mkdtemp(path.join(os.tmpdir(), prefix));
  try {
    await build({
      configFile: path.join(here, `vite.${name}.config.ts`),
      root: frontend,
      logLevel,
      build: { outDir: distDir, emptyOutDir: true },
    });
    if (asIndex)
      await copyFile(
        path.join(distDir, `tests/e2e/pages/${name}.html`),
        path.join(distDir, 'index.html'),
      );
  } catch (err) {
    await rm(distDir, { recursive: true, force: true });
    throw err;
  }
  return distDir;
}

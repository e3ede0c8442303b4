import { defineConfig } from 'vitest/config';
import type { Plugin } from 'vite';
import react from '@vitejs/plugin-react';
import { createHash } from 'node:crypto';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { assembleTables } from './shell/i18n/assemble';
import { supportedLanguages } from './shell/i18n/languages';
import { unusedUtilities } from './scripts/unusedUtilities';

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));

// The application's version is the root CMakeLists.txt's project version,
// which the host answers to `app_version`; the page's build takes the same,
// and a package.json that says otherwise stops the build, so that a release
// never shows two numbers.
function appVersion(): string {
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const match = /project\(\s*\S+\s+VERSION\s+(\d+\.\d+\.\d+)/.exec(cmake);
  if (!match) throw new Error('the project version is not set in CMakeLists.txt');
  if (pkg.version !== match[1])
    throw new Error(
      `frontend/package.json has version ${pkg.version}, CMakeLists.txt ${match[1]}: make them equal`,
    );
  return match[1];
}

// The API host of the maker's cloud service is one build setting of the whole
// program (TAVREL_CLOUD_HOST in the root CMakeLists.txt); the page takes the
// same value, or the environment's when a build chooses another host.
function cloudHost(): string {
  if (process.env.TAVREL_CLOUD_HOST) return process.env.TAVREL_CLOUD_HOST;
  const cmake = readFileSync(new URL('../CMakeLists.txt', import.meta.url), 'utf8');
  const match = /set\(TAVREL_CLOUD_HOST "([^"]+)"/.exec(cmake);
  if (!match) throw new Error('TAVREL_CLOUD_HOST is not set in CMakeLists.txt');
  return match[1];
}

// The translation tables. A build assembles each language's namespace files
// into one JSON file (assets/texts-<lang>-<hash>.json), which the page reads
// with one request and the JSON parser rather than as script; the head of
// index.html asks for the English table before the main script has loaded. The module
// `virtual:text-tables` tells the page the addresses. Tests and the dev
// server read the namespace files themselves, so a new file needs no build.
export function textTables(): Plugin {
  const id = 'virtual:text-tables';
  const resolved = '\0' + id;
  let building = false;
  let built: { language: string; fileName: string; source: string }[] = [];
  return {
    name: 'tavrel-text-tables',
    configResolved(config) {
      building = config.command === 'build';
    },
    buildStart() {
      if (!building) return;
      const folder = fileURLToPath(new URL('./locales', import.meta.url));
      const files: Record<string, unknown> = {};
      for (const language of supportedLanguages)
        for (const name of readdirSync(path.join(folder, language)).filter((n) =>
          n.endsWith('.json'),
        ))
          files[`/locales/${language}/${name}`] = JSON.parse(
            readFileSync(path.join(folder, language, name), 'utf8'),
          );
      const tables = assembleTables(files);
      built = supportedLanguages.map((language) => {
        const source = JSON.stringify(tables[language]);
        const hash = createHash('sha256').update(source).digest('hex').slice(0, 10);
        return { language, fileName: `assets/texts-${language}-${hash}.json`, source };
      });
      for (const table of built) this.addWatchFile(path.join(folder, table.language));
    },
    resolveId(source) {
      return source === id ? resolved : null;
    },
    load(module) {
      if (module !== resolved) return null;
      if (!building)
        return (
          'export const tableAddresses = null;\n' +
          "export const tableFiles = import.meta.glob('/locales/*/*.json', { import: 'default' });\n"
        );
      const addresses = Object.fromEntries(built.map((t) => [t.language, `/${t.fileName}`]));
      return (
        `export const tableAddresses = ${JSON.stringify(addresses)};\n` +
        'export const tableFiles = null;\n'
      );
    },
    generateBundle() {
      for (const table of built)
        this.emitFile({ type: 'asset', fileName: table.fileName, source: table.source });
    },
    transformIndexHtml(_html, context) {
      const english = built.find((t) => t.language === 'en');
      // The application's own page only: test pages keep their own policy
      // and read the table when they need it.
      const page = fileURLToPath(new URL('./index.html', import.meta.url));
      if (!english || path.resolve(context.filename) !== page) return [];
      // The English table is asked for and read by the document's head, while
      // the main script is still loading; the page's loader takes the answer
      // (`readBuiltTable` in shell/i18n/tables.ts).
      const address = JSON.stringify(`/${english.fileName}`);
      return [
        {
          tag: 'script',
          children:
            `window.__TAVREL_FIRST_TEXTS__ = { address: ${address}, table: fetch(${address}).then(` +
            'function (r) { if (!r.ok) throw new Error(String(r.status)); return r.json(); }) };' +
            ' window.__TAVREL_FIRST_TEXTS__.table.catch(function () {});',
          injectTo: 'head',
        },
      ];
    },
  };
}

// A build leaves out the utility classes that no view uses (see
// scripts/unusedUtilities.ts); the dev server and the tests keep them all.
function withoutUnusedUtilities(): Plugin {
  return {
    name: 'tavrel-unused-utilities',
    config(_, { command }) {
      if (command !== 'build') return null;
      const root = fileURLToPath(new URL('.', import.meta.url));
      return { css: { postcss: { plugins: [unusedUtilities(root)] } } };
    },
  };
}

export default defineConfig({
  plugins: [react(), textTables(), withoutUnusedUtilities()],
  // The page is served from the host's asset store at the root of its origin.
  base: '/',
  define: {
    __APP_VERSION__: JSON.stringify(appVersion()),
    __TAVREL_CLOUD_HOST__: JSON.stringify(cloudHost()),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    globals: false,
    setupFiles: ['./tests/setup.ts'],
    // A hang guard for busy machines, not a speed limit.
    testTimeout: 20000,
    include: ['**/*.test.{ts,tsx}'],
    exclude: ['node_modules/**', 'dist/**', 'tests/e2e/**'],
  },
});

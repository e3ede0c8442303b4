import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { readFileSync } from 'node:fs';

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));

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

// Each language other than English is loaded on demand as one chunk of its
// own ("locale-de"), however many namespace files it has. English is part of
// the main script and stays out of these groups.
export function localeChunkName(moduleId: string): string | null {
  const match = /[\\/]locales[\\/]([a-z]+)[\\/][^\\/]+\.json$/.exec(moduleId);
  return match && match[1] !== 'en' ? `locale-${match[1]}` : null;
}

export default defineConfig({
  plugins: [react()],
  // The page is served from the host's asset store at the root of its origin.
  base: '/',
  define: {
    __APP_VERSION__: JSON.stringify(pkg.version),
    __TAVREL_CLOUD_HOST__: JSON.stringify(cloudHost()),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    assetsDir: 'assets',
    sourcemap: false,
    rolldownOptions: {
      output: { codeSplitting: { groups: [{ name: localeChunkName }] } },
    },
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

// Shared harness of the browser end-to-end tests: the stand-in server on a
// random loopback port, a static server for the built page, and Debian's
// chromium driven by playwright-core. The page gets the same globals that the
// desktop host injects, through an init script that runs before the page's own.
import http from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { startServer } from '../../../standin/server.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const distDir = process.env.TAVREL_E2E_DIST || path.resolve(here, '../../dist');
export const artifactsDir = process.env.TAVREL_ARTIFACTS || path.resolve(here, '../../../artifacts');

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.webp': 'image/webp',
  '.woff2': 'font/woff2',
  '.ttf': 'font/ttf',
  '.json': 'application/json',
  '.pdf': 'application/pdf',
  '.csv': 'text/csv',
  '.txt': 'text/plain',
};

// Serves the built page; every path that names no file answers index.html,
// as the host's asset store does.
export async function serveDist(dir = distDir) {
  const server = http.createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    let rel = decodeURIComponent(url.pathname);
    if (rel.includes('..')) {
      res.writeHead(400).end();
      return;
    }
    let file = path.join(dir, rel);
    try {
      if (!(await stat(file)).isFile()) throw new Error('not a file');
    } catch {
      file = path.join(dir, 'index.html');
    }
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    res.end(body);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { origin: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

export function chromiumArgs() {
  return ['--disable-background-networking', '--disable-component-update', '--no-first-run', '--disable-sync', '--disable-gpu'];
}

// Starts everything one test file needs. `globals: false` opens the page as a
// plain browser would, without the injected globals.
export async function startE2E({ globals = true, viewport = { width: 1360, height: 900 }, platform = 'linux' } = {}) {
  const token = randomBytes(32).toString('hex');
  const standin = await startServer({ token });
  const site = await serveDist();
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH || '/usr/bin/chromium',
    args: chromiumArgs(),
  });
  const context = await browser.newContext({ viewport });
  if (globals) {
    const port = standin.port;
    await context.addInitScript(
      ({ port, token, platform }) => {
        window.__FERNWICK_HTTP__ = `http://127.0.0.1:${port}`;
        window.__FERNWICK_WS__ = `ws://127.0.0.1:${port}`;
        window.__FERNWICK_API_TOKEN__ = token;
        window.__ZEL_PLATFORM__ = platform;
        window.__ZEL_OS_VERSION__ = '';
        window.__ZEL_NATIVE_APPLE_AUTH__ = false;
      },
      { port, token, platform },
    );
  }
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));
  return {
    token,
    standin,
    site,
    browser,
    context,
    page,
    errors,
    async close() {
      await browser.close().catch(() => {});
      await site.close();
      await standin.close();
    },
  };
}

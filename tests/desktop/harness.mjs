// The desktop end-to-end harness: starts the test build of the host under
// WebKitWebDriver with a home folder of its own, waits for the page, runs
// script in it (the command bridge included), takes screenshots and stops
// everything it started. Later desktop tests reuse it.
//
//   const host = await startHost();            // a fresh, empty home
//   await host.waitForBoot();                  // the page reached the server
//   await host.invoke('app_version');          // -> { ok, value } or { ok: false, error }
//   await host.screenshot('first-start');      // artifacts/desktop/first-start.png
//   await host.stop();
import {
  copyFile,
  mkdir,
  mkdtemp,
  readFile,
  readlink,
  rm,
  symlink,
  writeFile,
} from 'node:fs/promises';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { spawn } from 'node:child_process';
import { Driver, freePort } from './webdriver.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const repoRoot = path.resolve(here, '../..');
export const buildDir = path.resolve(
  process.env.TAVREL_BUILD_DIR || path.join(repoRoot, 'build-test'),
);
export const artifactsDir = path.resolve(
  process.env.TAVREL_ARTIFACTS
    ? path.join(process.env.TAVREL_ARTIFACTS, 'desktop')
    : path.join(repoRoot, 'artifacts', 'desktop'),
);
export const standinLauncher = path.join(repoRoot, 'standin', 'bin', 'quillmarsh-server');
export const recordingSidecar = path.join(here, 'fixtures', 'recording-sidecar');

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function waitFor(what, probe, { timeoutMs = 20000, intervalMs = 100 } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    try {
      last = await probe();
      if (last) return last;
    } catch (err) {
      last = err;
    }
    if (Date.now() > deadline)
      throw new Error(`gave up waiting for ${what} (last: ${last?.message ?? last})`);
    await sleep(intervalMs);
  }
}

// --- processes, read from /proc ----------------------------------------

export function processInfo(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = stat.lastIndexOf(')');
    const fields = stat.slice(close + 2).split(' ');
    return {
      pid,
      comm: stat.slice(stat.indexOf('(') + 1, close),
      state: fields[0],
      ppid: Number(fields[1]),
      pgid: Number(fields[2]),
    };
  } catch {
    return null;
  }
}

// Alive, and not a zombie waiting to be reaped.
export function isRunning(pid) {
  const info = processInfo(pid);
  return info !== null && info.state !== 'Z' && info.state !== 'X';
}

export function childrenOf(ppid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const info = processInfo(Number(name));
    if (info && info.ppid === ppid) out.push(info);
  }
  return out;
}

export function processesInGroup(pgid) {
  const out = [];
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    const info = processInfo(Number(name));
    if (info && info.pgid === pgid && info.state !== 'Z') out.push(info.pid);
  }
  return out;
}

export function commandLine(pid) {
  try {
    return readFileSync(`/proc/${pid}/cmdline`, 'utf8').split('\0').filter(Boolean);
  } catch {
    return [];
  }
}

// --- the program's own folder ------------------------------------------

// A copy of the test build's program in a folder of its own, with the chosen
// server in sidecar/ beside it (the host looks for the server there).
export async function prepareAppFolder(root, { sidecar = 'standin' } = {}) {
  const appDir = path.join(root, 'app');
  await mkdir(path.join(appDir, 'sidecar'), { recursive: true });
  const binary = path.join(appDir, 'tavrel-office');
  if (!existsSync(binary)) await copyFile(path.join(buildDir, 'tavrel-office'), binary);
  const link = path.join(appDir, 'sidecar', 'quillmarsh-server');
  await rm(link, { force: true });
  if (sidecar === 'standin') await symlink(standinLauncher, link);
  else if (sidecar === 'record') await symlink(recordingSidecar, link);
  return { appDir, binary };
}

export async function makeHome() {
  const home = await mkdtemp(path.join(os.tmpdir(), 'tavrel-desktop-'));
  await mkdir(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  return home;
}

// The environment a user's session would give the program, with this test's
// home, runtime folder and display.
export function hostEnvironment(home, extra = {}) {
  const env = {
    PATH: process.env.PATH,
    HOME: home,
    XDG_RUNTIME_DIR: path.join(home, 'run'),
    LANG: process.env.LANG || 'C.UTF-8',
  };
  for (const name of [
    'DISPLAY',
    'XAUTHORITY',
    'DBUS_SESSION_BUS_ADDRESS',
    'WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS',
  ]) {
    if (process.env[name]) env[name] = process.env[name];
  }
  for (const [k, v] of Object.entries(extra)) {
    if (v === undefined || v === null) delete env[k];
    else env[k] = String(v);
  }
  return env;
}

export class Host {
  constructor({ home, appDir, binary, driver, session, pid, env }) {
    Object.assign(this, { home, appDir, binary, driver, session, pid, env });
    this.stateDir = path.join(home, 'Tavrel Dazaze');
  }

  execute(body, args = []) {
    return this.session.execute(body, args);
  }

  executeAsync(body, args = []) {
    return this.session.executeAsync(body, args);
  }

  // Calls the page's bridge and reports how the promise settled.
  invoke(command, args) {
    return this.session.executeAsync(
      `const done = arguments[arguments.length - 1];
       const native = window.__FERNWICK_NATIVE__;
       if (!native) { done({ ok: false, error: 'no bridge' }); return; }
       native.invoke(arguments[0], arguments[1]).then(
         (value) => done({ ok: true, value }),
         (error) => done({ ok: false, error }));`,
      args === undefined ? [command] : [command, args],
    );
  }

  async waitForBoot() {
    return waitFor(
      'the page to boot',
      async () => {
        const state = await this.execute('return document.documentElement.dataset.booted || null;');
        if (state === 'failed') throw new Error('the page could not reach the local server');
        return state === 'connected';
      },
      { timeoutMs: 40000 },
    );
  }

  async screenshot(name) {
    await mkdir(artifactsDir, { recursive: true });
    const file = path.join(artifactsDir, `${name}.png`);
    await writeFile(file, await this.session.screenshot());
    return file;
  }

  // The local server the host started (the sidecar's process).
  serverPid() {
    const kids = childrenOf(this.pid).filter((p) => !p.comm.startsWith('WebKit'));
    return kids.length ? kids[0].pid : null;
  }

  async readLog(name = 'quillmarsh-server.log') {
    return readFile(path.join(this.stateDir, 'logs', name), 'utf8');
  }

  // Ends the session and the driver; the host is stopped with SIGTERM (its
  // Quit road) when the driver left it running. Returns the host's exit.
  async stop({ keepHome = false } = {}) {
    await this.session.delete();
    await this.driver.stop();
    if (isRunning(this.pid)) {
      process.kill(this.pid, 'SIGTERM');
      await waitFor('the host to end', () => !isRunning(this.pid), { timeoutMs: 10000 }).catch(
        () => {
          if (isRunning(this.pid)) process.kill(this.pid, 'SIGKILL');
        },
      );
    }
    if (!keepHome) await rm(this.home, { recursive: true, force: true });
  }
}

// Starts the host under WebKitWebDriver. `home` defaults to a new empty one;
// `env` adds variables (null removes one); `sidecar` is 'standin', 'record'
// or 'none'. QUILLMARSH_PORT is a free port unless `env` says otherwise.
export async function startHost({ home, sidecar = 'standin', env = {} } = {}) {
  home = home || (await makeHome());
  const { appDir, binary } = await prepareAppFolder(home, { sidecar });
  const extra = { QUILLMARSH_PORT: await freePort(), ...env };
  if (sidecar === 'record') extra.TAVREL_TEST_SIDECAR_RECORD = path.join(home, 'sidecar-record');
  const hostEnv = hostEnvironment(home, extra);
  const driver = await Driver.start({ env: hostEnv });
  let session;
  try {
    session = await driver.newSession({
      'webkitgtk:browserOptions': { binary, args: ['--automation'] },
    });
  } catch (err) {
    await driver.stop();
    throw new Error(`${err.message}\n${driver.output.join('')}`);
  }
  await session.setTimeouts({ script: 30000 });
  const pid = await waitFor(
    'the host process',
    () => childrenOf(driver.pid).find((p) => p.comm === 'tavrel-office')?.pid,
  );
  return new Host({ home, appDir, binary, driver, session, pid, env: hostEnv });
}

// Starts the program directly (no driver), as a user's second start would.
export function runDirect(binary, env, args = []) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('exit', (code, signal) => resolve({ code, signal, output, pid: child.pid }));
  });
}

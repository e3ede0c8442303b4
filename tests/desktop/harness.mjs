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
  chmod,
  copyFile,
  mkdir,
  mkdtemp,
  readFile,
  readlink,
  rm,
  symlink,
  writeFile,
} from 'node:fs/promises';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync, spawn } from 'node:child_process';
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
export const forkingSidecar = path.join(here, 'fixtures', 'forking-sidecar');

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
      // Clock ticks after boot: with the pid, it names one process for good.
      started: fields[19],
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

// Every process below `pid`: its children, theirs, and so on.
export function descendantsOf(pid) {
  const out = [];
  for (const child of childrenOf(pid)) out.push(child, ...descendantsOf(child.pid));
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

// The host's supervisor of the local server, and the server below it.
export function supervisorOf(hostPid) {
  return childrenOf(hostPid).find((p) => p.comm === 'tavrel-guard')?.pid ?? null;
}

export function serverOf(hostPid) {
  const supervisor = supervisorOf(hostPid);
  return supervisor ? (childrenOf(supervisor)[0]?.pid ?? null) : null;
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
  // The recogniser's own process lives beside the program.
  const transcriber = path.join(buildDir, 'tavrel-stt-transcribe');
  const appTranscriber = path.join(appDir, 'tavrel-stt-transcribe');
  if (existsSync(transcriber) && !existsSync(appTranscriber))
    await copyFile(transcriber, appTranscriber);
  const link = path.join(appDir, 'sidecar', 'quillmarsh-server');
  await rm(link, { force: true });
  if (sidecar === 'standin') await symlink(standinLauncher, link);
  else if (sidecar === 'record') await symlink(recordingSidecar, link);
  else if (sidecar === 'forking') await symlink(forkingSidecar, link);
  return { appDir, binary };
}

export async function makeHome() {
  const home = await mkdtemp(path.join(os.tmpdir(), 'tavrel-desktop-'));
  await mkdir(path.join(home, 'run'), { recursive: true, mode: 0o700 });
  return home;
}

// A desktop entry in `home` that plays the system's browser for the given
// address schemes: it writes down every address it is asked to open. Returns
// a function that reads the addresses written down so far.
export async function installRecordingBrowser(home, schemes) {
  const opened = path.join(home, 'opened-urls');
  const script = path.join(home, 'record-url.sh');
  await writeFile(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${opened}"\n`);
  await chmod(script, 0o755);
  const apps = path.join(home, '.local', 'share', 'applications');
  await mkdir(apps, { recursive: true });
  const types = schemes.map((scheme) => `x-scheme-handler/${scheme}`);
  await writeFile(
    path.join(apps, 'tavrel-test-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Test Browser\nExec=${script} %u\nNoDisplay=true\nMimeType=${types.map((t) => `${t};`).join('')}\n`,
  );
  await mkdir(path.join(home, '.config'), { recursive: true });
  await writeFile(
    path.join(home, '.config', 'mimeapps.list'),
    `[Default Applications]\n${types.map((t) => `${t}=tavrel-test-browser.desktop\n`).join('')}`,
  );
  return async () => (await readFile(opened, 'utf8').catch(() => '')).split('\n').filter(Boolean);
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
    // A sanitizer build of the host reads its options from these.
    'ASAN_OPTIONS',
    'UBSAN_OPTIONS',
    'LSAN_OPTIONS',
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

  // The address of the page in the main window without its fragment: the
  // page keeps its own routes there (#/s/<id>), all on the same page.
  async pageAddress() {
    const url = await this.session.url();
    const fragment = url.indexOf('#');
    return fragment === -1 ? url : url.slice(0, fragment);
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
    // WebKit takes the picture at the page's next paint, and a page drawn
    // without accelerated compositing (the program's choice on a machine
    // without a graphics card, as under Xvfb) does not paint while it is
    // idle: a dot in a corner changes on every frame until the picture is
    // taken (and for 30 s at most).
    await this.execute(`const dot = document.createElement('div');
      dot.id = 'tavrel-screenshot-dot';
      dot.style.cssText = 'position:fixed;right:0;bottom:0;width:1px;height:1px;pointer-events:none;background:#000;opacity:0.01;z-index:2147483647';
      document.documentElement.appendChild(dot);
      const end = performance.now() + 30000;
      let odd = false;
      const tick = (now) => {
        if (!dot.isConnected || now > end) return dot.remove();
        odd = !odd;
        dot.style.opacity = odd ? '0.02' : '0.01';
        requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);`);
    try {
      await writeFile(file, await this.session.screenshot());
    } finally {
      await this.execute("document.getElementById('tavrel-screenshot-dot')?.remove();").catch(() => {});
    }
    return file;
  }

  // The supervisor the host keeps between itself and the local server.
  supervisorPid() {
    return supervisorOf(this.pid);
  }

  // The local server the host started (the sidecar's process).
  serverPid() {
    return serverOf(this.pid);
  }

  async readLog(name = 'quillmarsh-server.log') {
    return readFile(path.join(this.stateDir, 'logs', name), 'utf8');
  }

  // Stops the host with SIGTERM (its Quit road, so that it ends as a user's
  // Quit ends it, and a sanitizer build checks for leaks), then ends the
  // session and the driver; the home is removed unless `keepHome` says
  // otherwise.
  async stop({ keepHome = false } = {}) {
    // The host's own processes (the server, WebKit's web and network
    // processes) write into the home until they are gone; they are taken
    // down with the host, and the home is removed only after them.
    const self = processInfo(this.pid);
    const below = descendantsOf(this.pid);
    // The driver would end a host that it still drives with SIGKILL when
    // the session goes, so the host is asked to quit first.
    if (self) await endProcesses([self]);
    try {
      await this.session.delete();
    } catch {
      // The session ended with its browser.
    }
    await this.driver.stop();
    await endProcesses(below);
    if (!keepHome) await rm(this.home, { recursive: true, force: true });
    // The host's standard error is the driver's: once every process that
    // holds it has ended, it is read to its end. A sanitizer build's report
    // in it (a leak found as the host ended, or any other) is printed and
    // fails this test file through its exit code, so that the caller's own
    // clean-up still runs.
    await streamEnd(this.driver.child.stderr);
    reportSanitizerFindings(this.driver.output.join(''));
  }
}

// Prints a sanitizer report found in a host's output and fails the test
// file through its exit code.
function reportSanitizerFindings(output) {
  const report = sanitizerReport(output);
  if (report) {
    console.error(`the host's sanitizer reported:\n${report}`);
    process.exitCode = 1;
  }
}

// Waits until `stream` has been read to its end, for a generous while.
function streamEnd(stream) {
  if (!stream || stream.readableEnded || stream.destroyed) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 10000);
    stream.once('close', () => {
      clearTimeout(timer);
      resolve();
    });
  });
}

// The part of a program's output from the first AddressSanitizer,
// LeakSanitizer or UndefinedBehaviorSanitizer report on; null without one.
export function sanitizerReport(output) {
  const start = output.search(/ERROR: (AddressSanitizer|LeakSanitizer)|runtime error: /);
  return start === -1 ? null : output.slice(Math.max(0, output.lastIndexOf('\n', start) + 1));
}

// Waits for the processes (as processInfo described them) to end after
// SIGTERM, the host's Quit road, and kills those that are still there after
// a generous while. A process that ended is never signalled, even when
// another one has taken its pid since.
async function endProcesses(processes) {
  const running = () =>
    processes
      .filter(({ pid, started }) => processInfo(pid)?.started === started && isRunning(pid))
      .map(({ pid }) => pid);
  for (const pid of running()) {
    try {
      process.kill(pid, 'SIGTERM');
    } catch {
      // Ended in the meantime.
    }
  }
  await waitFor('processes to end', () => running().length === 0).catch(() => {
    for (const pid of running()) {
      try {
        process.kill(pid, 'SIGKILL');
      } catch {
        // Ended in the meantime.
      }
    }
  });
}

// Starts the host under WebKitWebDriver. `home` defaults to a new empty one;
// `env` adds variables (null removes one); `sidecar` is 'standin', 'record'
// 'forking' (a launcher that forks the stand-in and does not exec) or
// 'none'. QUILLMARSH_PORT is a free port unless `env` says otherwise.
export async function startHost({ home, sidecar = 'standin', env = {} } = {}) {
  home = home || (await makeHome());
  const { appDir, binary } = await prepareAppFolder(home, { sidecar });
  const extra = { QUILLMARSH_PORT: await freePort(), ...env };
  if (sidecar === 'record' || sidecar === 'forking')
    extra.TAVREL_TEST_SIDECAR_RECORD = path.join(home, 'sidecar-record');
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

// The local server's health status on `port`, or null when nothing answers.
export const healthStatus = (port) =>
  fetch(`http://127.0.0.1:${port}/v1/health`).then(
    (r) => r.status,
    () => null,
  );

// Runs the program directly (no driver) in a new home with the server on a
// free port, waits until the server answers (401: no token), and hands `use`
// the child, its port, a promise of its exit ({ code, signal }) and a reader
// of its standard error so far. `prepare` gets the home before the start.
// Whatever `use` does, the program is asked to end, waited for, and the home
// removed.
export async function withDirectHost(use, { prepare } = {}) {
  const home = await makeHome();
  try {
    const { binary } = await prepareAppFolder(home);
    if (prepare) await prepare(home);
    const port = await freePort();
    const child = spawn(binary, [], {
      env: hostEnvironment(home, { QUILLMARSH_PORT: port }),
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (d) => (stderr += d));
    const exited = new Promise((r) => child.on('exit', (code, signal) => r({ code, signal })));
    try {
      await waitFor('the server to answer', async () => (await healthStatus(port)) === 401, {
        timeoutMs: 30000,
      });
      return await use({ child, home, port, exited, stderr: () => stderr });
    } finally {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      await exited;
      await streamEnd(child.stderr);
      reportSanitizerFindings(stderr);
    }
  } finally {
    await rm(home, { recursive: true, force: true });
  }
}

// Starts the program directly (no driver), as a user's second start would.
export function runDirect(binary, env, args = []) {
  return new Promise((resolve) => {
    const child = spawn(binary, args, {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let output = '';
    child.stdout.on('data', (d) => (output += d));
    child.stderr.on('data', (d) => (output += d));
    child.on('exit', (code, signal) => resolve({ code, signal, output, pid: child.pid }));
  });
}

// Test builds fetch the speech model from this address and expect this many
// bytes (TAVREL_TEST_MODEL_URL and TAVREL_TEST_MODEL_BYTES in src/CMakeLists.txt).
export const testModelPort = 47613;
export const testModelBytes = 7499447;
export const testModelSha256 = '284842b1a733566035c9d4c93badbdf294d969bc8b0bbd255728b8ec12afaf1f';

// The test builds' speech model: a tiny whisper model with generated
// weights whose every transcription is "hello", written by the build's
// model writer (the same bytes every time).
let testModelBytesCache = null;
export function testModel() {
  if (!testModelBytesCache) {
    const dir = mkdtempSync(path.join(os.tmpdir(), 'tavrel-model-'));
    const file = path.join(dir, 'model.bin');
    execFileSync(path.join(buildDir, 'stt', 'tavrel-stt-write-model'), [file, '--fixed-text', ' hello']);
    testModelBytesCache = readFileSync(file);
    rmSync(dir, { recursive: true, force: true });
    if (testModelBytesCache.length !== testModelBytes)
      throw new Error(`the test model has ${testModelBytesCache.length} bytes, not ${testModelBytes}`);
  }
  return testModelBytesCache;
}

// Serves `model` where test builds fetch it, in pieces of `pieceBytes` with a
// pause of `pauseMs` after each, so that the download takes long enough for
// its progress to be seen on the way.
export function startModelServer(model, { pieceBytes, pauseMs }) {
  const server = http.createServer(async (req, res) => {
    if (req.url !== '/ggml-base.en.bin') {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {
      'Content-Type': 'application/octet-stream',
      'Content-Length': String(model.length),
    });
    for (let at = 0; at < model.length; at += pieceBytes) {
      if (!res.write(model.subarray(at, at + pieceBytes)))
        await new Promise((r) => res.once('drain', r));
      await new Promise((r) => setTimeout(r, pauseMs));
    }
    res.end();
  });
  return new Promise((resolve, reject) => {
    server.once('error', (err) =>
      reject(new Error(`the test model server needs 127.0.0.1:${testModelPort}: ${err.message}`)),
    );
    server.listen(testModelPort, '127.0.0.1', () => resolve(server));
  });
}

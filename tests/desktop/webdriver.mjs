// A small W3C WebDriver client over HTTP, with no dependencies. It speaks to
// WebKitWebDriver, which drives the desktop host's real main window.
import { spawn } from 'node:child_process';
import net from 'node:net';

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';

export class WebDriverError extends Error {
  constructor(command, status, value) {
    super(`${command}: ${value?.error ?? status} ${value?.message ?? ''}`.trim());
    this.status = status;
    this.value = value;
  }
}

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function request(base, method, path, body) {
  const res = await fetch(`${base}${path}`, {
    method,
    headers: body === undefined ? {} : { 'Content-Type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await res.text();
  let parsed;
  try {
    parsed = JSON.parse(text);
  } catch {
    throw new WebDriverError(`${method} ${path}`, res.status, {
      error: 'bad answer',
      message: text,
    });
  }
  if (!res.ok) {
    throw new WebDriverError(`${method} ${path}`, res.status, parsed.value);
  }
  return parsed.value;
}

// One WebKitWebDriver process. `env` is the environment it passes on to the
// program it starts.
export class Driver {
  static async start({ binary = '/usr/bin/WebKitWebDriver', env = process.env, log } = {}) {
    const port = await freePort();
    const child = spawn(binary, [`--port=${port}`, '--host=127.0.0.1'], {
      env,
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    const output = [];
    const keep = (chunk) => {
      output.push(chunk.toString());
      if (log) log(chunk.toString());
    };
    child.stdout.on('data', keep);
    child.stderr.on('data', keep);
    const driver = new Driver(child, `http://127.0.0.1:${port}`, output);
    const deadline = Date.now() + 15000;
    for (;;) {
      try {
        const status = await request(driver.base, 'GET', '/status');
        if (status) break;
      } catch (err) {
        if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${output.join('')}`);
        if (Date.now() > deadline) throw err;
      }
      await new Promise((r) => setTimeout(r, 50));
    }
    return driver;
  }

  constructor(child, base, output) {
    this.child = child;
    this.base = base;
    this.output = output;
  }

  get pid() {
    return this.child.pid;
  }

  async newSession(capabilities) {
    const value = await request(this.base, 'POST', '/session', {
      capabilities: { alwaysMatch: capabilities },
    });
    return new Session(this.base, value.sessionId, value.capabilities);
  }

  async stop() {
    if (this.child.exitCode !== null || this.child.signalCode !== null) return;
    const ended = new Promise((r) => this.child.once('exit', r));
    this.child.kill('SIGTERM');
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 3000);
    await ended;
    clearTimeout(timer);
  }
}

export class Session {
  constructor(base, id, capabilities) {
    this.base = base;
    this.id = id;
    this.capabilities = capabilities;
  }

  command(method, path, body) {
    return request(this.base, method, `/session/${this.id}${path}`, body);
  }

  setTimeouts(timeouts) {
    return this.command('POST', '/timeouts', timeouts);
  }

  url() {
    return this.command('GET', '/url');
  }

  title() {
    return this.command('GET', '/title');
  }

  // `script` is a function body; `args` reach it as `arguments`.
  execute(script, args = []) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  // The last of `arguments` is the callback that ends the script.
  executeAsync(script, args = []) {
    return this.command('POST', '/execute/async', { script, args });
  }

  async findElement(selector) {
    const value = await this.command('POST', '/element', {
      using: 'css selector',
      value: selector,
    });
    return value[ELEMENT_KEY];
  }

  click(elementId) {
    return this.command('POST', `/element/${elementId}/click`, {});
  }

  // A PNG, as a Buffer.
  async screenshot() {
    return Buffer.from(await this.command('GET', '/screenshot'), 'base64');
  }

  async delete() {
    try {
      await request(this.base, 'DELETE', `/session/${this.id}`);
    } catch {
      // The program may already be gone; the session is over either way.
    }
  }
}

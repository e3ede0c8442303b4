// Agent services that a phone can use through this computer: the coding
// services (one connection at a time, serving one mode) and Hermes Agent.
// The stand-in keeps their state in memory; a started connection is usable
// at once, and a Hermes connection started here gets a new random password.
// Tests steer what this computer "has" (Node.js, prepared tools, a running
// Hermes service to find) through /__standin/agent-services.
import { randomBytes } from 'node:crypto';
import { fail } from '../router.js';

const modes = ['opencode', 'dsh'];

function coding(state) {
  state.agentServices ??= {
    mode: 'opencode',
    running: false,
    healthy: false,
    status: '',
    detail: '',
    installing: false,
    node: true,
    installed: { opencode: true, dsh: false },
    networks: [
      { address: '192.168.0.2', label: 'Wi-Fi · 192.168.0.2' },
      { address: '100.101.1.2', label: 'Tailscale · 100.101.1.2' },
    ],
    default_directory: '/home/user/projects',
    home: '/home/user',
    address: '',
    directory: '',
  };
  return state.agentServices;
}

// A picture that stands for the server's QR code: a fixed pattern with the
// connection's mode in it, as SVG markup.
function codePicture(mode) {
  return (
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 29 29" width="232" height="232">' +
    '<rect width="29" height="29" fill="#fff"/>' +
    '<path d="M4 4h7v7H4zM18 4h7v7h-7zM4 18h7v7H4zM14 14h3v3h-3z" fill="#000"/>' +
    `<desc>${mode}</desc></svg>`
  );
}

function codingView(data) {
  const { address, directory, ...view } = data;
  const answer = { ...view, installed: { ...data.installed }, networks: [...data.networks] };
  if (data.running && data.healthy) answer.qr = codePicture(data.mode);
  return answer;
}

function hermes(state) {
  state.hermes ??= {
    installed: true,
    installation_status: 'available',
    networks: ['192.168.0.2', '100.101.1.2'],
    running: false,
    ready: false,
    attached: false,
    url: '',
    password: '',
    // The address of a Hermes service already running on this computer,
    // which "find" attaches to; none by default.
    found: '',
  };
  return state.hermes;
}

function hermesView(data) {
  return {
    ready: data.ready,
    running: data.running,
    installed: data.installed,
    can_start: data.installed && data.installation_status !== 'restricted',
    attached: data.attached,
    installation_status: data.installation_status,
    networks: [...data.networks],
    url: data.url,
    credentials_available: data.running && !data.attached,
    ...(data.error ? { error: data.error } : {}),
  };
}

function dashboardAddress(text) {
  let url;
  try {
    url = new URL(String(text ?? '').trim());
  } catch {
    return null;
  }
  if ((url.protocol !== 'http:' && url.protocol !== 'https:') || !url.hostname) return null;
  return url.href;
}

function attach(data, url) {
  Object.assign(data, { running: true, ready: true, attached: true, url, password: '' });
}

export function register({ router }) {
  router.get('/v1/tavrel/connections', ({ state }) => codingView(coding(state)));
  router.post('/v1/tavrel/connections/install', ({ state }) => {
    const data = coding(state);
    if (!data.node) return fail(409, 'Install Node.js first.');
    for (const mode of modes) data.installed[mode] = true;
    return codingView(data);
  });
  router.post('/v1/tavrel/connections/start', ({ state, body }) => {
    const data = coding(state);
    const mode = String(body?.mode ?? '');
    const address = String(body?.address ?? '');
    const directory = typeof body?.directory === 'string' ? body.directory.trim() : '';
    if (!modes.includes(mode)) return fail(400, 'Unknown service.');
    if (!data.node) return fail(409, 'Install Node.js first.');
    if (!data.installed[mode]) return fail(409, 'Prepare the connection tools first.');
    if (!data.networks.some((item) => item.address === address))
      return fail(400, 'Choose an address of this computer.');
    if (!directory) return fail(400, 'Choose a project folder.');
    if (data.running) return fail(409, 'A connection is already running.');
    Object.assign(data, {
      mode,
      running: true,
      healthy: true,
      status: 'Connected',
      detail: '',
      address,
      directory,
    });
    return codingView(data);
  });
  router.post('/v1/tavrel/connections/stop', ({ state }) => {
    const data = coding(state);
    Object.assign(data, { running: false, healthy: false, status: '', detail: '' });
    return codingView(data);
  });

  router.get('/v1/tavrel/hermes', ({ state }) => hermesView(hermes(state)));
  router.post('/v1/tavrel/hermes/discover', ({ state }) => {
    const data = hermes(state);
    if (!data.found) return fail(404, 'No running Hermes service was found on this computer.');
    attach(data, data.found);
    return hermesView(data);
  });
  router.post('/v1/tavrel/hermes/attach', ({ state, body }) => {
    const data = hermes(state);
    const url = dashboardAddress(body?.url);
    if (!url) return fail(400, 'Enter the http or https address of a Hermes dashboard.');
    if (data.running) return fail(409, 'A Hermes connection is already active.');
    attach(data, url);
    return hermesView(data);
  });
  router.post('/v1/tavrel/hermes/start', ({ state, body }) => {
    const data = hermes(state);
    const address = String(body?.address ?? '');
    if (!data.installed || data.installation_status === 'restricted')
      return fail(409, 'Hermes Agent cannot be started on this computer.');
    if (!data.networks.includes(address)) return fail(400, 'Choose an address of this computer.');
    if (data.running) return fail(409, 'A Hermes connection is already active.');
    Object.assign(data, {
      running: true,
      ready: true,
      attached: false,
      url: `http://${address}:9119/`,
      password: randomBytes(12).toString('hex'),
    });
    return hermesView(data);
  });
  router.post('/v1/tavrel/hermes/stop', ({ state }) => {
    const data = hermes(state);
    Object.assign(data, { running: false, ready: false, attached: false, url: '', password: '' });
    return hermesView(data);
  });
  // The password is only ever sent in the answer that asked for it.
  router.post('/v1/tavrel/hermes/credentials', ({ state }) => {
    const data = hermes(state);
    if (!data.running || data.attached || !data.password)
      return fail(409, 'No sign-in details for this connection.');
    return { password: data.password };
  });

  // Sets what this computer has: `coding` merges into the coding services'
  // state (node, installed, networks, default_directory, home, running,
  // healthy, status, detail, mode, installing, error), `hermes` into the
  // Hermes state (installed, installation_status, networks, found, error).
  router.post('/__standin/agent-services', ({ state, body }) => {
    if (body?.coding && typeof body.coding === 'object') Object.assign(coding(state), body.coding);
    if (body?.hermes && typeof body.hermes === 'object') Object.assign(hermes(state), body.hermes);
    return { coding: codingView(coding(state)), hermes: hermesView(hermes(state)) };
  });
}

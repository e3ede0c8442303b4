// Workspaces: recent and trusted folders, opening and temporary folders.
import os from 'node:os';
import path from 'node:path';
import { fail } from '../router.js';

export function rememberWorkspace(state, folder) {
  if (!folder) return;
  state.workspaces.recent = [
    { path: folder, exists: true },
    ...state.workspaces.recent.filter((w) => w.path !== folder),
  ].slice(0, 12);
}

export function register({ router }) {
  router.get('/v1/workspaces/recent', ({ state }) => ({ workspaces: state.workspaces.recent }));
  router.post('/v1/workspaces/pick', () => ({
    ok: false,
    error: 'The stand-in has no folder picker.',
  }));
  router.post('/v1/workspaces/open', ({ state, body }) => {
    const folder = typeof body?.path === 'string' ? body.path.trim() : '';
    if (!folder || !path.isAbsolute(folder))
      return { ok: false, error: 'Choose an absolute folder path.' };
    rememberWorkspace(state, folder);
    return { ok: true, path: folder, created: body?.create === true };
  });
  router.post('/v1/workspaces/temp', ({ state, body }) => {
    const id = typeof body?.session_id === 'string' ? body.session_id : '';
    if (!/^[A-Za-z0-9_-]{1,64}$/.test(id)) return fail(400, 'session_id must be a plain id');
    const folder = path.join(os.tmpdir(), 'standin-scratch', id);
    return { ok: true, path: folder, git: body?.git !== false };
  });
  // A trusted folder: its path, the project command allowances it declares
  // and whether it can still be reached.
  const trustedEntry = (folder, requested = [], exists = true) => ({
    workspace: folder,
    requested_commands: requested,
    exists,
  });
  router.get('/v1/workspaces/trusted', ({ state }) => ({ workspaces: state.workspaces.trusted }));
  router.post('/v1/workspaces/trust', ({ state, body }) => {
    const folder = typeof body?.path === 'string' ? body.path : '';
    if (!folder) return { ok: false, error: 'path is required' };
    state.workspaces.trusted = state.workspaces.trusted.filter((w) => w.workspace !== folder);
    if (body?.trusted !== false) state.workspaces.trusted.push(trustedEntry(folder));
    return { ok: true };
  });
  // Test control: replaces the trusted folders, with their declared
  // allowances and reachability.
  router.post('/__standin/trusted', ({ state, body }) => {
    const list = Array.isArray(body?.workspaces) ? body.workspaces : [];
    state.workspaces.trusted = list
      .filter((w) => typeof w?.workspace === 'string' && w.workspace !== '')
      .map((w) =>
        trustedEntry(
          w.workspace,
          Array.isArray(w.requested_commands) ? w.requested_commands : [],
          w.exists !== false,
        ),
      );
    return { ok: true, workspaces: state.workspaces.trusted };
  });
}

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
  router.get('/v1/workspaces/trusted', ({ state }) => ({ workspaces: state.workspaces.trusted }));
  router.post('/v1/workspaces/trust', ({ state, body }) => {
    const folder = typeof body?.path === 'string' ? body.path : '';
    if (!folder) return { ok: false, error: 'path is required' };
    state.workspaces.trusted = state.workspaces.trusted.filter((w) => w.path !== folder);
    if (body?.trusted !== false) state.workspaces.trusted.push({ path: folder, exists: true });
    return { ok: true };
  });
}

// The local server's folder picker, for a page outside the desktop shell.
// It is a module of its own so that the bridge loads it only when needed.
import { httpBase } from './client';
import { plain, post } from './endpoints/request';

export async function pickFolderViaServer(): Promise<string | null> {
  try {
    const answer = await plain(`${httpBase()}/v1/workspaces/pick`, post());
    return answer.ok === true && typeof answer.path === 'string' && answer.path
      ? answer.path
      : null;
  } catch {
    return null;
  }
}

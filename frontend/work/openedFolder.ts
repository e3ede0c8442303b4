import type { ApiAnswer } from '../shell/api';

// What the server's answer to opening a folder means for the views that ask
// for one: the folder it opened with its git branch, or the reason it gave
// for refusing (empty when it gave none, so the view shows its own sentence).
export type OpenedFolder = { path: string; branch: string | null } | { path: null; error: string };

export function openedFolder(answer: ApiAnswer): OpenedFolder {
  if (answer.ok === true && typeof answer.path === 'string')
    return {
      path: answer.path,
      branch: typeof answer.git_branch === 'string' ? answer.git_branch : null,
    };
  return { path: null, error: typeof answer.error === 'string' ? answer.error : '' };
}

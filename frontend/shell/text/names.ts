// The one check of names the user gives to things the server keeps by name
// (connected servers, skills): a name is their key in request addresses and
// the heading the user reads, so it must reach the server intact and read as
// what it is.
import { isUsableId } from '../api/ids';

// The longest name the views accept, in characters (code points).
export const nameMaxLength = 64;

// Characters that do not show, or that turn the direction of the text
// around them, so a name could read as something else than it is
// ("report\u202Egnp.exe" reads as "reportexe.png").
// The variation selectors are listed one by one on purpose: a name that holds
// one alone is what this catches.
const HIDDEN_CHARACTER =
  // eslint-disable-next-line no-misleading-character-class -- each mark is meant alone
  /[\u00ad\u034f\u061c\u115f\u1160\u17b4\u17b5\u180b-\u180f\u200b-\u200f\u202a-\u202e\u2060-\u206f\u3164\ufe00-\ufe0f\ufeff\uffa0\ufff0-\ufff8]|[\u{e0000}-\u{e0fff}]/u;

export type NameProblem = 'empty' | 'long' | 'hidden' | 'path';

// Why a (trimmed) name cannot be used, or null when it can: empty, longer
// than `nameMaxLength`, holding an invisible or direction character, or one
// an address cannot carry ("." and "..", "/", "?", "#", control characters).
export function nameProblem(name: string): NameProblem | null {
  if (name === '') return 'empty';
  if ([...name].length > nameMaxLength) return 'long';
  if (HIDDEN_CHARACTER.test(name)) return 'hidden';
  if (!isUsableId(name)) return 'path';
  return null;
}

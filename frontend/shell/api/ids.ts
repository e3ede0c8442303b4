// Ids that arrive from the local server, from remote computers or from the
// cloud end up inside request paths. Percent-encoding alone is not enough:
// "." and ".." survive it and the address parser then walks up the path, so a
// remote session id such as "../../v1/remote/arm?" would reach a different
// endpoint of the local server. Every id is therefore checked before it is
// placed in a path or a query, and a bad one is refused before any request.

export class InvalidIdError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'InvalidIdError';
  }
}

// C0 and C1 control characters, and DEL.
// eslint-disable-next-line no-control-regex -- control characters are what this finds
const CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;
const PATH_MARK = /[/?#]/;

// Returns the id as text when it is safe to place in a request address, and
// throws an InvalidIdError with a sentence the views can show otherwise.
export function checkId(value: unknown, what: string): string {
  if (typeof value !== 'string' && !(typeof value === 'number' && Number.isFinite(value))) {
    throw new InvalidIdError(`The ${what} is missing or is not a text.`);
  }
  const text = String(value);
  if (text === '') throw new InvalidIdError(`The ${what} is empty.`);
  if (text === '.' || text === '..') {
    throw new InvalidIdError(`The ${what} ${JSON.stringify(text)} is not a valid id.`);
  }
  if (PATH_MARK.test(text) || CONTROL_CHARACTER.test(text)) {
    throw new InvalidIdError(
      `The ${what} ${JSON.stringify(text)} contains a character that is not allowed in an id ("/", "?", "#" or a control character).`,
    );
  }
  return text;
}

// True when the value can be placed in a request address as an id.
export function isUsableId(value: unknown): boolean {
  try {
    checkId(value, 'id');
    return true;
  } catch {
    return false;
  }
}

// One checked, percent-encoded path segment.
export function pathSegment(value: unknown, what: string): string {
  return encodeURIComponent(checkId(value, what));
}

// A percent-encoded query value (query values may hold any text, such as
// folder paths; only ids go through checkId as well).
export function queryValue(value: string | number | boolean): string {
  return encodeURIComponent(String(value));
}

// Builds "?a=1&b=2" from the entries that are given, in their order; an empty
// text when none is.
export function queryString(
  entries: Array<[string, string | number | boolean | null | undefined]>,
): string {
  const parts = entries
    .filter(([, v]) => v !== undefined && v !== null && v !== '')
    .map(([k, v]) => `${k}=${queryValue(v as string | number | boolean)}`);
  return parts.length ? `?${parts.join('&')}` : '';
}

// How the connected apps views read the answer of a write. A write has
// failed when the server says `ok` false, or answers with an error text
// (`detail` or `error`) and no `ok` true; an answer that rejects (network
// failure, a body that is not JSON) fails too, and its caller shows that.
import { asObject } from '../shell/api/read';

// The failure's reason ('' when the answer names none), or null when the
// write succeeded.
export function writeFailure(answer: unknown): string | null {
  const record = asObject(answer);
  if (!record) return null;
  if (record.ok === true) return null;
  const reason = [record.detail, record.error].find(
    (value): value is string => typeof value === 'string' && value !== '',
  );
  if (record.ok === false) return reason ?? '';
  if (reason !== undefined) return reason;
  // A `detail` that is not a text (a list of field errors) still marks a
  // refusal.
  return record.detail !== undefined && record.detail !== null ? '' : null;
}

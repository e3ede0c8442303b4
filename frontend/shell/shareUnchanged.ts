// Polls of long lists answer mostly what they answered last time. Keeping the
// previous objects wherever the new answer equals them lets React skip the
// unchanged rows (memoised by identity) and skip the whole render when the
// answer equals the last one: the previous value itself comes back.

function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== 'object') return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

// Returns `next`, with every part that deep-equals the same part of
// `previous` replaced by that part of `previous`; `previous` itself when the
// two are equal throughout. Arrays are matched by position, records by key.
export function shareUnchanged<T>(previous: unknown, next: T): T {
  if (Object.is(previous, next)) return previous as T;
  if (Array.isArray(previous) && Array.isArray(next)) {
    let same = previous.length === next.length;
    const out = next.map((value, index) => {
      const shared = index < previous.length ? shareUnchanged(previous[index], value) : value;
      if (shared !== previous[index]) same = false;
      return shared;
    });
    return (same ? previous : out) as T;
  }
  if (isPlainObject(previous) && isPlainObject(next)) {
    const keys = Object.keys(next);
    let same = keys.length === Object.keys(previous).length;
    const out: Record<string, unknown> = {};
    for (const key of keys) {
      const shared = Object.prototype.hasOwnProperty.call(previous, key)
        ? shareUnchanged(previous[key], next[key])
        : next[key];
      if (shared !== previous[key] || !Object.prototype.hasOwnProperty.call(previous, key))
        same = false;
      out[key] = shared;
    }
    return (same ? previous : out) as T;
  }
  return next;
}

// A lookup table without a prototype: a key such as "constructor" or
// "__proto__" that comes from outside is never found through inheritance.
// It has no side effects, which the bundler is told, so that a table nobody
// reads is left out of the page.
/* @__NO_SIDE_EFFECTS__ */
export function prototypeFree<T>(entries: Record<string, T>): Readonly<Record<string, T>> {
  return Object.assign(Object.create(null) as Record<string, T>, entries);
}

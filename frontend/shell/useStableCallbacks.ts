// Callbacks whose identity never changes while the component lives, each
// calling the newest function it was given. The root hands them to views
// whose rows are drawn again only when their props change, so that a render
// of the root (a streamed delta, a poll) does not redraw every row.
import { useRef } from 'react';

type AnyFunction = (...args: never[]) => unknown;

export function useStableCallbacks<T extends Record<string, AnyFunction>>(handlers: T): T {
  const latest = useRef(handlers);
  latest.current = handlers;
  const stable = useRef<T | null>(null);
  if (stable.current === null) {
    const made: Record<string, AnyFunction> = {};
    for (const name of Object.keys(handlers))
      made[name] = ((...args: never[]) => latest.current[name](...args)) as AnyFunction;
    stable.current = made as T;
  }
  return stable.current;
}

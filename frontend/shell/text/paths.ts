// The last segment of a path of either kind of separator, trailing
// separators left out; a path of separators only is its own name.
export function baseName(path: string): string {
  const segments = path.split(/[\\/]/).filter((segment) => segment !== '');
  return segments.length > 0 ? segments[segments.length - 1] : path;
}

import type { Write } from './useWrite';
import './writeError.css';

// The failure of a write, shown where the user acted. Announced as an alert
// so that a refused save is heard as well as seen.
export function WriteError({ write, testId }: { write: Pick<Write, 'error'>; testId?: string }) {
  if (!write.error) return null;
  return (
    <p className="write-error" role="alert" data-testid={testId}>
      {write.error}
    </p>
  );
}

// The round badge of an account: the first character of its name.
import './account.css';

// The first character of a name in upper case, "?" for an empty name.
export function initialOf(name: string): string {
  const first = Array.from(name)[0];
  return first ? first.toUpperCase() : '?';
}

export function Badge({ name }: { name: string }) {
  return (
    <span className="account-badge" aria-hidden="true">
      {initialOf(name)}
    </span>
  );
}

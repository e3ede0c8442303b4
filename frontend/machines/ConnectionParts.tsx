import { useState, type ReactNode } from 'react';

// The state line of a connection page: a dot and the state text, marked
// "ready" when the phone can scan.
export function ConnectionStatusLine({ ready, children }: { ready: boolean; children: ReactNode }) {
  return (
    <p role="status" className={`dazaze-connection-status${ready ? ' ready' : ''}`}>
      <span className="dazaze-connection-dot" aria-hidden="true" />
      {children}
    </p>
  );
}

// The page's error texts in their order, one alert line each; empty ones
// are left out.
export function ErrorLines({ messages }: { messages: readonly string[] }) {
  return (
    <>
      {messages.map(
        (message, index) =>
          message && (
            <p key={index} role="alert" className="ocean-model-error">
              {message}
            </p>
          ),
      )}
    </>
  );
}

// A collapsible block whose first state is given; later renders leave the
// user's choice alone.
export function Disclosure({
  summary,
  initiallyOpen = false,
  children,
}: {
  summary: string;
  initiallyOpen?: boolean;
  children: ReactNode;
}) {
  const [open, setOpen] = useState(initiallyOpen);
  return (
    <details open={open} onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary>{summary}</summary>
      {children}
    </details>
  );
}

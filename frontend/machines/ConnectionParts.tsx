import { useState, type ReactNode } from 'react';
import './errorLines.css';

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

export interface ServiceNetwork {
  address: string;
  label: string;
}

// The choice of the network address a service is offered on, with the hint
// to connect one when this computer has none.
export function NetworkSelect({
  label,
  emptyHint,
  networks,
  value,
  disabled,
  onChange,
}: {
  label: string;
  emptyHint: string;
  networks: readonly ServiceNetwork[];
  value: string;
  disabled: boolean;
  onChange: (address: string) => void;
}) {
  return (
    <>
      <label>
        {label}
        <select
          aria-label={label}
          value={value}
          disabled={disabled}
          onChange={(event) => onChange(event.target.value)}
        >
          {networks.map((item) => (
            <option key={item.address} value={item.address}>
              {item.label}
            </option>
          ))}
        </select>
      </label>
      {networks.length === 0 && <p>{emptyHint}</p>}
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

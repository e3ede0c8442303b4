// The two pieces of the connected-apps views that the access panel needs: a
// connector's connect form and the channel input with its suggestions. Both
// are the plain forms; the connected-apps pages own the full flows.
import { useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { connectConnector, connectManaged, type ApiAnswer } from '../shell/api';
import type { ConnectorRecord } from './accessModel';

// Connects through the cloud account when one is signed in, else asks this
// computer's server to connect the app; `onConnected` follows a success.
export function ConnectorConnectForm({
  c,
  cloud,
  onConnected,
}: {
  c: ConnectorRecord;
  cloud: ApiAnswer | null;
  onConnected: () => void;
}) {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const name = typeof c.name === 'string' ? c.name : '';
  const connect = async () => {
    setBusy(true);
    setError(null);
    try {
      const answer =
        cloud?.signed_in === true ? await connectManaged(name) : await connectConnector(name, {});
      if (answer.ok) onConnected();
      else
        setError(
          typeof answer.error === 'string' && answer.error
            ? answer.error
            : t('access.connect_failed'),
        );
    } catch {
      setError(t('access.connect_failed'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="access-connect-form">
      <button
        type="button"
        className="access-accent"
        disabled={busy || !name}
        onClick={() => void connect()}
      >
        {t('connector.connect')}
      </button>
      {error && (
        <div className="access-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}

export interface RecentChannelRecord {
  channel?: string;
  name?: string;
  last_text?: string;
  last_from?: string;
}

export function ChannelPicker({
  value,
  onChange,
  recent,
  onSubmit,
}: {
  value: string;
  onChange: (value: string) => void;
  recent: readonly RecentChannelRecord[];
  onSubmit: () => void;
  machineId?: string | null;
}) {
  const { t } = useTranslation();
  const [focused, setFocused] = useState(false);
  const needle = value.trim().toLowerCase();
  const suggestions = recent
    .filter((r) => typeof r.channel === 'string' && r.channel)
    .filter(
      (r) =>
        !needle ||
        (r.channel as string).toLowerCase().includes(needle) ||
        (r.name ?? '').toLowerCase().includes(needle),
    )
    .slice(0, 8);
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') {
      event.preventDefault();
      onSubmit();
    }
  };
  return (
    <div className="access-channel-picker">
      <input
        type="text"
        value={value}
        spellCheck={false}
        aria-label={t('access.add_channel')}
        onChange={(event) => onChange(event.target.value)}
        onKeyDown={onKey}
        onFocus={() => setFocused(true)}
        onBlur={() => setFocused(false)}
      />
      {focused && suggestions.length > 0 && (
        <ul className="access-suggestions" role="listbox">
          {suggestions.map((r) => (
            <li
              key={r.channel}
              role="option"
              aria-selected={false}
              onMouseDown={(event) => {
                event.preventDefault();
                onChange(r.channel as string);
              }}
            >
              <span>{r.name ? `#${r.name}` : r.channel}</span>
              {r.last_text && <span className="access-muted">{r.last_text}</span>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// The two pieces of the connected-apps views that the access panel needs: a
// connector's connect form and the channel input with its suggestions. Both
// are the plain forms; the connected-apps pages own the full flows.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { connectConnector, connectManaged, type ApiAnswer } from '../shell/api';
import type { ConnectorRecord } from './accessModel';
import { ChannelPicker as WorkChannelPicker } from '../work/ChannelPicker';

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

// The channel field of the access panel is the work views' channel picker,
// named as the panel's form names it.
export function ChannelPicker(props: {
  value: string;
  onChange: (value: string) => void;
  recent: readonly RecentChannelRecord[];
  onSubmit: () => void;
  machineId?: string | null;
}) {
  const { t } = useTranslation();
  return <WorkChannelPicker {...props} label={t('access.add_channel')} />;
}

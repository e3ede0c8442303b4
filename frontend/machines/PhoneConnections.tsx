import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { AgentServiceConnection, serviceLabel } from './AgentServiceConnection';
import { HermesConnection } from './HermesConnection';
import { PhonePairing } from './PhonePairing';
import { connectionServices, type ConnectionService } from './toolsMenuEntries';
import './phone.css';

export function HermesWordmark({ size = 28 }: { size?: number }) {
  return (
    <img
      className="dazaze-hermes-wordmark"
      src="/tavrel/hermes-wordmark-blue.png"
      alt=""
      aria-hidden="true"
      width={size * 3}
      height={size}
    />
  );
}

export function HarnessMark() {
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" aria-hidden="true" fill="currentColor">
      <path d="M4 3h4v7h8V3h4v18h-4v-7H8v7H4z" />
    </svg>
  );
}

function FrameMark() {
  return (
    <svg width={21} height={24} viewBox="0 0 21 24" aria-hidden="true" fill="currentColor">
      <path fillRule="evenodd" d="M2.5 0h16v24h-16zM6.5 5v14h8V5z" />
    </svg>
  );
}

function ServiceMark({ service }: { service: ConnectionService }) {
  if (service === 'worker') return <img src="/tavrel/icon.png" alt="" width={22} height={22} />;
  if (service === 'hermes') return <HermesWordmark size={24} />;
  if (service === 'dsh') return <HarnessMark />;
  return <FrameMark />;
}

function label(service: ConnectionService): string {
  if (service === 'worker') return 'Tavrel Dazaze';
  if (service === 'hermes') return 'Hermes Agent';
  return serviceLabel(service);
}

// The phone connections page: one tab per service that a phone can use.
export function PhoneConnections({
  initialService = 'worker',
}: {
  initialService?: ConnectionService;
}) {
  const { t } = useTranslation();
  const [service, setService] = useState<ConnectionService>(initialService);
  return (
    <div className="dazaze-device-connections">
      <h1 id="phone-connections-title" className="dazaze-device-connections-title">
        {t('connections.services')}
      </h1>
      <div
        role="tablist"
        aria-labelledby="phone-connections-title"
        className="dazaze-connection-tabs"
      >
        {connectionServices.map((item) => (
          <button
            key={item}
            type="button"
            role="tab"
            id={`tab-${item}`}
            aria-controls={`connection-${item}`}
            aria-selected={item === service}
            onClick={() => setService(item)}
          >
            <ServiceMark service={item} />
            <span>{label(item)}</span>
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`connection-${service}`} aria-labelledby={`tab-${service}`}>
        {service === 'worker' ? (
          <PhonePairing />
        ) : service === 'hermes' ? (
          <HermesConnection />
        ) : (
          // A new tab is a new page, so the chosen network and folder of
          // one service never carry over to the other.
          <AgentServiceConnection key={service} mode={service} />
        )}
      </div>
    </div>
  );
}

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PendingTabView } from '../preferences/PendingTabView';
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

const labels: Record<ConnectionService, string> = {
  worker: 'Tavrel Dazaze',
  opencode: 'OpenCode',
  dsh: 'DS Harness',
  hermes: 'Hermes Agent',
};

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
      <div role="tablist" aria-label={t('connections.services')} className="dazaze-connection-tabs">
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
            <span>{labels[item]}</span>
          </button>
        ))}
      </div>
      <div role="tabpanel" id={`connection-${service}`} aria-labelledby={`tab-${service}`}>
        {service === 'worker' ? (
          <PhonePairing />
        ) : (
          // The outside agent services' views live elsewhere and are not
          // part of this page yet.
          <PendingTabView key={service} name={service} />
        )}
      </div>
    </div>
  );
}

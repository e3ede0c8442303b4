import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { announceUpdate, checkForUpdate, errorText, useAppVersion } from '../bridge';
import { Icon } from '../icons/Icon';
import { useMountedRef } from '../useMountedRef';

type CheckState = 'idle' | 'checking' | 'found' | 'latest' | 'error';

export function updateErrorKey(message: string): string {
  if (message.includes('UPDATE_NETWORK')) return 'settings.update_network';
  if (message.includes('UPDATE_SERVICE')) return 'settings.update_service';
  return 'settings.update_error';
}

// The version label at the foot of the sidebar, with its manual update check.
// It shows no number until the host has told the real one: a made-up version
// would mislead anyone reporting a problem.
export function VersionButton() {
  const { t } = useTranslation();
  const version = useAppVersion();
  const [state, setState] = useState<CheckState>('idle');
  const [errorKey, setErrorKey] = useState('settings.update_error');
  const mounted = useMountedRef();

  const checking = state === 'checking';

  const check = () => {
    if (checking) return;
    setState('checking');
    checkForUpdate().then(
      (info) => {
        if (!mounted.current) return;
        if (info) {
          setState('found');
          announceUpdate(info);
        } else {
          setState('latest');
        }
      },
      (reason) => {
        if (!mounted.current) return;
        setErrorKey(updateErrorKey(errorText(reason)));
        setState('error');
      },
    );
  };

  const checkLabel = t('settings.check_for_updates');
  const status =
    state === 'checking'
      ? t('settings.checking')
      : state === 'latest'
        ? t('settings.update_latest')
        : state === 'error'
          ? t(errorKey)
          : null;

  return (
    <div className="ocean-version">
      {version !== null && (
        <button
          type="button"
          className="ocean-version-label"
          aria-label={`${checkLabel} · ${version}`}
          disabled={checking}
          onClick={check}
        >
          {version}
        </button>
      )}
      <button
        type="button"
        className="ocean-icon-button ocean-version-refresh"
        aria-label={checkLabel}
        title={checkLabel}
        aria-busy={checking}
        disabled={checking}
        onClick={check}
      >
        <Icon name="refresh" size={14} />
      </button>
      {status !== null && (
        <p className="ocean-version-status" role="status">
          {status}
        </p>
      )}
    </div>
  );
}

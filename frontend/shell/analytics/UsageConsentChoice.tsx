import { useEffect, useId, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { setUsageConsent, usageAnalytics } from './pageAnalytics';
import { usagePreferenceEvent } from './usageAnalytics';

// The usage-sharing check box: compact in the welcome dialog, a bordered
// card in the privacy settings. It shows what the client will really do, so
// with do-not-track on it stays unchecked whatever was stored.
export function UsageConsentChoice({ compact = false }: { compact?: boolean }) {
  const { t } = useTranslation();
  const id = useId();
  const [checked, setChecked] = useState(() => usageAnalytics.enabled());
  useEffect(() => {
    const follow = () => setChecked(usageAnalytics.enabled());
    window.addEventListener(usagePreferenceEvent, follow);
    return () => window.removeEventListener(usagePreferenceEvent, follow);
  }, []);
  return (
    <label
      className={compact ? 'dazaze-usage-choice' : 'dazaze-usage-card'}
      htmlFor={id}
      data-testid="usage-choice"
    >
      <input
        id={id}
        type="checkbox"
        checked={checked}
        onChange={(event) => {
          const next = event.target.checked;
          setChecked(next);
          void setUsageConsent(next);
        }}
      />
      <span>
        <b>{t('analytics.choice')}</b>
        <span className="dazaze-usage-explanation">{t('analytics.explanation')}</span>
      </span>
    </label>
  );
}

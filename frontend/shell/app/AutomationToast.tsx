import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';

export const automationToastMs = 5000;

export interface AutomationToastData {
  // Grows with every toast, so a new one restarts the time and the bar.
  serial: number;
  title: string | null;
  arrivedAt: number;
  sessionId: string | null;
  workspace: string | null;
  agent: string;
}

function clock(ms: number): string {
  const at = new Date(ms);
  return `${at.getHours()}:${String(at.getMinutes()).padStart(2, '0')}`;
}

// "Automation started" at the top right when a routine run begins; it closes
// itself 5 s after it appeared, and a new one takes its place.
export function AutomationToast({
  toast,
  onView,
  onClose,
}: {
  toast: AutomationToastData;
  onView: (toast: AutomationToastData) => void;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  useEffect(() => {
    const timer = setTimeout(onClose, automationToastMs);
    return () => clearTimeout(timer);
  }, [toast.serial, onClose]);
  return (
    <div className="dazaze-toast" role="status" data-testid="automation-toast" key={toast.serial}>
      <div className="dazaze-toast-head">
        <span className="dazaze-toast-dot" aria-hidden="true" />
        <b>{t('toast.automation_started')}</b>
        <button
          type="button"
          className="dazaze-toast-dismiss"
          title={t('common.dismiss')}
          aria-label={t('common.dismiss')}
          onClick={onClose}
        >
          ✕
        </button>
      </div>
      <div className="dazaze-toast-line">
        {toast.title || t('toast.automation_fallback')} · {clock(toast.arrivedAt)}{' '}
        {t('toast.run_count')}
      </div>
      {toast.sessionId && (
        <button type="button" className="dazaze-toast-view" onClick={() => onView(toast)}>
          {t('toast.view_run')} ›
        </button>
      )}
      <div className="dazaze-toast-bar" key={`bar-${toast.serial}`} aria-hidden="true" />
    </div>
  );
}

import { useEffect, useId, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { setOnboarded } from '../api';
import { UsageConsentChoice } from '../analytics';
import { Icon } from '../icons';
import { Dialog } from '../layers/Dialog';

export type WelcomeChoice = 'models' | 'connections' | null;

// Greets the user on the first start, records on the local server that they
// were welcomed, and offers the first two steps with the usage-sharing
// choice. Every way out saves the flag first; a failed save keeps the
// dialog open with a line that asks to try again.
export function WelcomeDialog({ onDone }: { onDone: (choice: WelcomeChoice) => void }) {
  const { t } = useTranslation();
  const primary = useRef<HTMLButtonElement>(null);
  const headingId = useId();
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState(false);
  const running = useRef(false);
  const shown = useRef(true);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);

  const finish = async (choice: WelcomeChoice) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    setFailed(false);
    try {
      const answer = await setOnboarded(true);
      // An error answer (a refusal, or the server's `detail` or `error`) did
      // not save the flag either.
      if (answer.ok === false || answer.detail !== undefined || answer.error !== undefined)
        throw new Error('not saved');
      if (shown.current) onDone(choice);
    } catch {
      if (shown.current) setFailed(true);
    } finally {
      running.current = false;
      if (shown.current) setBusy(false);
    }
  };

  return (
    <Dialog
      className="dazaze-welcome"
      labelledBy={headingId}
      testId="welcome-dialog"
      initialFocus={primary}
      // Escape finishes like the close button, after the flag is saved.
      onClose={() => void finish(null)}
    >
      <button
        type="button"
        className="dazaze-welcome-close ocean-icon-button"
        aria-label={t('common.close')}
        disabled={busy}
        onClick={() => void finish(null)}
      >
        <Icon name="x" size={16} />
      </button>
      <div className="dazaze-welcome-mark">
        <Icon name="sparkle" size={28} />
      </div>
      <div className="dazaze-welcome-brand brand-wordmark">Tavrel Dazaze</div>
      <h1 id={headingId}>{t('welcome.heading')}</h1>
      <p className="dazaze-welcome-intro">{t('welcome.intro')}</p>
      <button
        ref={primary}
        type="button"
        className="btn btn-primary dazaze-welcome-primary"
        disabled={busy}
        onClick={() => void finish(null)}
      >
        {busy ? t('dazaze.preparing') : t('welcome.explore')}
        <Icon name="arrowRight" size={16} />
      </button>
      <div className="dazaze-welcome-options">
        <button
          type="button"
          className="dazaze-welcome-option"
          disabled={busy}
          onClick={() => void finish('models')}
        >
          <Icon name="sparkle" size={18} />
          <span>
            <b>{t('welcome.models')}</b>
            <span>{t('welcome.models_hint')}</span>
          </span>
          <Icon name="arrowRight" size={14} />
        </button>
        <button
          type="button"
          className="dazaze-welcome-option"
          disabled={busy}
          onClick={() => void finish('connections')}
        >
          <Icon name="phone" size={18} />
          <span>
            <b>{t('welcome.phone')}</b>
            <span>{t('welcome.phone_hint')}</span>
          </span>
          <Icon name="arrowRight" size={14} />
        </button>
      </div>
      {failed && (
        <p className="dazaze-welcome-error" role="alert">
          {t('welcome.retry')}
        </p>
      )}
      <UsageConsentChoice compact />
      <p className="dazaze-welcome-later">{t('welcome.later')}</p>
    </Dialog>
  );
}

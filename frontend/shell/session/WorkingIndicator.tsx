import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';

export const takingLongerAfterMs = 30_000;

export function formatElapsed(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')}`;
}

// "Working" while a turn runs. With a label it says that; without one it says
// the reply is being prepared, and after 30 s that it takes longer, with the
// time since it appeared, counted every second.
export function WorkingIndicator({ label }: { label?: string }) {
  const { t } = useTranslation();
  const [since] = useState(() => Date.now());
  const [now, setNow] = useState(since);
  useEffect(() => {
    if (label) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [label]);
  if (label)
    return (
      <div className="working" role="status" data-testid="working">
        {label}
      </div>
    );
  const elapsed = now - since;
  // Only the state is in the live region, so a screen reader hears "Preparing
  // your reply…" and later "Still working…" once each; the clock beside it is
  // for the eye and is not read out every second.
  return (
    <div className="working" data-testid="working">
      <span role="status">
        {elapsed >= takingLongerAfterMs ? t('app.reply_taking_longer') : t('app.preparing_reply')}
      </span>{' '}
      <span className="working-elapsed" aria-hidden="true">
        {formatElapsed(elapsed)}
      </span>
    </div>
  );
}

// The failure rule for the writes of the connected apps views that have no
// answer of their own to show (disconnect, allow, remove, answer a waiting
// message, switch a tool): a refusal or a failed request shows as one line
// where the user acted, with the server's own words when it gave some, and
// the page refreshes either way so it shows what the server holds.
import { useCallback, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { answerFailure, shownError } from '../shell/api';
import { useMountedRef } from '../shell/useMountedRef';

export interface Write {
  error: string;
  // Sends the write; `after` runs once it has settled, whatever the outcome.
  run: (send: () => Promise<unknown>, after?: () => void) => Promise<boolean>;
  clear: () => void;
}

export function useWrite(): Write {
  const { t } = useTranslation();
  const [error, setError] = useState('');
  const live = useMountedRef();
  const run = useCallback(
    async (send: () => Promise<unknown>, after?: () => void) => {
      const fallback = t('outcome.write_failed');
      setError('');
      let failure: string | null;
      try {
        const failed = answerFailure(await send());
        failure = failed === null ? null : failed || fallback;
      } catch (cause) {
        failure = shownError(cause, fallback);
      }
      if (live.current && failure !== null) setError(failure);
      after?.();
      return failure === null;
    },
    [live, t],
  );
  const clear = useCallback(() => setError(''), []);
  return { error, run, clear };
}

export function WriteError({ text }: { text: string }) {
  if (!text) return null;
  return (
    <div className="conn-error" role="alert">
      {text}
    </div>
  );
}

// The one rule for every button that starts a sign-in in the browser
// ("Connect", "Add account", "Add to Slack" and the rest): the start's
// answer is read, a refusal or a failed request is shown, the sign-in page
// the answer names is opened once — only an https address, and only through
// the opener — and the button is usable again shortly after, so a sign-in
// closed in the browser can simply be started again.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { answerFailure, shownError, type ApiAnswer } from '../shell/api';
import { openExternal } from '../shell/bridge';
import { useMountedRef } from '../shell/useMountedRef';
import { errorText } from './model';

// How long a started button reads "Check your browser…" before it can be
// pressed again.
export const signInHoldMs = 2500;

export interface SignInStart {
  // The request is out, or the sign-in was just started: the button reads
  // "Check your browser…" and is disabled.
  busy: boolean;
  // A start has succeeded at least once in this view.
  begun: boolean;
  error: string;
  // Sends the start; `onAnswer` may take a refused answer over (it returns
  // true when it did).
  start: (
    send: () => Promise<ApiAnswer>,
    onAnswer?: (answer: ApiAnswer) => boolean,
  ) => Promise<void>;
}

// The sign-in page of a start answer: its `authorize_url` when that is an
// https address; `unsafe` when the answer names one that is not.
export function signInPageOf(answer: unknown): { url: string | null; unsafe: boolean } {
  const value =
    typeof answer === 'object' && answer !== null
      ? (answer as Record<string, unknown>).authorize_url
      : undefined;
  if (value === undefined || value === null || value === '') return { url: null, unsafe: false };
  if (typeof value !== 'string') return { url: null, unsafe: true };
  try {
    return new URL(value).protocol === 'https:'
      ? { url: value, unsafe: false }
      : { url: null, unsafe: true };
  } catch {
    return { url: null, unsafe: true };
  }
}

export function useSignInStart(fallback: string): SignInStart {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const [begun, setBegun] = useState(false);
  const [error, setError] = useState('');
  const live = useMountedRef();
  const sending = useRef(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  const start = useCallback(
    async (send: () => Promise<ApiAnswer>, onAnswer?: (answer: ApiAnswer) => boolean) => {
      // A second press while one start is out or just started sends nothing.
      if (sending.current) return;
      sending.current = true;
      setBusy(true);
      setError('');
      const release = () => {
        sending.current = false;
        if (live.current) setBusy(false);
      };
      let answer: ApiAnswer;
      try {
        answer = await send();
      } catch (failure) {
        if (live.current) setError(shownError(failure, fallback));
        release();
        return;
      }
      if (!live.current) return;
      if (answerFailure(answer) !== null || answer.ok !== true) {
        release();
        if (onAnswer?.(answer)) return;
        setError(errorText(answer) || answerFailure(answer) || fallback);
        return;
      }
      const page = signInPageOf(answer);
      if (page.unsafe) setError(t('modal.unsafe_sign_in_address'));
      if (page.url) void openExternal(page.url);
      setBegun(true);
      timer.current = setTimeout(() => {
        timer.current = null;
        release();
      }, signInHoldMs);
    },
    [fallback, live, t],
  );
  return { busy, begun, error, start };
}

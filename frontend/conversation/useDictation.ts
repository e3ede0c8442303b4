// Local voice dictation as the composer sees it. The native status record is
// the truth: it is read at mount, after every action, after a cancel and
// whenever the voice settings announce a change; the composer never keeps a
// recording state of its own.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  cancelDictation,
  dictationLevel,
  getDictationStatus,
  listenDictationRecordingEnded,
  startDictation,
  stopDictation,
  type DictationStatus,
} from '../shell/bridge';
import { useEscapeLayer } from '../shell/layers/escapeLayers';
import { useMountedRef } from '../shell/useMountedRef';

export const voiceInputChangedEvent = 'fernwick:voice-input-changed';
export const levelPollMs = 100;
export const clockTickMs = 250;
export const levelBarCount = 14;

export function isDictationReady(status: DictationStatus | null | undefined): boolean {
  return Boolean(status && status.supported && status.model_verified && status.test_passed);
}

// Minutes, ":" and two-digit seconds.
export function formatElapsed(seconds: number): string {
  const whole = Math.max(0, Math.floor(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
}

// The height of each of the 14 bars, newest level on the right.
export function levelBarHeights(history: readonly number[]): number[] {
  return Array.from({ length: levelBarCount }, (_, i) => {
    const level = history[history.length - levelBarCount + i] ?? 0;
    return Math.round(4 + Math.min(1, Math.max(0, level)) * 24);
  });
}

// A failure whose message the composer shows as it is.
class DictationFailure extends Error {}

// The text with a dictated answer added after one blank.
export function appendDictated(text: string, answer: string): string {
  const spoken = answer.trim();
  if (spoken === '') return text;
  if (text.trim() === '') return spoken;
  return `${text.trimEnd()} ${spoken}`;
}

export interface Dictation {
  enabled: boolean;
  status: DictationStatus | null;
  ready: boolean;
  recording: boolean;
  busyLabel: string | null;
  transcribing: boolean;
  error: string | null;
  // Set when the recording ended by itself at its length limit; its text is
  // then in the composer, and this says why the recording stopped.
  notice: string | null;
  elapsed: number;
  levels: number[];
  toggle: () => Promise<void>;
}

export function useDictation(
  enabled: boolean,
  options: { onText: (answer: string) => void; onConfigure?: () => void; onFocus?: () => void },
): Dictation {
  const { t } = useTranslation();
  const [status, setStatus] = useState<DictationStatus | null>(null);
  const [busy, setBusy] = useState<'starting' | 'transcribing' | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [levels, setLevels] = useState<number[]>([]);
  const latest = useRef(options);
  latest.current = options;
  const statusRef = useRef(status);
  statusRef.current = status;
  const mounted = useMountedRef();

  const reread = useCallback(
    async (clearOnFailure: boolean) => {
      const next = await getDictationStatus();
      if (!mounted.current) return;
      if (next || clearOnFailure) setStatus(next);
    },
    [mounted],
  );

  useEffect(() => {
    if (!enabled) return;
    void reread(false);
    const onChange = (event: Event) => {
      const detail = (event as CustomEvent<DictationStatus | undefined>).detail;
      if (detail) setStatus(detail);
      else void reread(false);
    };
    window.addEventListener(voiceInputChangedEvent, onChange);
    return () => window.removeEventListener(voiceInputChangedEvent, onChange);
  }, [enabled, reread]);

  const recording = status?.recording === true;

  useEffect(() => {
    if (!enabled || !recording) {
      setElapsed(0);
      setLevels([]);
      return;
    }
    const started = Date.now();
    const clock = setInterval(
      () => setElapsed(Math.floor((Date.now() - started) / 1000)),
      clockTickMs,
    );
    // Each tick asks anew, whether or not the previous answer has come: a
    // slow answer must not make the bars stall.
    const level = setInterval(() => {
      void dictationLevel().then((value) => {
        if (typeof value === 'number' && mounted.current)
          setLevels((history) => [...history, value].slice(-levelBarCount));
      });
    }, levelPollMs);
    return () => {
      clearInterval(clock);
      clearInterval(level);
    };
  }, [enabled, recording, reread, mounted]);

  // A recording is a layer of the page: Escape cancels it when nothing opened
  // later lies over it (a menu opened meanwhile closes first).
  useEscapeLayer(enabled && recording, () => {
    void cancelDictation()
      .catch(() => {})
      .then(() => reread(false));
  });

  const toggle = useCallback(async () => {
    if (busy !== null) return;
    setError(null);
    setNotice(null);
    try {
      if (statusRef.current?.recording) {
        setBusy('transcribing');
        const answer = await stopDictation();
        if (answer === null || answer === undefined)
          throw new DictationFailure(t('composer.err_transcribe'));
        if (typeof answer === 'string' && answer.trim() !== '') latest.current.onText(answer);
        await reread(true);
        latest.current.onFocus?.();
      } else {
        let current = statusRef.current;
        if (!current) {
          current = await getDictationStatus();
          if (mounted.current && current) setStatus(current);
        }
        if (!current) throw new DictationFailure(t('composer.err_dictation_unavailable'));
        if (!isDictationReady(current)) {
          latest.current.onConfigure?.();
          return;
        }
        setBusy('starting');
        const started = await startDictation();
        if (!started || started.recording !== true)
          throw new DictationFailure(t('composer.err_mic_start'));
        if (mounted.current) setStatus(started);
      }
    } catch (reason) {
      if (!mounted.current) return;
      // Only the composer's own sentences are shown; a raw refusal of the
      // host reads as the general one.
      setError(
        reason instanceof DictationFailure
          ? reason.message
          : t('composer.err_dictation_unavailable'),
      );
      await reread(false);
    } finally {
      if (mounted.current) setBusy(null);
    }
  }, [busy, reread, t, mounted]);

  // At the length limit the host has stopped capturing; the recording ends
  // here as the user's stop would, so its text reaches the composer.
  const toggleRef = useRef(toggle);
  toggleRef.current = toggle;
  useEffect(() => {
    if (!enabled) return;
    return listenDictationRecordingEnded(() => {
      if (!statusRef.current?.recording) return;
      void toggleRef.current().then(() => {
        if (mounted.current) setNotice(t('composer.dictation_limit_reached'));
      });
    });
  }, [enabled, t, mounted]);

  return {
    enabled,
    status,
    ready: isDictationReady(status),
    recording: enabled && recording,
    busyLabel:
      busy === 'transcribing'
        ? t('composer.starting_transcribe')
        : busy === 'starting'
          ? t('composer.starting_mic')
          : null,
    transcribing: busy === 'transcribing',
    error,
    notice,
    elapsed,
    levels,
    toggle,
  };
}

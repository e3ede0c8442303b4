// Prepares local voice input for the composer: the voice model's download,
// verification, repair and deletion, and a microphone test whose success the
// host records. Every step is one dictation command of the desktop host; the
// view never decides the model's state itself, it only shows the status record
// that each command answers and passes it on to the rest of the page.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import {
  cancelDictationModelDownload,
  deleteDictationModel,
  downloadDictationModel,
  getDictationStatus,
  isDesktopShell,
  listenDictationDownloadProgress,
  listenDictationRecordingEnded,
  markDictationTestPassed,
  startDictation,
  stopDictation,
  verifyDictationModel,
  type DictationDownloadProgress,
  type DictationStatus,
} from '../shell/bridge';
import { Icon, PageHeading } from '../shell/icons';
import { voiceInputChangedEvent } from '../conversation';
import './voiceSettings.css';

export type VoiceActivity = 'idle' | 'verifying' | 'downloading' | 'testing' | 'transcribing';

// The size of the voice model file, shown before the host has told its own.
export const defaultModelBytes = 147_964_211;

export function formatMiB(bytes: number | null | undefined): string {
  const n = typeof bytes === 'number' && Number.isFinite(bytes) ? bytes : 0;
  return `${Math.round(n / 1024 / 1024)} MiB`;
}

// The host rejects with its own sentence, which is shown as it stands. A
// failure without any words would leave the alert empty and look like
// success, so it reads as the general sentence instead.
export function voiceErrorText(reason: unknown, t: TFunction): string {
  if (reason instanceof Error && reason.message !== '') return reason.message;
  if (typeof reason === 'string' && reason !== '') return reason;
  return t('settings.voice_action_failed');
}

export function downloadPercent(
  progress: DictationDownloadProgress | null,
  status: DictationStatus | null,
): number {
  const total = progress?.total_bytes || status?.model_bytes || 1;
  const done = progress?.downloaded_bytes || 0;
  return Math.min(100, Math.round((done * 100) / total));
}

// A failure with the view's own sentence.
class VoiceFailure extends Error {}

export function VoiceSettings() {
  const { t } = useTranslation();
  const inShell = isDesktopShell();
  const [status, setStatus] = useState<DictationStatus | null>(null);
  const [progress, setProgress] = useState<DictationDownloadProgress | null>(null);
  const [activity, setActivity] = useState<VoiceActivity>('idle');
  const [error, setError] = useState<string | null>(null);
  const [heard, setHeard] = useState('');
  const statusRef = useRef(status);
  statusRef.current = status;
  const open = useRef(true);
  // The opening reads the host once; a change of language afterwards only
  // changes the texts drawn below, so the opening takes the current
  // translation from here rather than starting over.
  const translate = useRef(t);
  translate.current = t;

  // The composer takes the announced record as its own status, so it is
  // announced even when the step ends after this view has closed.
  const publishStatus = useCallback((next: DictationStatus) => {
    if (open.current) setStatus(next);
    window.dispatchEvent(
      new CustomEvent<DictationStatus>(voiceInputChangedEvent, { detail: next }),
    );
  }, []);

  const show = useCallback(
    (reason: unknown) => {
      if (open.current) setError(voiceErrorText(reason, t));
    },
    [t],
  );

  const settle = useCallback(() => {
    if (open.current) setActivity('idle');
  }, []);

  // After a failed download or test the buttons must match the host again.
  const reread = useCallback(async () => {
    const next = await getDictationStatus();
    if (next) publishStatus(next);
  }, [publishStatus]);

  useEffect(() => {
    open.current = true;
    if (!inShell) return;
    // This opening's own results are dropped once it is over; a second
    // opening (a remount) reads everything afresh.
    let alive = true;
    const stopListening = listenDictationDownloadProgress((next) => {
      if (alive) setProgress(next);
    });
    void (async () => {
      const first = await getDictationStatus();
      if (!alive || !first) return;
      publishStatus(first);
      if (!first.model_installed || first.model_verified) return;
      setActivity('verifying');
      try {
        const verified = await verifyDictationModel();
        if (alive) publishStatus(verified);
      } catch (reason) {
        if (alive) setError(voiceErrorText(reason, translate.current));
      } finally {
        if (alive) setActivity('idle');
      }
    })();
    return () => {
      alive = false;
      open.current = false;
      stopListening();
    };
  }, [inShell, publishStatus]);

  const download = useCallback(async () => {
    setError(null);
    setProgress({ downloaded_bytes: 0, total_bytes: statusRef.current?.model_bytes ?? 0 });
    setActivity('downloading');
    try {
      publishStatus(await downloadDictationModel());
    } catch (reason) {
      show(reason);
      await reread();
    } finally {
      settle();
    }
  }, [publishStatus, reread, settle, show]);

  const stop = useCallback(async () => {
    // The running download ends with the host's cancel sentence, which the
    // download step shows; a failure of the request itself changes nothing.
    await cancelDictationModelDownload().catch(() => {});
  }, []);

  // A repair or a removal is busy from the press until the host answered:
  // a second press neither deletes again nor asks again.
  const changingModel = useRef(false);
  const [modelBusy, setModelBusy] = useState(false);
  const changeModel = useCallback(async (change: () => Promise<void>) => {
    if (changingModel.current) return;
    changingModel.current = true;
    setModelBusy(true);
    try {
      await change();
    } finally {
      changingModel.current = false;
      if (open.current) setModelBusy(false);
    }
  }, []);

  const repair = useCallback(
    () =>
      changeModel(async () => {
        setError(null);
        try {
          publishStatus(await deleteDictationModel());
        } catch (reason) {
          show(reason);
          return;
        }
        await download();
      }),
    [changeModel, download, publishStatus, show],
  );

  const remove = useCallback(
    () =>
      changeModel(async () => {
        if (!window.confirm(t('settings.voice_delete_confirm'))) return;
        setError(null);
        try {
          publishStatus(await deleteDictationModel());
          if (open.current) {
            setHeard('');
            setProgress(null);
          }
        } catch (reason) {
          show(reason);
        }
      }),
    [changeModel, publishStatus, show, t],
  );

  // One press at a time: a second press while the first one's command is
  // still out would start a second recording, whose refusal would stand
  // beside a test that works.
  const testing = useRef(false);
  const test = useCallback(async () => {
    const current = statusRef.current;
    if (current?.supported !== true || current.model_verified !== true) return;
    if (testing.current) return;
    testing.current = true;
    setError(null);
    try {
      if (current.recording) {
        setActivity('transcribing');
        const answer = await stopDictation();
        const spoken = typeof answer === 'string' ? answer.trim() : '';
        if (open.current) setHeard(spoken);
        if (spoken === '') throw new VoiceFailure(t('settings.voice_no_speech'));
        publishStatus(await markDictationTestPassed());
      } else {
        setHeard('');
        setActivity('testing');
        publishStatus(await startDictation());
      }
    } catch (reason) {
      show(reason);
      await reread();
    } finally {
      testing.current = false;
      settle();
    }
  }, [publishStatus, reread, settle, show, t]);

  // A test recording that reaches the host's length limit ends as the
  // second press would, so that what was heard is shown.
  const testRef = useRef(test);
  testRef.current = test;
  useEffect(() => {
    if (!inShell) return;
    return listenDictationRecordingEnded(() => {
      if (statusRef.current?.recording) void testRef.current();
    });
  }, [inShell]);

  const heading = (
    <PageHeading title={t('settings.tab.voice')} subtitle={t('settings.voice_intro')} />
  );

  if (!inShell) {
    return (
      <div className="voice-settings" data-testid="voice-settings">
        {heading}
        <div className="voice-card">{t('settings.voice_desktop_only')}</div>
      </div>
    );
  }

  const downloading = activity === 'downloading' || status?.download_in_progress === true;
  const total = progress?.total_bytes || status?.model_bytes || 1;
  const percent = downloadPercent(progress, status);
  const verified = status?.model_verified === true;
  const ready =
    status?.supported === true && status.model_verified === true && status.test_passed === true;
  const recording = status?.recording === true;
  const transcribing = activity === 'transcribing';
  const canTest = status?.supported === true && verified && !transcribing && activity !== 'testing';

  let modelAction;
  if (verified) {
    modelAction = (
      <>
        <span className="voice-badge voice-badge-ok">{t('settings.voice_verified')}</span>
        <button
          type="button"
          className="voice-button voice-repair"
          disabled={modelBusy}
          aria-busy={modelBusy}
          onClick={() => void repair()}
        >
          {t('settings.voice_repair')}
        </button>
        <button
          type="button"
          className="voice-button voice-button-danger voice-delete"
          disabled={modelBusy}
          aria-busy={modelBusy}
          onClick={() => void remove()}
        >
          {t('settings.voice_delete')}
        </button>
      </>
    );
  } else if (downloading) {
    modelAction = (
      <button type="button" className="voice-button voice-stop" onClick={() => void stop()}>
        {t('common.stop')}
      </button>
    );
  } else if (activity === 'verifying') {
    modelAction = <span className="voice-muted">{t('settings.voice_verifying')}</span>;
  } else {
    modelAction = (
      <button
        type="button"
        className="voice-button voice-button-primary voice-download"
        disabled={status?.supported !== true}
        onClick={() => void download()}
      >
        {t('settings.voice_download')}
      </button>
    );
  }

  // While the recording is being turned into text the last status still says
  // recording; the button then tells what is happening rather than offering
  // to stop a recording that has already ended.
  const testLabel = transcribing
    ? t('settings.voice_transcribing')
    : recording
      ? t('settings.voice_stop_check')
      : ready
        ? t('settings.voice_test_again')
        : t('settings.voice_test_mic');

  return (
    <div className="voice-settings" data-testid="voice-settings">
      {heading}
      <p className="voice-private">
        <span className="voice-private-title">{t('settings.voice_private_title')}</span>{' '}
        {t('settings.voice_private_body')}
      </p>
      {status?.supported === false && (
        <p className="voice-unsupported" data-testid="voice-compatibility">
          {status.compatibility_reason || t('settings.voice_unsupported')}
        </p>
      )}
      <section className="voice-card" data-testid="voice-model-card">
        <div className="voice-row">
          <Icon name="mic" size={18} className="voice-icon" />
          <div className="voice-text">
            <div className="voice-title">{t('settings.voice_whisper_title')}</div>
            <div className="voice-hint">
              {verified
                ? t('settings.voice_installed', { size: formatMiB(status?.model_bytes) })
                : t('settings.voice_not_installed', {
                    size: formatMiB(status?.model_bytes || defaultModelBytes),
                  })}
            </div>
          </div>
          <div className="voice-actions">{modelAction}</div>
        </div>
        {downloading && (
          <div className="voice-row voice-progress-row" data-testid="voice-progress">
            <div
              className="voice-bar"
              role="progressbar"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent}
            >
              <div className="voice-bar-fill" style={{ width: `${percent}%` }} />
            </div>
            <span className="voice-hint">
              {t('settings.voice_dl_progress', {
                done: formatMiB(progress?.downloaded_bytes ?? 0),
                total: formatMiB(total),
              })}
            </span>
            <span className="voice-percent">{`${percent}%`}</span>
          </div>
        )}
      </section>
      <section className="voice-card" data-testid="voice-mic-card">
        <div className="voice-row">
          <Icon
            name="mic"
            size={18}
            className={ready ? 'voice-icon voice-icon-ready' : 'voice-icon voice-icon-muted'}
          />
          <div className="voice-text">
            <div className="voice-title">{t('settings.voice_mic_test_title')}</div>
            <div className="voice-hint">
              {ready ? t('settings.voice_mic_test_ready') : t('settings.voice_mic_test_pending')}
            </div>
          </div>
          <div className="voice-actions">
            {ready && (
              <span className="voice-badge voice-badge-ok">
                {'● '}
                {t('settings.voice_ready_badge')}
              </span>
            )}
            <button
              type="button"
              className="voice-button voice-test"
              disabled={!canTest}
              onClick={() => void test()}
            >
              {testLabel}
            </button>
          </div>
        </div>
        {recording && !transcribing && (
          <div className="voice-row voice-listening" role="status">
            {t('settings.voice_listening')}
          </div>
        )}
        {heard !== '' && (
          <div className="voice-row voice-heard" data-testid="voice-heard">
            {`“${heard}”`}
          </div>
        )}
      </section>
      {error && (
        <div className="voice-error" role="alert">
          {error}
        </div>
      )}
    </div>
  );
}

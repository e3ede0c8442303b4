import { nativeApi } from './native';
import type { DictationDownloadProgress, UpdateInfo } from './commands';

export const updateAvailableEvent = 'tavrel:update-available';

// Subscribes to one host event. The host's listen() answers its unsubscribe
// function asynchronously; an unsubscribe requested before that arrives is
// remembered and carried out as soon as it does.
function listenHostEvent<T>(name: string, callback: (payload: T) => void): () => void {
  const api = nativeApi();
  if (!api) return () => {};
  let unlisten: (() => void) | null = null;
  let cancelled = false;
  Promise.resolve()
    .then(() =>
      api.listen<T>(name, (event) => {
        if (!cancelled) callback(event.payload);
      }),
    )
    .then(
      (stop) => {
        if (cancelled) stop();
        else unlisten = stop;
      },
      () => {},
    );
  return () => {
    cancelled = true;
    if (unlisten) {
      const stop = unlisten;
      unlisten = null;
      stop();
    }
  };
}

// Follows the host's download progress.
export function listenDictationDownloadProgress(
  callback: (progress: DictationDownloadProgress) => void,
): () => void {
  return listenHostEvent('dictation-download-progress', callback);
}

// A recording that reached its length limit has stopped capturing by
// itself; whoever shows it ends it as a stop would, to get its text.
export type DictationRecordingEnded = { reason: string };
export function listenDictationRecordingEnded(
  callback: (ended: DictationRecordingEnded) => void,
): () => void {
  return listenHostEvent('dictation-recording-ended', callback);
}

export function announceUpdate(info: UpdateInfo): void {
  window.dispatchEvent(new CustomEvent<UpdateInfo>(updateAvailableEvent, { detail: info }));
}

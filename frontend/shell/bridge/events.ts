import { nativeApi } from './native';
import type { DictationDownloadProgress, UpdateInfo } from './commands';

export const updateAvailableEvent = 'tavrel:update-available';

// Subscribes to the host's download progress. The host's listen() answers its
// unsubscribe function asynchronously; an unsubscribe requested before that
// arrives is remembered and carried out as soon as it does.
export function listenDictationDownloadProgress(
  callback: (progress: DictationDownloadProgress) => void,
): () => void {
  const api = nativeApi();
  if (!api) return () => {};
  let unlisten: (() => void) | null = null;
  let cancelled = false;
  Promise.resolve()
    .then(() =>
      api.listen<DictationDownloadProgress>('dictation-download-progress', (event) => {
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

export function announceUpdate(info: UpdateInfo): void {
  window.dispatchEvent(new CustomEvent<UpdateInfo>(updateAvailableEvent, { detail: info }));
}

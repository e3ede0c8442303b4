// The settings the root reads from the server: the first answer comes with
// the boot, and the settings are read again whenever the user leaves one
// view for another but the settings page, and while a local model loads.
import { useCallback, useEffect, useRef, useState } from 'react';
import { accepted, fetchSettings, type ApiAnswer } from '../api';
import { usePollWhileVisible } from '../../conversation/usePollWhileVisible';
import { initialSettings, readRootSettings, type RootSettings } from './rootSettings';

const localLoadingPrefixes = ['llamacpp:', 'ollama:'];

// True while this computer's configured model is a local one that is not
// ready yet: the settings are then read again until it is.
export function localModelLoading(settings: RootSettings): boolean {
  return (
    settings.configuredModel !== null &&
    settings.modelReady !== true &&
    localLoadingPrefixes.some((prefix) => settings.configuredModel!.startsWith(prefix))
  );
}

export function useRootSettings(view: string) {
  const [settings, setSettings] = useState<RootSettings>(initialSettings);
  const applySettings = useCallback(
    (answer: ApiAnswer) => setSettings((previous) => readRootSettings(answer, previous)),
    [],
  );
  const refreshSettings = useCallback(async () => {
    try {
      // A refusal is no settings record: read as one, it would empty the
      // models and turn every setting to its default until the next read.
      applySettings(accepted(await fetchSettings()));
    } catch {
      // The last values stay.
    }
  }, [applySettings]);
  const shownView = useRef(view);
  useEffect(() => {
    if (shownView.current === view) return;
    shownView.current = view;
    if (view !== 'settings') void refreshSettings();
  }, [view, refreshSettings]);
  return { settings, applySettings, refreshSettings };
}

// While this computer's local model loads (after the boot, with no remote
// machine chosen), the settings are read again on the visible page's poll.
export function useLocalModelPoll(
  watched: boolean,
  settings: RootSettings,
  refreshSettings: () => Promise<void>,
): void {
  usePollWhileVisible(watched && localModelLoading(settings), refreshSettings);
}

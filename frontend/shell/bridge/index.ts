export {
  isDesktopShell,
  platform,
  platformFromUserAgent,
  isMacOS,
  osMajorVersion,
} from './environment';
export type { Platform } from './environment';
export { invokeOrNull, invokeOrThrow, errorText, DESKTOP_ONLY_MESSAGE } from './invoke';
export * from './commands';
export { pickFolder } from './pickFolder';
export {
  listenDictationDownloadProgress,
  listenDictationRecordingEnded,
  announceUpdate,
  updateAvailableEvent,
} from './events';
export type { DictationRecordingEnded } from './events';
export { openExternal, externalUrlScheme } from './openExternal';
export { shouldStartWindowDrag, handleTopBarPointerDown, noDragSelector } from './windowDrag';
export { WindowButtons } from './WindowButtons';
export { useAppVersion, appVersionText } from './useAppVersion';
export { LegalLinks, legalUrl, legalSiteBase } from './LegalLinks';
export type { NativeApi, NativeWindow, NativeEvent } from './native';

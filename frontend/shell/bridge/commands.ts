import { invokeOrNull, invokeOrThrow } from './invoke';

// The host's dictation status record, with its keys in the host's order.
export type DictationStatus = {
  recording: boolean;
  model_installed: boolean;
  model_verified: boolean;
  test_passed: boolean;
  download_in_progress: boolean;
  model_name: string;
  model_bytes: number;
  supported: boolean;
  device_summary: string;
  compatibility_reason: string | null;
};

export type UpdateInfo = { version: string; notes: string; url: string };

export type DictationDownloadProgress = { downloaded_bytes: number; total_bytes: number };

export async function pickFolderNative(): Promise<string | null> {
  const path = await invokeOrNull<unknown>('pick_folder');
  return typeof path === 'string' && path !== '' ? path : null;
}

export async function getAutostart(): Promise<boolean> {
  return (await invokeOrNull<unknown>('get_autostart')) === true;
}

// The setters answer the state that holds after the attempt, or null when
// the host gave no answer (a failed command), so that a refused switch-off
// is never read as off.
async function stateAfter(command: string, enabled: boolean): Promise<boolean | null> {
  const now = await invokeOrNull<unknown>(command, { enabled });
  return typeof now === 'boolean' ? now : null;
}

export async function setAutostart(enabled: boolean): Promise<boolean | null> {
  return stateAfter('set_autostart', enabled);
}

export async function getKeepAwake(): Promise<boolean> {
  return (await invokeOrNull<unknown>('get_keep_awake')) === true;
}

export async function setKeepAwake(enabled: boolean): Promise<boolean | null> {
  return stateAfter('set_keep_awake', enabled);
}

export async function startWindowDrag(): Promise<void> {
  await invokeOrNull('start_window_drag');
}

export function getDictationStatus(): Promise<DictationStatus | null> {
  return invokeOrNull<DictationStatus>('get_dictation_status');
}

export async function dictationLevel(): Promise<number | null> {
  const level = await invokeOrNull<unknown>('dictation_level');
  return typeof level === 'number' && Number.isFinite(level) ? level : null;
}

export function startDictation(): Promise<DictationStatus> {
  return invokeOrThrow<DictationStatus>('start_dictation');
}

export function stopDictation(): Promise<string> {
  return invokeOrThrow<string>('stop_dictation');
}

export async function cancelDictation(): Promise<void> {
  await invokeOrThrow('cancel_dictation');
}

export function downloadDictationModel(): Promise<DictationStatus> {
  return invokeOrThrow<DictationStatus>('download_dictation_model');
}

export async function cancelDictationModelDownload(): Promise<void> {
  await invokeOrThrow('cancel_dictation_model_download');
}

export function verifyDictationModel(): Promise<DictationStatus> {
  return invokeOrThrow<DictationStatus>('verify_dictation_model');
}

export function markDictationTestPassed(): Promise<DictationStatus> {
  return invokeOrThrow<DictationStatus>('mark_dictation_test_passed');
}

export function deleteDictationModel(): Promise<DictationStatus> {
  return invokeOrThrow<DictationStatus>('delete_dictation_model');
}

export async function getAppVersion(): Promise<string | null> {
  const version = await invokeOrNull<unknown>('app_version');
  return typeof version === 'string' ? version : null;
}

let pendingUpdateCheck: Promise<UpdateInfo | null> | null = null;

// Several views may ask at once (the banner, the version label, the update
// settings); they share one call to the host and all see its outcome.
export function checkForUpdate(): Promise<UpdateInfo | null> {
  if (pendingUpdateCheck) return pendingUpdateCheck;
  const call = invokeOrThrow<UpdateInfo | null>('check_for_update').then((info) => info ?? null);
  pendingUpdateCheck = call;
  const clear = () => {
    if (pendingUpdateCheck === call) pendingUpdateCheck = null;
  };
  call.then(clear, clear);
  return call;
}

export async function installUpdate(): Promise<void> {
  await invokeOrThrow('install_update');
}

export async function openCreationStudio(url: string): Promise<void> {
  await invokeOrThrow('open_creation_studio', { url });
}

export async function closeCreationStudio(): Promise<void> {
  await invokeOrThrow('close_creation_studio');
}

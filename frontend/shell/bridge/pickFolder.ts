import { isDesktopShell } from './environment';
import { pickFolderNative } from './commands';

type ServerFolderPicker = () => Promise<string | null | undefined>;

let serverPicker: Promise<ServerFolderPicker> | null = null;

// The server's folder picker is only needed in a plain browser, so its module
// is loaded the first time someone asks for a folder there.
function loadServerPicker(): Promise<ServerFolderPicker> {
  if (!serverPicker) {
    serverPicker = import('../api/pickFolderViaServer').then(
      (module) => module.pickFolderViaServer,
    );
    serverPicker.catch(() => {
      serverPicker = null;
    });
  }
  return serverPicker;
}

export async function pickFolder(): Promise<string | null> {
  if (isDesktopShell()) return pickFolderNative();
  try {
    const pick = await loadServerPicker();
    const path = await pick();
    return typeof path === 'string' && path !== '' ? path : null;
  } catch {
    return null;
  }
}

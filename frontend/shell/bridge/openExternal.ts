import { nativeApi } from './native';

const allowedSchemes = new Set(['http:', 'https:', 'mailto:', 'tel:']);

// Only addresses that open a web page, a mail draft or a dialler leave the
// page. Anything else (script, data or file addresses, custom schemes that
// could start another program) is refused before it reaches the system.
export function externalUrlScheme(url: string): string | null {
  try {
    const protocol = new URL(url).protocol.toLowerCase();
    return allowedSchemes.has(protocol) ? protocol : null;
  } catch {
    return null;
  }
}

function openInNewBrowsingContext(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}

// Resolves true when the address was handed over. In the shell the system's
// default handler opens it; only when the host offers no opener at all does
// the page open it itself. When the opener refuses an address the page does
// not retry on its own, since that would bypass the host's decision.
export async function openExternal(url: string): Promise<boolean> {
  if (externalUrlScheme(url) === null) {
    console.warn('Refused to open an address that is not http, https, mailto or tel.');
    return false;
  }
  const api = nativeApi();
  if (!api) {
    openInNewBrowsingContext(url);
    return true;
  }
  const opener = api.opener;
  if (!opener || typeof opener.openUrl !== 'function') {
    openInNewBrowsingContext(url);
    return true;
  }
  try {
    await opener.openUrl(url);
    return true;
  } catch {
    return false;
  }
}

// Files from a server (board attachments, persona screenshots) are shown only
// as the kinds of picture the page can draw safely, and the kind is read from
// the bytes themselves: a server's media type is only its word. An SVG, an
// HTML page or anything else is kept as plain bytes to save, so that no file
// of a server can ever open as a document of the page's own origin.

export type SafeImageType = 'image/png' | 'image/jpeg' | 'image/gif' | 'image/webp' | 'image/bmp';

const startsWith = (bytes: Uint8Array, mark: readonly number[], at = 0) =>
  bytes.length >= at + mark.length && mark.every((b, i) => bytes[at + i] === b);
const ascii = (text: string) => Array.from(text, (c) => c.charCodeAt(0));

// The picture kind that the first bytes announce, or null when they announce
// none of the kinds drawn here.
export function sniffImageType(bytes: Uint8Array): SafeImageType | null {
  if (startsWith(bytes, [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])) return 'image/png';
  if (startsWith(bytes, [0xff, 0xd8, 0xff])) return 'image/jpeg';
  if (startsWith(bytes, ascii('GIF87a')) || startsWith(bytes, ascii('GIF89a'))) return 'image/gif';
  if (startsWith(bytes, ascii('RIFF')) && startsWith(bytes, ascii('WEBP'), 8)) return 'image/webp';
  if (startsWith(bytes, ascii('BM')) && bytes.length >= 26) return 'image/bmp';
  return null;
}

export interface ServerFile {
  // A local object address of the bytes; the caller releases it.
  address: string;
  // True when the bytes are a picture of a kind drawn here.
  image: boolean;
}

// The answer's bytes under a type decided from their content: a safe picture
// type, or "application/octet-stream", which no browser shows as a page.
export async function serverFile(response: Response): Promise<ServerFile> {
  const bytes = new Uint8Array(await response.arrayBuffer());
  const type = sniffImageType(bytes);
  const blob = new Blob([bytes], { type: type ?? 'application/octet-stream' });
  return { address: URL.createObjectURL(blob), image: type !== null };
}

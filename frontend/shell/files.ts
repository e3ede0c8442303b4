// Files the user picks, read for the server, and texts put on the clipboard.

const chunkBytes = 32768;

async function fileBytes(file: Blob): Promise<Uint8Array> {
  if (typeof file.arrayBuffer === 'function') return new Uint8Array(await file.arrayBuffer());
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(new Uint8Array(reader.result as ArrayBuffer));
    reader.onerror = () => reject(reader.error ?? new Error('The file could not be read.'));
    reader.readAsArrayBuffer(file);
  });
}

// The standard Base64 text of a file's bytes. The byte string is built in
// pieces, because one call over a large file's bytes would overflow the
// argument limit of String.fromCharCode.
export async function fileToBase64(file: Blob): Promise<string> {
  const bytes = await fileBytes(file);
  let binary = '';
  for (let at = 0; at < bytes.length; at += chunkBytes) {
    binary += String.fromCharCode(...bytes.subarray(at, at + chunkBytes));
  }
  return btoa(binary);
}

// Writes a text to the clipboard; resolves false when the page may not
// (no clipboard, a refusal), and never fails.
export function copyText(text: string): Promise<boolean> {
  return Promise.resolve()
    .then(() => navigator.clipboard.writeText(text))
    .then(
      () => true,
      () => false,
    );
}

// The attachment list a message carries: its identity rule and the merge
// that keeps at most eight and never the same file twice.
import type { Attachment } from '../shell/api';

export type { Attachment };

export const maxAttachments = 8;

export function attachmentKey(a: Attachment): string {
  if (a.kind === 'text') return `t:${a.name}:${a.text.length}`;
  return `${a.kind.charAt(0)}:${a.name}:${a.data_url.length}`;
}

export function mergeAttachments(
  held: readonly Attachment[],
  added: readonly Attachment[],
): Attachment[] {
  const keys = new Set(held.map(attachmentKey));
  const out = [...held];
  for (const a of added) {
    const key = attachmentKey(a);
    if (keys.has(key)) continue;
    keys.add(key);
    out.push(a);
  }
  return out.slice(0, maxAttachments);
}

// The size an attachment takes in a stored draft, to drop the largest first
// when storage refuses the whole draft.
export function attachmentWeight(a: Attachment): number {
  return a.kind === 'text' ? a.text.length : a.data_url.length;
}

export function isAttachment(value: unknown): value is Attachment {
  if (typeof value !== 'object' || value === null) return false;
  const a = value as Record<string, unknown>;
  if (typeof a.name !== 'string' || typeof a.mime !== 'string') return false;
  if (a.kind === 'text') return typeof a.text === 'string';
  return (a.kind === 'image' || a.kind === 'pdf') && typeof a.data_url === 'string';
}

// Only a picture held in the message itself is drawn; an address elsewhere
// would make the page fetch it just by showing the message.
export function inlineImage(dataUrl: unknown): string | null {
  return typeof dataUrl === 'string' && dataUrl.startsWith('data:image/') ? dataUrl : null;
}

// Every file, of any kind, may be at most 10 MiB.
export const maxAttachmentBytes = 10_485_760;
export const pdfDefaultMaxPages = 20;
export const pdfDefaultMaxMb = 10;
const bytesPerMb = 1_048_576;

export const textFileExtensions = [
  'txt',
  'md',
  'markdown',
  'csv',
  'tsv',
  'json',
  'yaml',
  'yml',
  'log',
  'ini',
  'toml',
  'py',
  'js',
  'ts',
  'tsx',
  'jsx',
  'rs',
  'go',
  'java',
  'c',
  'h',
  'cpp',
  'sh',
  'html',
  'htm',
  'css',
  'sql',
  'xml',
] as const;

const textExtensionSet = new Set<string>(textFileExtensions);

function extensionOf(name: string): string {
  const dot = name.lastIndexOf('.');
  return dot < 0 ? '' : name.slice(dot + 1).toLowerCase();
}

export function isPdfFile(file: Pick<File, 'type' | 'name'>): boolean {
  return file.type === 'application/pdf' || file.name.toLowerCase().endsWith('.pdf');
}

// Which kind of attachment a file can become, or null when it cannot be
// attached. An image type wins over a ".pdf" name.
export function attachmentKindOf(file: Pick<File, 'type' | 'name'>): Attachment['kind'] | null {
  if (file.type.startsWith('image/')) return 'image';
  if (isPdfFile(file)) return 'pdf';
  if (file.type.startsWith('text/') || textExtensionSet.has(extensionOf(file.name))) return 'text';
  return null;
}

function readWith(start: (reader: FileReader) => void): Promise<string | null> {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(typeof reader.result === 'string' ? reader.result : null);
    reader.onerror = () => resolve(null);
    reader.onabort = () => resolve(null);
    try {
      start(reader);
    } catch {
      resolve(null);
    }
  });
}

// Reads one file into an attachment. A file of another kind, one over the
// size limit, or one that cannot be read gives nothing. The size is checked
// before anything is read, so a huge file never enters memory.
export async function readAttachment(file: File): Promise<Attachment | null> {
  const kind = attachmentKindOf(file);
  if (kind === null || file.size > maxAttachmentBytes) return null;
  if (kind === 'text') {
    const text = await readWith((r) => r.readAsText(file));
    if (text === null) return null;
    return { kind, name: file.name || 'file.txt', mime: file.type, text };
  }
  const dataUrl = await readWith((r) => r.readAsDataURL(file));
  if (dataUrl === null) return null;
  if (kind === 'image')
    return { kind, name: file.name || 'image', mime: file.type, data_url: dataUrl };
  return { kind, name: file.name || 'file.pdf', mime: 'application/pdf', data_url: dataUrl };
}

export type AttachNotice =
  | { key: 'composer.pdf_too_big'; values: { name: string; mb: string; limit: number } }
  | { key: 'composer.pdf_too_many_pages'; values: { name: string; pages: number; limit: number } }
  | { key: 'composer.pdf_unreadable'; values: { name: string; error: string | null } };

export interface AttachServices {
  // The local server's settings (for the PDF limits); may reject.
  settings: () => Promise<Record<string, unknown>>;
  // The page count of a PDF; may reject.
  inspect: (dataUrl: string) => Promise<Record<string, unknown>>;
}

function positiveLimit(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : fallback;
}

// Checks and reads files chosen by the user. Only PDF limits and unreadable
// PDFs are reported, through `notice`, the last one winning; other files
// that cannot be attached are dropped without a word.
export async function prepareAttachments(
  files: readonly File[],
  services: AttachServices,
  notice: (n: AttachNotice) => void,
): Promise<Attachment[]> {
  let maxPages = pdfDefaultMaxPages;
  let maxMb = pdfDefaultMaxMb;
  if (files.some((f) => attachmentKindOf(f) === 'pdf')) {
    try {
      const settings = await services.settings();
      maxPages = positiveLimit(settings.pdf_max_pages, maxPages);
      maxMb = positiveLimit(settings.pdf_max_mb, maxMb);
    } catch {
      // The defaults stay in force.
    }
  }
  const candidates = files.filter((f) => {
    if (attachmentKindOf(f) !== 'pdf' || f.size <= maxMb * bytesPerMb) return true;
    notice({
      key: 'composer.pdf_too_big',
      values: { name: f.name, mb: (f.size / bytesPerMb).toFixed(1), limit: maxMb },
    });
    return false;
  });
  const read = (await Promise.all(candidates.map(readAttachment))).filter(
    (a): a is Attachment => a !== null,
  );
  const kept: Attachment[] = [];
  for (const a of read) {
    if (a.kind === 'pdf' && a.data_url) {
      let answer: Record<string, unknown>;
      try {
        answer = await services.inspect(a.data_url);
      } catch {
        kept.push(a);
        continue;
      }
      if (answer.ok === true) {
        const pages = typeof answer.pages === 'number' ? answer.pages : 0;
        if (pages > maxPages) {
          notice({
            key: 'composer.pdf_too_many_pages',
            values: { name: a.name, pages, limit: maxPages },
          });
          continue;
        }
      } else {
        notice({
          key: 'composer.pdf_unreadable',
          values: {
            name: a.name,
            error: typeof answer.error === 'string' && answer.error ? answer.error : null,
          },
        });
        continue;
      }
    }
    kept.push(a);
  }
  return kept;
}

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

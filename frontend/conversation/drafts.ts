// The unsent message of each session, kept in browser storage so that it
// survives switching sessions and reloading the page.
import { attachmentWeight, isAttachment, type Attachment } from './attachments';
import { localStore } from '../shell/storage';

export const draftKeyPrefix = 'fernwick:composer-draft:v1:';

export interface DraftSkill {
  name: string;
  [key: string]: unknown;
}

export interface ComposerDraft {
  text: string;
  attachments: Attachment[];
  skill: DraftSkill | null;
  // Names of attachments that storage could not hold when the draft was
  // saved; the composer tells the user they did not come back.
  omitted?: string[];
}

export function draftKey(sessionId: string): string {
  return `${draftKeyPrefix}${sessionId}`;
}


export function loadDraft(sessionId: string | null | undefined): ComposerDraft | null {
  if (!sessionId) return null;
  let raw: string | null = null;
  try {
    raw = localStore()?.getItem(draftKey(sessionId)) ?? null;
  } catch {
    return null;
  }
  if (raw === null) return null;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null || Array.isArray(value)) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.text !== 'string') return null;
  const draft: ComposerDraft = {
    text: record.text,
    attachments: Array.isArray(record.attachments) ? record.attachments.filter(isAttachment) : [],
    skill:
      typeof record.skill === 'object' &&
      record.skill !== null &&
      typeof (record.skill as DraftSkill).name === 'string'
        ? (record.skill as DraftSkill)
        : null,
  };
  if (Array.isArray(record.omitted)) {
    const omitted = record.omitted.filter((n): n is string => typeof n === 'string');
    if (omitted.length) draft.omitted = omitted;
  }
  return draft;
}

// What became of a save: stored whole, removed (the draft was empty),
// stored without some attachments (their names in `omitted`), or not stored
// at all. In the last case the stored entry is removed too, so an older
// draft can never come back in place of the one the user wrote.
export type DraftSaveResult =
  { status: 'saved' | 'removed' } | { status: 'partial'; omitted: string[] } | { status: 'failed' };

function isEmpty(draft: Pick<ComposerDraft, 'text' | 'attachments' | 'skill'>): boolean {
  return draft.text.trim() === '' && draft.attachments.length === 0 && !draft.skill;
}

export function saveDraft(
  sessionId: string | null | undefined,
  draft: Pick<ComposerDraft, 'text' | 'attachments' | 'skill'>,
): DraftSaveResult {
  if (!sessionId) return { status: 'failed' };
  const store = localStore();
  const key = draftKey(sessionId);
  if (isEmpty(draft)) {
    try {
      store?.removeItem(key);
    } catch {
      // Nothing is lost: there was nothing to keep.
    }
    return { status: 'removed' };
  }
  if (!store) return { status: 'failed' };
  // Try the whole draft, then without its largest attachments one by one:
  // the text the user typed must survive even when a big file cannot.
  const kept = [...draft.attachments];
  const omitted: string[] = [];
  const byWeight = [...draft.attachments].sort((a, b) => attachmentWeight(b) - attachmentWeight(a));
  for (;;) {
    const record: ComposerDraft = {
      text: draft.text,
      attachments: kept,
      skill: draft.skill ?? null,
    };
    if (omitted.length) record.omitted = omitted;
    try {
      store.setItem(key, JSON.stringify(record));
      return omitted.length ? { status: 'partial', omitted } : { status: 'saved' };
    } catch {
      const largest = byWeight.shift();
      if (!largest) break;
      kept.splice(kept.indexOf(largest), 1);
      omitted.push(largest.name);
    }
  }
  try {
    store.removeItem(key);
  } catch {
    // The entry may stay behind only if storage refuses removals as well.
  }
  return { status: 'failed' };
}

export function clearDraft(sessionId: string | null | undefined): void {
  if (!sessionId) return;
  try {
    localStore()?.removeItem(draftKey(sessionId));
  } catch {
    // Removing is best effort; a stale draft is replaced by the next save.
  }
}

// Drafts against jsdom's real storage, whose quota refuses large writes just
// as a browser's does.
import { afterEach, describe, expect, it } from 'vitest';
import type { Attachment } from './attachments';
import { mergeAttachments } from './attachments';
import { clearDraft, draftKey, loadDraft, saveDraft } from './drafts';

afterEach(() => localStorage.clear());

// Fills the storage with other data until not one more character fits.
function fillStorage() {
  let low = 0;
  let high = 10_000_000;
  while (low < high) {
    const size = Math.ceil((low + high) / 2);
    try {
      localStorage.setItem('filler', 'f'.repeat(size));
      low = size;
    } catch {
      high = size - 1;
    }
  }
  localStorage.setItem('filler', 'f'.repeat(low));
}

const image = (name: string, size: number): Attachment => ({
  kind: 'image',
  name,
  mime: 'image/png',
  data_url: `data:image/png;base64,${'A'.repeat(size)}`,
});
const note: Attachment = { kind: 'text', name: 'notes.md', mime: 'text/markdown', text: '# Notes' };
const skill = { name: 'deploy', description: 'Ships it', scope: 'global', enabled: true };

describe('draft round trip', () => {
  it.each([
    ['text only', { text: 'Draft one', attachments: [], skill: null }],
    [
      'text, attachments and skill',
      { text: '/deploy now', attachments: [note, image('a.png', 10)], skill },
    ],
    ['a skill alone', { text: '', attachments: [], skill }],
  ])('keeps %s', (_, draft) => {
    expect(saveDraft('s1', draft)).toEqual({ status: 'saved' });
    expect(loadDraft('s1')).toEqual(draft);
  });

  it('removes instead of storing an empty draft', () => {
    saveDraft('s1', { text: 'x', attachments: [], skill: null });
    expect(saveDraft('s1', { text: '  \n', attachments: [], skill: null })).toEqual({
      status: 'removed',
    });
    expect(localStorage.getItem(draftKey('s1'))).toBeNull();
  });

  it.each([
    ['no session', null, null],
    ['unparsable text', 's1', '{nope'],
    ['not an object', 's1', '["text"]'],
    ['no text field', 's1', '{"attachments": []}'],
  ])('ignores %s', (_, session, stored) => {
    if (stored !== null) localStorage.setItem(draftKey('s1'), stored);
    expect(loadDraft(session)).toBeNull();
  });

  it('reads missing or mistyped lists and skills as empty', () => {
    localStorage.setItem(
      draftKey('s1'),
      JSON.stringify({ text: 'hi', attachments: 'x', skill: 'deploy', omitted: [3] }),
    );
    expect(loadDraft('s1')).toEqual({ text: 'hi', attachments: [], skill: null });
    localStorage.setItem(
      draftKey('s2'),
      JSON.stringify({ text: 'hi', attachments: [note, { kind: 'image' }] }),
    );
    expect(loadDraft('s2')?.attachments).toEqual([note]);
  });

  it('keeps the text and the small attachments when storage refuses a large one', () => {
    const big = image('scan.png', 6_000_000);
    const result = saveDraft('s1', { text: 'Please read this', attachments: [note, big], skill });
    expect(result).toEqual({ status: 'partial', omitted: ['scan.png'] });
    expect(loadDraft('s1')).toEqual({
      text: 'Please read this',
      attachments: [note],
      skill,
      omitted: ['scan.png'],
    });
  });

  it('never brings back an older draft when even the text cannot be stored', () => {
    saveDraft('s1', { text: 'old text', attachments: [], skill: null });
    // Storage is full of other data, so not even the new, longer text fits.
    fillStorage();
    const result = saveDraft('s1', {
      text: 'new text that is longer',
      attachments: [],
      skill: null,
    });
    expect(result).toEqual({ status: 'failed' });
    expect(loadDraft('s1')).toBeNull();
  });

  it('clears a draft', () => {
    saveDraft('s1', { text: 'x', attachments: [], skill: null });
    clearDraft('s1');
    expect(loadDraft('s1')).toBeNull();
  });
});

describe('attachment merge', () => {
  it('keeps the first eight and drops a file with the same name, kind and size', () => {
    const nine = Array.from({ length: 9 }, (_, i) => image(`i${i}.png`, 5));
    expect(mergeAttachments([], nine).map((a) => a.name)).toEqual(
      nine.slice(0, 8).map((a) => a.name),
    );
    const held = [image('a.png', 5)];
    expect(mergeAttachments(held, [image('a.png', 5), image('a.png', 6)])).toHaveLength(2);
  });
});

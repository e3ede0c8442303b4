// One board item: who filed it and what it should achieve, its timeline of
// events with notes and attachments, a note field and the state changes
// that fit its state.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { TaggedText } from '../shell/i18n';
import {
  boardStateLabel,
  parseAttachmentRef,
  textList,
  webLinks,
  type BoardEvent,
  type BoardItem,
} from '../conversation';
import { isObject, type ServerFile } from '../shell/api';
import './work.css';
import { twoDigitTime } from '../shell/text/clock';

export type LoadAttachment = (name: string) => Promise<ServerFile | null>;

export interface BoardItemDetailProps {
  detail: BoardItem;
  onTransition?: (id: number, to: string, comment?: string) => Promise<boolean> | void;
  onAddNote?: (id: number, body: string) => Promise<boolean> | boolean | void;
  loadAttachment: LoadAttachment;
  onShowWorker?: (assignee: string) => void;
  hideTitle?: boolean;
  // True while a state change or a note is on its way: the buttons wait.
  busy?: boolean;
}

export function BoardItemDetail({
  detail,
  onTransition,
  onAddNote,
  loadAttachment,
  onShowWorker,
  hideTitle = false,
  busy = false,
}: BoardItemDetailProps) {
  const { t } = useTranslation();
  const state = typeof detail.state === 'string' ? detail.state : '';
  const events = Array.isArray(detail.timeline) ? detail.timeline.filter(isObject) : [];
  return (
    <div className="board-detail" data-testid="board-detail">
      {!hideTitle && (
        <div className="board-detail-title">
          <span className="board-rail-id">#{detail.id}</span> <b>{detail.title ?? ''}</b>
        </div>
      )}
      <div className="board-detail-meta">
        <span>{boardStateLabel(state, t)}</span>
        {detail.assignee ? (
          <>
            {' · '}
            {onShowWorker ? (
              <button
                type="button"
                className="btn-link"
                title={t('board.open_worker_session')}
                onClick={() => onShowWorker(detail.assignee as string)}
              >
                {detail.assignee} ↗
              </button>
            ) : (
              <span>{detail.assignee}</span>
            )}
          </>
        ) : null}
        {' · '}
        <span>{t('board.filed_by', { creator: detail.creator ?? '' })}</span>
      </div>
      {detail.description ? <p className="board-detail-description">{detail.description}</p> : null}
      {detail.criteria ? (
        <p className="board-detail-criteria">
          <TaggedText
            i18nKey="board.done_when_line"
            values={{ criteria: detail.criteria }}
            components={{ label: <label /> }}
          />
        </p>
      ) : null}
      <div className="board-timeline">
        {webLinks(detail.refs).map((ref) => (
          <a key={ref} href={ref} target="_blank" rel="noopener noreferrer">
            {ref}
          </a>
        ))}
        {events.map((event, index) => (
          <BoardEventLine
            key={typeof event.seq === 'number' ? event.seq : `i${index}`}
            event={event as BoardEvent}
            loadAttachment={loadAttachment}
          />
        ))}
      </div>
      {onAddNote && <BoardNoteInput itemId={detail.id} onAddNote={onAddNote} />}
      {onTransition && (
        <BoardItemActions
          itemId={detail.id}
          state={state}
          busy={busy}
          onTransition={onTransition}
        />
      )}
    </div>
  );
}

export function BoardNoteInput({
  itemId,
  onAddNote,
}: {
  itemId: number;
  onAddNote: (id: number, body: string) => Promise<boolean> | boolean | void;
}) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const shownFor = useRef(itemId);
  useEffect(() => {
    shownFor.current = itemId;
    setText('');
  }, [itemId]);
  const send = async () => {
    const body = text.trim();
    if (!body) return;
    const target = itemId;
    const result = await onAddNote(target, body);
    // A failure keeps what was typed; so does an answer for an item that is
    // no longer shown.
    if (result !== false && shownFor.current === target) setText('');
  };
  return (
    <input
      className="board-note-input"
      value={text}
      placeholder={t('board.add_note_placeholder')}
      title={t('board.add_note_title')}
      onChange={(event) => setText(event.target.value)}
      onKeyDown={(event) => {
        if (event.key === 'Enter') {
          event.preventDefault();
          void send();
        }
      }}
    />
  );
}

export function BoardItemActions({
  itemId,
  state,
  busy = false,
  onTransition,
}: {
  itemId: number;
  state: string;
  busy?: boolean;
  onTransition: (id: number, to: string, comment?: string) => unknown;
}) {
  const { t } = useTranslation();
  const [changesOpen, setChangesOpen] = useState(false);
  const [changes, setChanges] = useState('');
  useEffect(() => {
    setChangesOpen(false);
    setChanges('');
  }, [itemId]);
  if (state === 'done') return null;
  if (state === 'canceled')
    return (
      <div className="board-actions">
        <button
          type="button"
          className="btn"
          disabled={busy}
          aria-busy={busy}
          onClick={() => onTransition(itemId, 'open')}
        >
          {t('board.reopen')}
        </button>
      </div>
    );
  if (state !== 'review')
    return (
      <div className="board-actions">
        <button
          type="button"
          className="btn"
          disabled={busy}
          aria-busy={busy}
          onClick={() => onTransition(itemId, 'canceled')}
        >
          {t('common.remove')}
        </button>
      </div>
    );
  return (
    <div className="board-actions">
      <button
        type="button"
        className="btn btn-primary"
        disabled={busy}
        aria-busy={busy}
        onClick={() => onTransition(itemId, 'done')}
      >
        {t('board.mark_done')}
      </button>
      {!changesOpen ? (
        <button type="button" className="btn" onClick={() => setChangesOpen(true)}>
          {t('board.request_changes_ellipsis')}
        </button>
      ) : (
        <div className="board-changes">
          <textarea
            autoFocus
            value={changes}
            placeholder={t('board.changes_placeholder')}
            onChange={(event) => setChanges(event.target.value)}
          />
          <button
            type="button"
            className="btn btn-primary"
            disabled={busy || !changes.trim()}
            aria-busy={busy}
            onClick={() => onTransition(itemId, 'in_progress', changes.trim())}
          >
            {t('plan.request_changes')}
          </button>
          <button
            type="button"
            className="btn btn-quiet"
            onClick={() => {
              setChangesOpen(false);
              setChanges('');
            }}
          >
            {t('board.cancel')}
          </button>
        </div>
      )}
    </div>
  );
}

const accents: Record<string, string> = {
  review: 'review',
  blocked: 'blocked',
  in_progress: 'working',
};

function eventText(event: BoardEvent, t: ReturnType<typeof useTranslation>['t']): string {
  switch (event.kind) {
    case 'created':
      return t('board.tl_filed');
    case 'assigned':
      return t('board.tl_assigned', { assignee: event.assignee ?? '' });
    case 'claimed':
      return t('board.tl_claimed');
    case 'moved':
      return event.to === 'in_progress'
        ? t('board.tl_started')
        : t('board.tl_moved', {
            state: boardStateLabel(String(event.to ?? ''), t).toLocaleLowerCase(),
          });
    case 'comment':
      return t('board.tl_commented');
    default:
      return String(event.kind ?? '');
  }
}

function clock(ts: unknown): string {
  if (ts === undefined || ts === null || ts === '') return '';
  const date = new Date(ts as string | number);
  if (Number.isNaN(date.getTime())) return '';
  return twoDigitTime(date);
}

export function BoardEventLine({
  event,
  loadAttachment,
}: {
  event: BoardEvent;
  loadAttachment: LoadAttachment;
}) {
  const { t } = useTranslation();
  const accent = event.kind === 'moved' ? accents[String(event.to)] : undefined;
  const time = clock(event.ts);
  const attachments = textList(event.refs)
    .map(parseAttachmentRef)
    .filter((ref) => ref !== null);
  return (
    <div
      className={`board-event${accent ? ` board-event-${accent}` : ''}`}
      data-testid="board-event"
    >
      <div>
        <b>{event.actor ?? ''}</b> {eventText(event, t)}
        {time ? ` · ${time}` : ''}
      </div>
      {event.body ? <p className="board-event-body">{event.body}</p> : null}
      {attachments.map((ref, index) => (
        <BoardAttachment
          key={`${ref.name}-${index}`}
          refText={ref}
          loadAttachment={loadAttachment}
        />
      ))}
    </div>
  );
}

export function BoardAttachment({
  refText,
  loadAttachment,
}: {
  refText: { name: string; label: string; image: boolean };
  loadAttachment: LoadAttachment;
}) {
  const [file, setFile] = useState<ServerFile | null>(null);
  const { name, label, image } = refText;
  useEffect(() => {
    let live = true;
    let held: string | null = null;
    setFile(null);
    loadAttachment(name).then(
      (loaded) => {
        if (!loaded) return;
        // An address that arrives after the attachment left is released now.
        if (!live) {
          URL.revokeObjectURL(loaded.address);
          return;
        }
        held = loaded.address;
        setFile(loaded);
      },
      () => undefined,
    );
    return () => {
      live = false;
      if (held) URL.revokeObjectURL(held);
    };
  }, [name, loadAttachment]);
  if (!file) return null;
  // A picture is drawn only when its bytes are one; it is never opened as a
  // page of its own. Anything else is offered to save, as plain bytes.
  if (image && file.image)
    return (
      <figure className="board-attachment">
        <a href={file.address} download={label} title={label}>
          <img src={file.address} alt={label} />
        </a>
        <figcaption>{label}</figcaption>
      </figure>
    );
  return (
    <a className="board-attachment-file" href={file.address} download={label}>
      {label}
    </a>
  );
}

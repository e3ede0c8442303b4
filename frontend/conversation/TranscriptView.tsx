import { Fragment, memo, startTransition, useEffect, useMemo, useState } from 'react';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { useTranslation } from 'react-i18next';
import type { TranscriptItem } from '../shell/api';
import { Icon } from '../shell/icons';
import { ChipMarkdown } from '../shell/markdown';
import { CollapsibleUserText } from './CollapsibleUserText';
import { McpNotice } from './McpNotice';
import { MessageMeta } from './MessageMeta';
import { ConnectorMessageCard, TeamCreatedNote, TeamUpdate } from './teamCards';
import { ThinkingBlock } from './ThinkingBlock';
import { lastRetriableNotice, transcriptRows, type TranscriptRow } from './transcriptRows';
import { LiveNarration, TurnView } from './TurnView';
import { inlineImage } from './attachments';
import { MarkdownBlocks, markdownBlockTexts } from './StreamingMarkdown';
import { VirtualRows, virtualRowsFrom } from '../shell/VirtualRows';
import './conversation.css';

export interface TranscriptViewProps {
  items: TranscriptItem[];
  running: boolean;
  // Live reply text, handed over only while the shell places it in the turn.
  streamingText?: string;
  onRetry?: () => void;
  onOpenConnectors?: () => void;
  // A promise that fails leaves the note as it was, with the failure shown.
  onUndoMemory?: (id: number, previous?: string) => unknown;
  onAllowAnyway?: (name: string, args: Record<string, unknown>) => void;
}

type RowCallbacks = Pick<
  TranscriptViewProps,
  'onRetry' | 'onOpenConnectors' | 'onUndoMemory' | 'onAllowAnyway'
>;

function UserBubble({ item }: { item: Extract<TranscriptItem, { kind: 'user' }> }) {
  return (
    <div className="bubble-wrap bubble-wrap-user" tabIndex={-1}>
      <div className="bubble bubble-user">
        {item.attachments?.map((attachment, index) =>
          attachment.kind === 'image' &&
          'data_url' in attachment &&
          inlineImage(attachment.data_url) ? (
            <img
              key={index}
              className="bubble-image"
              src={inlineImage(attachment.data_url)!}
              alt={attachment.name}
            />
          ) : (
            <div key={index} className="bubble-file">
              <Icon name="file" size={12} /> {attachment.name}
            </div>
          ),
        )}
        <CollapsibleUserText text={item.text} />
      </div>
      <MessageMeta text={item.text} ts={item.ts} align="right" />
    </div>
  );
}

function AssistantBubble({ item }: { item: Extract<TranscriptItem, { kind: 'assistant' }> }) {
  const { t } = useTranslation();
  if (item.text === '' && item.reasoning) return <ThinkingBlock text={item.reasoning} />;
  return (
    <div className="bubble-wrap bubble-wrap-assistant">
      <div className="bubble bubble-assistant">
        <div className="bubble-who">{t('transcript.who_assistant')}</div>
        {item.reasoning ? <ThinkingBlock text={item.reasoning} /> : null}
        <div dir="auto">
          <MarkdownBlocks text={item.text} />
        </div>
      </div>
      <MessageMeta text={item.text} ts={item.ts} align="left" />
    </div>
  );
}

function SingleRow({
  row,
  running,
  retriable,
  callbacks,
}: {
  row: Extract<TranscriptRow, { item: TranscriptItem }>;
  running: boolean;
  retriable: boolean;
  callbacks: RowCallbacks;
}) {
  const { t } = useTranslation();
  const { item } = row;
  switch (item.kind) {
    case 'user':
      return <UserBubble item={item} />;
    case 'assistant':
      return <AssistantBubble item={item} />;
    case 'dirreq':
      if (item.resolved === undefined) return null;
      return (
        <div className="inline-outcome">
          {item.resolved === 'granted'
            ? `✓ ${t('transcript.dir_granted')}`
            : `✕ ${t('transcript.dir_declined')}`}
          {item.path ? <span className="inline-outcome-dim"> {item.path}</span> : null}
        </div>
      );
    case 'planreq':
      if (item.resolved === undefined) return null;
      return (
        <>
          <div className="bubble-wrap bubble-wrap-assistant">
            <div className="bubble bubble-assistant">
              <div className="bubble-who">{t('transcript.plan_proposed')}</div>
              <ChipMarkdown text={item.plan} />
            </div>
          </div>
          <div className="inline-outcome">
            {item.resolved === 'approved'
              ? `✓ ${t('transcript.plan_approved')}`
              : `✕ ${t('transcript.plan_rejected')}`}
          </div>
        </>
      );
    case 'notice': {
      const warn = item.tone === 'warn';
      if (item.server && item.detail)
        return <McpNotice item={item} onOpenConnectors={callbacks.onOpenConnectors} />;
      if (item.title)
        return (
          <div
            className={`mode-notice${warn ? ' mode-notice-warn' : ''}`}
            data-testid="mode-notice"
          >
            <div className="mode-notice-title">{item.title}</div>
            {item.text.split('\n\n').map((part, index) => (
              <p key={index}>{part}</p>
            ))}
          </div>
        );
      return (
        <div className={`notice${warn ? ' notice-warn' : ''}`}>
          <span className="notice-text" dir="auto">
            {item.text}
          </span>
          {retriable && item.retriable && !running && callbacks.onRetry && (
            <button
              type="button"
              className="btn btn-quiet btn-small"
              data-testid="notice-retry"
              onClick={callbacks.onRetry}
            >
              {t('transcript.retry')}
            </button>
          )}
        </div>
      );
    }
    case 'memory': {
      if (item.undone)
        return (
          <div className="notice memory-notice" data-testid="memory-notice-undone">
            {item.previous !== undefined
              ? t('transcript.memory.undone_restored')
              : t('transcript.memory.undone_forgotten')}
          </div>
        );
      return <MemoryNotice item={item} undo={callbacks.onUndoMemory} />;
    }
    case 'connector':
      if (item.source?.connector === 'board')
        return (
          <TeamUpdate sources={row.sources ?? [item.source]}>
            {row.steps && row.steps.length > 0 ? (
              <TranscriptView
                items={row.steps}
                running={false}
                onAllowAnyway={callbacks.onAllowAnyway}
              />
            ) : null}
          </TeamUpdate>
        );
      return <ConnectorMessageCard source={item.source} />;
    case 'teamcreated':
      return <TeamCreatedNote workers={item.workers} />;
    default:
      return null;
  }
}

function sameTurn(a: TranscriptRow, b: TranscriptRow): boolean {
  if ('turn' in a && 'turn' in b)
    return (
      a.live === b.live &&
      a.turn.length === b.turn.length &&
      a.turn.every((item, index) => item === b.turn[index])
    );
  if ('item' in a && 'item' in b)
    return a.item === b.item && a.i === b.i && a.sources === b.sources && a.steps === b.steps;
  return false;
}

interface RowProps {
  row: TranscriptRow;
  running: boolean;
  retriable: boolean;
  streamingText?: string;
  callbacks: RowCallbacks;
}

// Rows are drawn again only when their own items change, so a streaming
// reply or a new item at the end does not redraw the whole conversation.
const RowView = memo(
  function RowView({ row, running, retriable, streamingText, callbacks }: RowProps) {
    if ('turn' in row)
      return (
        <TurnView
          items={row.turn}
          live={row.live}
          streamingText={row.live ? streamingText : undefined}
          onAllowAnyway={callbacks.onAllowAnyway}
        />
      );
    return <SingleRow row={row} running={running} retriable={retriable} callbacks={callbacks} />;
  },
  (a, b) =>
    sameTurn(a.row, b.row) &&
    a.running === b.running &&
    a.retriable === b.retriable &&
    a.streamingText === b.streamingText &&
    a.callbacks.onRetry === b.callbacks.onRetry &&
    a.callbacks.onOpenConnectors === b.callbacks.onOpenConnectors &&
    a.callbacks.onUndoMemory === b.callbacks.onUndoMemory &&
    a.callbacks.onAllowAnyway === b.callbacks.onAllowAnyway,
);

// A long conversation is drawn from its end: the latest rows first, about as
// many as a tall window shows (a restored session is on screen sooner), then
// the older ones in chunks, each drawn when the page has time for it.
export const firstRows = 12;
const rowKey = (index: number) => index;
export const rowChunk = 120;

// The Markdown texts of the replies among the rows a conversation draws
// first, for the renderer to parse ahead while the session connects.
export function firstDrawnMarkdown(items: TranscriptItem[], running: boolean): string[] {
  const rows = transcriptRows(items, running);
  const texts: string[] = [];
  for (const row of rows.slice(Math.max(0, rows.length - firstRows)))
    if ('item' in row && row.item.kind === 'assistant' && row.item.text !== '')
      texts.push(...markdownBlockTexts(row.item.text));
  return texts;
}

function useRowsFromEnd(total: number): number {
  const [progress, setProgress] = useState(() => ({ total, shown: Math.min(total, firstRows) }));
  let shown = progress.shown;
  if (total !== progress.total) {
    // A big jump (a history that just loaded) starts again from the end; a
    // new item at the end simply shows.
    shown =
      total - progress.total > rowChunk
        ? Math.min(total, firstRows)
        : Math.max(0, shown + total - progress.total);
    setProgress({ total, shown });
  }
  useEffect(() => {
    if (shown >= total) return;
    const timer = setTimeout(() =>
      startTransition(() =>
        setProgress((p) => ({ total: p.total, shown: Math.min(p.total, p.shown + rowChunk) })),
      ),
    );
    return () => clearTimeout(timer);
  }, [shown, total]);
  return Math.min(shown, total);
}

export function TranscriptView({
  items,
  running,
  streamingText,
  onRetry,
  onOpenConnectors,
  onUndoMemory,
  onAllowAnyway,
}: TranscriptViewProps) {
  const rows = useMemo(() => transcriptRows(items, running), [items, running]);
  const retryIndex = useMemo(() => lastRetriableNotice(items), [items]);
  const callbacks = useMemo(
    () => ({ onRetry, onOpenConnectors, onUndoMemory, onAllowAnyway }),
    [onRetry, onOpenConnectors, onUndoMemory, onAllowAnyway],
  );
  const last = rows[rows.length - 1];
  const liveTurnLast = last !== undefined && 'turn' in last && last.live;
  const shown = useRowsFromEnd(rows.length);
  const from = rows.length - shown;
  const live = streamingText && !liveTurnLast ? <LiveNarration text={streamingText} /> : null;
  const renderRow = (index: number) => {
    const row = rows[index];
    return (
      <RowView
        row={row}
        running={'item' in row && row.item.kind === 'notice' ? running : false}
        retriable={retryIndex >= 0 && 'item' in row && row.i === retryIndex}
        streamingText={index === rows.length - 1 ? streamingText : undefined}
        callbacks={callbacks}
      />
    );
  };
  // A long conversation draws only the rows near the window.
  if (rows.length >= virtualRowsFrom)
    return (
      <VirtualRows
        className="transcript"
        count={rows.length}
        rowKey={rowKey}
        renderRow={renderRow}
        estimateSize={96}
        fromEnd
        data={{ rows: rows.length }}
        after={live ? <div className="transcript transcript-live">{live}</div> : null}
      />
    );
  return (
    <div className="transcript" data-rows={rows.length}>
      {rows.slice(from).map((_row, offset) => (
        <Fragment key={from + offset}>{renderRow(from + offset)}</Fragment>
      ))}
      {live}
    </div>
  );
}

// A memory the worker saved, with its undo. The note only turns into "undone"
// once the server took the undo; until then the button is busy, and a
// refused undo is shown under it.
function MemoryNotice({
  item,
  undo,
}: {
  item: Extract<TranscriptItem, { kind: 'memory' }>;
  undo?: (id: number, previous?: string) => unknown;
}) {
  const { t } = useTranslation();
  const write = useWrite();
  return (
    <div className="notice memory-notice" data-testid="memory-notice">
      <span className="memory-notice-head">
        {item.previous !== undefined
          ? t('transcript.memory.updated')
          : t('transcript.memory.saved')}
      </span>
      {item.text ? ` — ${item.text}` : null}
      {undo && (
        <button
          type="button"
          className="link-button"
          data-testid="memory-notice-undo"
          disabled={write.busy}
          onClick={() =>
            void write.run(async () => undo(item.id, item.previous), t('outcome.write_failed'))
          }
        >
          {t('transcript.memory.undo')}
        </button>
      )}
      <WriteError write={write} testId="memory-notice-error" />
    </div>
  );
}

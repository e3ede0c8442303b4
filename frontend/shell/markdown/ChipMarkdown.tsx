import { useContext, type ReactNode } from 'react';
import type { Components } from 'react-markdown';
import { useTranslation } from 'react-i18next';
import { Icon } from '../icons/Icon';
import { BoardContext, taskDotClass } from './BoardContext';
import { MarkdownLink, SafeMarkdown } from './SafeMarkdown';

const chipPrefixes = ['task:', 'artifact:', 'board:'];

// The three in-app link kinds pass as they are; they become buttons, never
// addresses the page navigates to. Every other address takes the default
// transform, which keeps only the safe protocols.
export function isChipAddress(url: string): boolean {
  return chipPrefixes.some((prefix) => url.startsWith(prefix));
}

// A positive whole number without a leading zero that fits a safe integer.
export function parseTaskId(text: string): number | null {
  if (!/^[1-9][0-9]*$/.test(text)) return null;
  const id = Number(text);
  return Number.isSafeInteger(id) ? id : null;
}

export function decodeArtifactPath(path: string): string {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

export function artifactFileName(path: string): string {
  const parts = path.split(/[\\/]/);
  return parts[parts.length - 1];
}

function textOf(node: ReactNode): string {
  if (node === null || node === undefined || typeof node === 'boolean') return '';
  if (typeof node === 'string' || typeof node === 'number') return String(node);
  if (Array.isArray(node)) return node.map(textOf).join('');
  if (typeof node === 'object' && 'props' in node) {
    return textOf((node as { props: { children?: ReactNode } }).props.children);
  }
  return '';
}

export function TaskChip({
  id,
  content,
  space,
}: {
  id: string;
  content: ReactNode;
  space?: string;
}) {
  const { t } = useTranslation();
  const { board, sessionId } = useContext(BoardContext);
  const number = parseTaskId(id);
  const item = number === null ? undefined : board?.items?.find((entry) => entry?.id === number);
  const boardSpace = board?.space;
  if (!item || !board || !boardSpace || (space !== undefined && space !== boardSpace))
    return <>{content}</>;
  const title = item.title ? item.title : textOf(content);
  return (
    <button
      type="button"
      className="task-chip"
      data-testid={`task-chip-${number}`}
      title={t('teamview.open_task', { title })}
      onClick={() =>
        window.dispatchEvent(
          new CustomEvent('zel-open-task', {
            detail: { id: number, sessionId, space: boardSpace },
          }),
        )
      }
    >
      <span className={taskDotClass(item.state, item.waiting)} />
      <span>{item.title ? item.title : content}</span>
    </button>
  );
}

export function ArtifactChip({ path, title }: { path: string; title: string }) {
  const { t } = useTranslation();
  const decoded = decodeArtifactPath(path);
  const fileName = artifactFileName(decoded);
  return (
    <button
      type="button"
      className="art-chip"
      data-testid="artifact-chip"
      title={decoded}
      onClick={() =>
        window.dispatchEvent(new CustomEvent('zel-open-artifact', { detail: { path: decoded } }))
      }
    >
      <Icon name="file" size={15} />
      <span className="art-chip-text">
        <b>{title !== '' ? title : fileName}</b>
        {title !== '' && title !== fileName && <span className="art-chip-file">{fileName}</span>}
      </span>
      <span className="art-chip-open">{t('rail.open')} ›</span>
    </button>
  );
}

export function BoardChip({ label }: { label: string }) {
  return (
    <button
      type="button"
      className="boardlink-chip"
      data-testid="board-chip"
      title="Open the board"
      onClick={() => window.dispatchEvent(new CustomEvent('zel-open-board'))}
    >
      <Icon name="table" size={14} />
      <span>{label !== '' ? label : 'Board'}</span>
    </button>
  );
}

const chipComponents: Components = {
  a: ({ href, children }) => {
    if (typeof href === 'string') {
      if (href.startsWith('task:'))
        return <TaskChip id={href.slice('task:'.length)} content={children} />;
      if (href.startsWith('artifact:')) {
        return <ArtifactChip path={href.slice('artifact:'.length)} title={textOf(children)} />;
      }
      if (href.startsWith('board:')) return <BoardChip label={textOf(children)} />;
    }
    return <MarkdownLink href={href}>{children}</MarkdownLink>;
  },
};

export function ChipMarkdown({ text }: { text: string }) {
  return (
    <SafeMarkdown
      text={text}
      className="md"
      components={chipComponents}
      keepAddress={isChipAddress}
    />
  );
}

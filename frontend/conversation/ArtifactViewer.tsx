// One result file or shared folder of a session, shown inside the right rail.
// Files come from the agent and are untrusted: a page is shown in a sandboxed
// frame without scripts, every other kind is drawn by the page itself as text,
// pictures or canvases, and nothing is fetched from outside.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { createHtmlPreview, revealArtifact } from '../shell/api';
import { Icon } from '../shell/icons/Icon';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';
import { ChipMarkdown } from '../shell/markdown/ChipMarkdown';
import {
  folderEntryPath,
  formatBytes,
  isDataUrl,
  officeType,
  withPreviewCsp,
} from './artifactPreview';
import { CsvView, PdfView, SpreadsheetView } from './DocumentViews';
import './artifactViewer.css';
import { copyText } from '../shell/files';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';

// The entry open in the rail: a result of the session, or a shared folder
// (origin "files") opened from the rail's Files section.
export type ArtifactEntry = {
  path: string;
  name: string;
  kind?: string;
  size?: number;
  modified_at?: number;
  origin?: string;
  abs_path?: string;
};

export type FolderEntry = { name: string; dir?: boolean; size?: number };

// The server's answer to reading an entry.
export type ArtifactContent = {
  kind?: string;
  content?: string;
  data_url?: string;
  entries?: FolderEntry[];
  error?: string;
};

export type ArtifactViewerProps = {
  sessionId: string;
  artifact: ArtifactEntry;
  content: ArtifactContent | null | undefined;
  onReload: () => Promise<unknown> | void;
  onBack: () => void;
  onOpenEntry: (path: string) => void;
};

// How long the viewer waits for a preview address before it shows the page
// inline instead.
const previewWaitMs = 3000;

type PreviewRecord = {
  address: string | null;
  session: string;
  path: string;
  content: string;
  reload: number;
};

const openKinds = new Set(['sheet', 'pdf', 'dazaze']);

function hasError(content: ArtifactContent | null | undefined): boolean {
  return typeof content?.error === 'string' && content.error !== '';
}

export function ArtifactViewer({
  sessionId,
  artifact,
  content,
  onReload,
  onBack,
  onOpenEntry,
}: ArtifactViewerProps) {
  const { t } = useTranslation();
  const [reloadCount, setReloadCount] = useState(0);
  const [preview, setPreview] = useState<PreviewRecord | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const menu = useRef<HTMLDivElement>(null);
  const menuButton = useRef<HTMLButtonElement>(null);
  const menuList = useRef<HTMLDivElement>(null);
  useMenuEscape(menuOpen, () => setMenuOpen(false), menuButton, menuList);

  const failed = hasError(content);
  const isPage = content?.kind === 'html' && !failed;
  const pageText = isPage ? (typeof content?.content === 'string' ? content.content : '') : null;

  useEffect(() => {
    setPreview(null);
    if (pageText === null) return;
    const controller = new AbortController();
    const made = {
      session: sessionId,
      path: artifact.path,
      content: pageText,
      reload: reloadCount,
    };
    // The frame is drawn once, where the page will stay: at its preview
    // address, or inline when there is none. The first outcome holds.
    let settled = false;
    const settle = (address: string | null) => {
      if (settled || controller.signal.aborted) return;
      settled = true;
      window.clearTimeout(timer);
      setPreview({ address, ...made });
    };
    const timer = window.setTimeout(() => settle(null), previewWaitMs);
    createHtmlPreview(pageText, controller.signal).then(settle, () => settle(null));
    return () => {
      controller.abort();
      window.clearTimeout(timer);
    };
  }, [sessionId, artifact.path, pageText, reloadCount]);

  useEffect(() => {
    if (!menuOpen) return;
    const onPress = (event: MouseEvent) => {
      if (menu.current && !menu.current.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [menuOpen]);

  // undefined while the preview address is still being asked for.
  const previewAddress =
    preview &&
    preview.session === sessionId &&
    preview.path === artifact.path &&
    preview.content === pageText &&
    preview.reload === reloadCount
      ? preview.address
      : undefined;

  // Opening or showing the file asks the host: a refusal or a failure is
  // told under the head, and a second press while it is asked sends nothing.
  const revealing = useWrite();
  const { clear: clearReveal } = revealing;
  useEffect(() => clearReveal(), [artifact.path, clearReveal]);
  const reveal = (mode: 'open' | 'reveal') =>
    void revealing.run(
      () => revealArtifact(sessionId, artifact.path, mode),
      t('outcome.write_failed'),
    );
  const copy = (text: string) => {
    // A page without clipboard access copies nothing; that is not reported.
    void copyText(text);
  };
  const act = (action: () => void) => () => {
    setMenuOpen(false);
    action();
  };
  const reload = async () => {
    try {
      await onReload();
    } catch {
      // A failed read shows in the content the rail passes back.
    }
    setReloadCount((count) => count + 1);
  };

  const section = artifact.origin === 'files' ? t('rail.crumb_files') : t('rail.artifacts_title');
  const kind = content?.kind;
  const copyable = !!content && typeof content.content === 'string' && !failed;

  return (
    <div className="artifact-viewer" data-testid="artifact-viewer">
      <div className="artifact-head">
        <div className="artifact-title">
          <div className="artifact-crumbs">
            <button
              type="button"
              className="artifact-crumb"
              title={t('rail.back_to', { name: section })}
              onClick={onBack}
            >
              {section}
            </button>
            <span className="artifact-crumb-sep">/</span>
            <span className="artifact-name">{artifact.name}</span>
          </div>
          <div className="artifact-path" dir="ltr">
            {artifact.path}
          </div>
        </div>
        <div className="artifact-actions">
          {isPage && (
            <button
              type="button"
              className="icon-button"
              aria-label={t('rail.reload_preview')}
              title={t('rail.reload')}
              onClick={() => void reload()}
            >
              <Icon name="refresh" size={15} />
            </button>
          )}
          <div className="artifact-menu-wrap" ref={menu}>
            <button
              type="button"
              ref={menuButton}
              className="icon-button"
              aria-haspopup="menu"
              aria-label={t('rail.more_actions')}
              aria-expanded={menuOpen}
              title={t('rail.more')}
              onClick={() => setMenuOpen((open) => !open)}
            >
              <Icon name="moreHorizontal" size={15} />
            </button>
            {menuOpen && (
              <div className="artifact-menu" role="menu" ref={menuList} onKeyDown={moveInMenu}>
                {copyable && (
                  <button
                    type="button"
                    role="menuitem"
                    onClick={act(() => copy(content?.content ?? ''))}
                  >
                    {t('rail.copy_contents')}
                  </button>
                )}
                <button
                  type="button"
                  role="menuitem"
                  onClick={act(() => copy(artifact.abs_path || artifact.path))}
                >
                  {t('rail.copy_path')}
                </button>
                <div className="artifact-menu-divider" role="separator" />
                {isPage && (
                  <button type="button" role="menuitem" onClick={act(() => reveal('open'))}>
                    {t('rail.open_in_browser')}
                  </button>
                )}
                {kind !== undefined && openKinds.has(kind) && (
                  <button type="button" role="menuitem" onClick={act(() => reveal('open'))}>
                    {t('rail.open_in_default')}
                  </button>
                )}
                <button type="button" role="menuitem" onClick={act(() => reveal('reveal'))}>
                  {t('rail.reveal_in_finder')}
                </button>
              </div>
            )}
          </div>
          <button
            type="button"
            className="icon-button"
            aria-label={t('rail.close_viewer')}
            title={t('rail.close')}
            onClick={onBack}
          >
            <Icon name="x" size={15} />
          </button>
        </div>
      </div>
      <WriteError write={revealing} testId="artifact-reveal-failed" />
      <div className="artifact-body">
        <ArtifactBody
          artifact={artifact}
          content={content}
          pageText={pageText}
          previewAddress={previewAddress}
          reloadCount={reloadCount}
          onOpenEntry={onOpenEntry}
          onOpenDefault={() => reveal('open')}
        />
      </div>
    </div>
  );
}

function ArtifactBody({
  artifact,
  content,
  pageText,
  previewAddress,
  reloadCount,
  onOpenEntry,
  onOpenDefault,
}: {
  artifact: ArtifactEntry;
  content: ArtifactContent | null | undefined;
  pageText: string | null;
  previewAddress: string | null | undefined;
  reloadCount: number;
  onOpenEntry: (path: string) => void;
  onOpenDefault: () => void;
}) {
  const { t } = useTranslation();
  if (!content) return <p className="artifact-note">{t('rail.loading')}</p>;
  if (hasError(content)) return <p className="artifact-error">{content.error}</p>;
  const text = typeof content.content === 'string' ? content.content : '';
  switch (content.kind) {
    case 'html':
      if (previewAddress === undefined) return <p className="artifact-note">{t('rail.loading')}</p>;
      // No sandbox permission at all: the page gets an opaque origin, and no
      // scripts, forms, pop-ups, plug-ins or navigation of the app.
      return (
        <iframe
          key={`${artifact.path}:${reloadCount}`}
          className="artifact-frame"
          data-testid="artifact-frame"
          title={artifact.name}
          sandbox=""
          referrerPolicy="no-referrer"
          {...(previewAddress
            ? { src: previewAddress }
            : { srcDoc: withPreviewCsp(pageText ?? '') })}
        />
      );
    case 'markdown':
      return <ChipMarkdown text={text} />;
    case 'image':
      return isDataUrl(content.data_url) ? (
        <img className="artifact-image" src={content.data_url} alt={artifact.name} />
      ) : (
        <p className="artifact-note">{artifact.name}</p>
      );
    case 'pdf':
      return <PdfView dataUrl={content.data_url ?? ''} />;
    case 'csv':
      return <CsvView text={text} />;
    case 'sheet':
      return <SpreadsheetView dataUrl={content.data_url ?? ''} />;
    case 'folder': {
      const entries = Array.isArray(content.entries) ? content.entries : [];
      if (entries.length === 0) return <p className="artifact-note">{t('rail.folder_empty')}</p>;
      return (
        <ul className="artifact-folder">
          {entries.map((entry) => (
            <li key={entry.name}>
              <button
                type="button"
                className="artifact-folder-row"
                onClick={() => onOpenEntry(folderEntryPath(artifact.path, entry.name))}
              >
                <Icon name={entry.dir ? 'folder' : 'file'} size={15} />
                <span className="artifact-folder-name">{entry.name}</span>
                {!entry.dir && (
                  <span className="artifact-folder-size">{formatBytes(entry.size)}</span>
                )}
              </button>
            </li>
          ))}
        </ul>
      );
    }
    case 'dazaze':
      return (
        <div className="artifact-office">
          <p>{t('rail.dazaze_no_preview', { type: officeType(artifact.name) })}</p>
          <button type="button" className="btn" onClick={onOpenDefault}>
            {t('rail.open_in_default')}
          </button>
        </div>
      );
    default:
      return <pre className="artifact-text">{text}</pre>;
  }
}

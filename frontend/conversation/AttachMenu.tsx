import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { BindingMenu, type BindingKind } from './BindingMenu';
import './composerTools.css';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';

// The types offered to the system's file dialog by each row. They only
// steer the dialog; the checks on reading decide what is kept.
export const attachAccept = {
  image: 'image/*',
  pdf: 'application/pdf,.pdf',
  other: 'text/*,.md,.csv,.json,.yaml,.yml,.log,.py,.ts,.tsx,.js,.rs,.go,.toml',
} as const;

export interface AttachMenuProps {
  // The full composer of a session with a folder shows the headings and
  // the "This session" rows.
  sessionRows: boolean;
  sessionId?: string;
  onFiles: (files: File[]) => void;
  onOpenMemory?: () => void;
}

export function AttachMenu({ sessionRows, sessionId, onFiles, onOpenMemory }: AttachMenuProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [kind, setKind] = useState<BindingKind | null>(null);
  const root = useRef<HTMLDivElement>(null);
  const chooser = useRef<HTMLInputElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  // The attach menu stays a layer while a binding menu lies over it, so
  // that Escape closes the binding menu first and this one next.
  useMenuEscape(open, () => closeAll(), button, menu);

  useEffect(() => {
    if (!open && kind === null) return;
    const outside = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) {
        setOpen(false);
        setKind(null);
      }
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [open, kind]);

  const choose = (accept: string) => {
    setOpen(false);
    setKind(null);
    const input = chooser.current;
    if (!input) return;
    input.accept = accept;
    input.click();
  };

  const closeAll = () => {
    setOpen(false);
    setKind(null);
  };

  const showSession = sessionRows && !!sessionId;

  return (
    <div className="attach-menu" ref={root}>
      <button
        ref={button}
        type="button"
        className="composer-attach"
        title={t('composer.attach')}
        aria-label={t('composer.attach')}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => {
          setOpen((v) => !v);
          setKind(null);
        }}
      >
        <Icon name="plus" size={16} />
      </button>
      <input
        ref={chooser}
        type="file"
        multiple
        hidden
        data-testid="attach-input"
        onChange={(event) => {
          const files = event.target.files ? Array.from(event.target.files) : [];
          // Reset, so that choosing the same file again is noticed.
          event.target.value = '';
          if (files.length) onFiles(files);
        }}
      />
      {open && (
        <div className="composer-menu attach-list" role="menu" ref={menu} onKeyDown={moveInMenu}>
          {showSession && (
            <div className="composer-menu-heading">{t('composer.attach_this_message')}</div>
          )}
          {(
            [
              [attachAccept.image, 'image', t('composer.attach_image')],
              [attachAccept.pdf, 'file', 'PDF'],
              [attachAccept.other, 'file', t('composer.attach_other')],
            ] as const
          ).map(([accept, icon, label]) => (
            <button
              key={accept}
              type="button"
              role="menuitem"
              className="composer-menu-row"
              onClick={() => choose(accept)}
            >
              <span className="composer-menu-label">
                <Icon name={icon} size={14} />
                {label}
              </span>
            </button>
          ))}
          {showSession && (
            <>
              <div className="composer-menu-divider" />
              <div className="composer-menu-heading">{t('composer.attach_this_session')}</div>
              {(['memory', 'board'] as const).map((k) => (
                <button
                  key={k}
                  type="button"
                  data-kind={k}
                  role="menuitemcheckbox"
                  aria-checked={kind === k}
                  className={`composer-menu-row${kind === k ? ' active' : ''}`}
                  onClick={() => setKind((current) => (current === k ? null : k))}
                >
                  <span className="composer-menu-label">
                    <Icon name={k === 'memory' ? 'brain' : 'table'} size={14} />
                    {k === 'memory' ? t('composer.bind_memory') : t('composer.bind_board')}
                  </span>
                </button>
              ))}
            </>
          )}
        </div>
      )}
      {open && showSession && kind && sessionId && (
        <BindingMenu
          sessionId={sessionId}
          kind={kind}
          onClose={closeAll}
          onBack={() => {
            setKind(null);
            menu.current?.querySelector<HTMLElement>(`[data-kind="${kind}"]`)?.focus();
          }}
          onOpenMemory={onOpenMemory}
        />
      )}
    </div>
  );
}

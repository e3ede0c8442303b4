// Small pieces that only the sandbox views use: the expandable card, the
// modal frame of their dialogs and the badge of a file or login entry.
import type { ReactNode } from 'react';
import { CredentialMark, Icon, credentialIcons } from '../shell/icons';
import { Dialog } from '../shell/layers/Dialog';

export function ExpandCard({
  id,
  open,
  onToggle,
  icon,
  title,
  summary,
  children,
}: {
  id: string;
  open: boolean;
  onToggle: () => void;
  icon: ReactNode;
  title: ReactNode;
  summary: ReactNode;
  children?: ReactNode;
}) {
  const bodyId = `${id}-body`;
  return (
    <section className={`sbx-card sbx-expand${open ? ' open' : ''}`} data-testid={id}>
      <button
        type="button"
        className="sbx-expand-head"
        aria-expanded={open}
        aria-controls={bodyId}
        onClick={onToggle}
      >
        <span className="sbx-chevron" aria-hidden="true">
          <Icon name="chevronRight" size={14} />
        </span>
        <span className="sbx-tile" aria-hidden="true">
          {icon}
        </span>
        <span className="sbx-expand-text">
          <span className="sbx-title">{title}</span>
          <span className="sbx-summary">{summary}</span>
        </span>
      </button>
      {open && (
        <div className="sbx-expand-body" id={bodyId}>
          {children}
        </div>
      )}
    </section>
  );
}

// A dialog over a dimmed backdrop. Neither a click on the backdrop nor Escape
// closes it, on purpose: each dialog is left through its own buttons.
export function ModalFrame({
  wide = false,
  label,
  children,
}: {
  wide?: boolean;
  label?: string;
  children: ReactNode;
}) {
  return (
    <Dialog className={`sbx-modal${wide ? ' wide' : ''}`} label={label}>
      {children}
    </Dialog>
  );
}

export function KeyGlyph({ size = 16 }: { size?: number }) {
  return (
    <svg
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.8}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      data-glyph="key"
    >
      <circle cx="8" cy="15" r="4" />
      <path d="M10.8 12.2 20 3M16 7l3 3M14 9l2 2" />
    </svg>
  );
}

export function CredentialBadge({ name }: { name: string }) {
  let mark: ReactNode;
  if (Object.hasOwn(credentialIcons, name)) mark = <CredentialMark kind={name} size={16} />;
  else if (name === 'ssh') mark = <KeyGlyph />;
  else mark = <Icon name="folder" size={16} />;
  return (
    <span className="sbx-badge" data-badge={name} aria-hidden="true">
      {mark}
    </span>
  );
}

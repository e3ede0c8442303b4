// A catalogue row that opens its page on a click, or on Enter or Space when
// the row itself has the focus; keys pressed on a button inside the row are
// left to that button.
import type { KeyboardEvent, ReactNode } from 'react';

function onActivate(open: () => void) {
  return (event: KeyboardEvent<HTMLElement>) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      open();
    }
  };
}

type DataAttributes = { [name: `data-${string}`]: string };

export function ClickableRow({
  onOpen,
  children,
  ...data
}: { onOpen: () => void; children: ReactNode } & DataAttributes) {
  return (
    <div
      className="conn-row conn-clickable"
      role="button"
      tabIndex={0}
      {...data}
      onClick={onOpen}
      onKeyDown={onActivate(onOpen)}
    >
      {children}
    </div>
  );
}

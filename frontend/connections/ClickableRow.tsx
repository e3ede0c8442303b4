// A catalogue row that opens its page. The row is a plain container: a click
// anywhere on it opens the page, and for the keyboard and screen readers its
// own "open" button (named by the row's title) lies over the whole row, under
// the row's other controls, which stay controls of their own — no control
// sits inside another.
import type { ReactNode } from 'react';

type DataAttributes = { [name: `data-${string}`]: string };

export function ClickableRow({
  onOpen,
  label,
  children,
  ...data
}: { onOpen: () => void; label: string; children: ReactNode } & DataAttributes) {
  return (
    <div className="conn-row conn-clickable" {...data} onClick={onOpen}>
      <button
        type="button"
        className="conn-row-open"
        aria-label={label}
        onClick={(event) => {
          event.stopPropagation();
          onOpen();
        }}
      />
      {children}
    </div>
  );
}

// The page's one modal dialog frame, on the browser's own <dialog> shown with
// showModal(): the rest of the page becomes inert while it is open (pointer,
// keyboard and screen readers alike), the dialog lies in the top layer above
// every pane, focus moves into it when it opens and goes back to what had it
// when it closes, Tab and Shift+Tab stay inside it, and Escape closes it only
// when it is the topmost layer of the page (see escapeLayers).
import {
  useEffect,
  useLayoutEffect,
  useRef,
  type CSSProperties,
  type KeyboardEvent,
  type MouseEvent,
  type ReactNode,
  type RefObject,
} from 'react';
import { useEscapeLayer } from './escapeLayers';

export type DialogProps = {
  // The accessible name: a text, or the id of the element that names it.
  label?: string;
  labelledBy?: string;
  describedBy?: string;
  className?: string;
  style?: CSSProperties;
  // Called by Escape and, with closeOnBackdrop, by a click beside the
  // dialog. Without it, Escape does nothing: the dialog is left through its
  // own buttons.
  onClose?: () => void;
  closeOnBackdrop?: boolean;
  // The element to focus on opening; else the one marked data-autofocus, else
  // the first field or button inside, else the dialog itself.
  initialFocus?: RefObject<HTMLElement | null>;
  testId?: string;
  children: ReactNode;
};

const focusableSelector = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'summary',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

function focusables(root: HTMLElement): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(focusableSelector)].filter(
    (el) => !el.closest('[hidden], [inert]') && el.getClientRects().length > 0,
  );
}

export function Dialog({
  label,
  labelledBy,
  describedBy,
  className,
  style,
  onClose,
  closeOnBackdrop = false,
  initialFocus,
  testId,
  children,
}: DialogProps) {
  const ref = useRef<HTMLDialogElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const mounted = useRef(false);

  // Opening before the first paint keeps the focus from resting on the page
  // behind for a frame; the element that had the focus gets it back on close.
  useLayoutEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    if (!dialog.open) {
      if (typeof dialog.showModal === 'function') {
        try {
          dialog.showModal();
        } catch {
          dialog.setAttribute('open', '');
        }
      } else dialog.setAttribute('open', '');
    }
    const first =
      initialFocus?.current ??
      dialog.querySelector<HTMLElement>('[data-autofocus]') ??
      focusables(dialog)[0] ??
      dialog;
    if (!dialog.contains(document.activeElement) || initialFocus?.current) first.focus();
    mounted.current = true;
    return () => {
      mounted.current = false;
      if (dialog.open && typeof dialog.close === 'function') dialog.close();
      else dialog.removeAttribute('open');
      if (opener && opener.isConnected) opener.focus();
    };
    // Opening happens once per mount; the props are read at that moment.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEscapeLayer(true, () => close.current?.());

  // The browser's own cancel (a close request that did not come through the
  // page's key handling) never closes the dialog behind React's back: it
  // asks the owner, as Escape does.
  useEffect(() => {
    const dialog = ref.current;
    if (!dialog) return;
    const onCancel = (event: Event) => {
      event.preventDefault();
      close.current?.();
    };
    // A browser may still close a modal dialog on a repeated close request
    // it no longer lets the page refuse. The dialog is shown again and its
    // owner decides, so that the element and the view never disagree about
    // whether it is open.
    const onClosed = () => {
      if (!mounted.current) return;
      try {
        dialog.showModal();
      } catch {
        dialog.setAttribute('open', '');
      }
      close.current?.();
    };
    dialog.addEventListener('cancel', onCancel);
    dialog.addEventListener('close', onClosed);
    return () => {
      dialog.removeEventListener('cancel', onCancel);
      dialog.removeEventListener('close', onClosed);
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDialogElement>) => {
    if (event.key !== 'Tab' || !ref.current) return;
    const list = focusables(ref.current);
    if (list.length === 0) {
      event.preventDefault();
      ref.current.focus();
      return;
    }
    const first = list[0];
    const last = list[list.length - 1];
    const active = document.activeElement;
    if (event.shiftKey && (active === first || active === ref.current)) {
      event.preventDefault();
      last.focus();
    } else if (!event.shiftKey && active === last) {
      event.preventDefault();
      first.focus();
    }
  };

  // A click on the backdrop reaches the dialog element itself, outside its box.
  const onClick = (event: MouseEvent<HTMLDialogElement>) => {
    if (!closeOnBackdrop || event.target !== ref.current) return;
    const box = ref.current.getBoundingClientRect();
    const inside =
      box.width > 0 &&
      event.clientX >= box.left &&
      event.clientX <= box.right &&
      event.clientY >= box.top &&
      event.clientY <= box.bottom;
    if (!inside) close.current?.();
  };

  return (
    <dialog
      ref={ref}
      className={['ui-dialog', className].filter(Boolean).join(' ')}
      style={style}
      aria-label={labelledBy ? undefined : label}
      aria-labelledby={labelledBy}
      aria-describedby={describedBy}
      aria-modal="true"
      tabIndex={-1}
      data-testid={testId}
      onKeyDown={onKeyDown}
      onClick={onClick}
    >
      {children}
    </dialog>
  );
}

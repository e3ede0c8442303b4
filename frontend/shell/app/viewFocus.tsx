// Keyboard and screen-reader footing of the page: a skip link to the
// composer, and the focus moved to a view's heading when the user opens
// another view, so that reading starts at the new view instead of in the
// sidebar that opened it.
import { useEffect, useRef } from 'react';
import { useTranslation } from 'react-i18next';

// The view's level-one heading, once it is drawn (lazy views and views that
// read their data first draw it a little later), takes the focus. Nothing
// moves while a dialog is open: the dialog keeps the focus it holds.
export function focusViewHeading(root: ParentNode = document): () => void {
  let frame = 0;
  let tries = 0;
  let given: HTMLElement | null = null;
  const look = () => {
    // Once given, the focus is left alone unless the heading went away with
    // it (a session that shows its desk until its history arrives draws
    // another heading then); a focus the user moved elsewhere stays.
    const lost = document.activeElement === document.body || document.activeElement === null;
    if (given && !lost) {
      if (++tries < 120) frame = requestAnimationFrame(look);
      return;
    }
    // A view that is still loading leaves the last one in place, hidden, so
    // only a heading that is drawn counts.
    const heading = [...root.querySelectorAll<HTMLElement>('.dazaze-main h1')].find(
      (el) => el.getClientRects().length > 0,
    );
    if (heading && !document.querySelector('dialog[open], [aria-modal="true"]')) {
      if (!heading.hasAttribute('tabindex')) heading.setAttribute('tabindex', '-1');
      heading.focus({ preventScroll: true });
      if (document.activeElement === heading) given = heading;
    }
    // About two seconds of frames; a view without a heading keeps the focus
    // where it was.
    if (++tries < 120) frame = requestAnimationFrame(look);
  };
  frame = requestAnimationFrame(look);
  return () => cancelAnimationFrame(frame);
}

// Moves the focus to the heading whenever `key` changes after `ready` (the
// page's start and its restored view move nothing).
export function useViewHeadingFocus(key: string, ready: boolean) {
  const last = useRef(key);
  const pending = useRef<(() => void) | null>(null);
  useEffect(() => {
    if (last.current === key) return;
    last.current = key;
    if (!ready) return;
    pending.current?.();
    pending.current = focusViewHeading();
  }, [key, ready]);
  useEffect(() => () => pending.current?.(), []);
}

// The first stop of the tab order in a session: it jumps over the sidebar
// and the top bar straight to the message box.
export function SkipToComposer() {
  const { t } = useTranslation();
  return (
    // A link to the composer's box, as skip links are; the page keeps its
    // place in the address's fragment, so the jump is made here rather than
    // by the browser.
    <a
      className="dazaze-skip-link"
      href="#session-composer"
      onClick={(event) => {
        event.preventDefault();
        const box = document.querySelector<HTMLElement>('#session-composer textarea');
        if (box && !(box as HTMLTextAreaElement).disabled) box.focus();
        else document.getElementById('session-composer')?.focus();
      }}
    >
      {t('app.skip_to_composer')}
    </a>
  );
}

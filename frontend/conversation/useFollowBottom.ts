import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

export const followSlackPx = 48;
// How long after a wheel, key, touch or pointer gesture a scroll counts as
// the user's own.
const gestureMs = 300;

function nearBottom(el: HTMLElement): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= followSlackPx;
}

// Keeps a scroll area at its end while the user stays near it. A scroll by
// the user sets following to whether the view is within 48 px of the end;
// scrolls the page makes itself (the smooth scroll to new content, the
// browser keeping the view steady while older rows are drawn above) never
// end following. Asking to jump starts it again. While `idle` (a view with
// nothing to follow yet, such as an empty session's welcome), the page never
// moves the view on its own.
export function useFollowBottom(
  scroller: RefObject<HTMLElement | null>,
  content: unknown,
  resetKey: unknown,
  idle = false,
): { following: boolean; jumpToLatest: () => void } {
  const [following, setFollowing] = useState(true);
  const followingRef = useRef(true);
  const idleRef = useRef(idle);
  idleRef.current = idle;
  const gestureUntil = useRef(0);
  // Set by a wheel or key that moves up: for the rest of that gesture the
  // view only leaves the end, it never snaps back to it.
  const readingBack = useRef(false);
  const pointerDown = useRef(false);

  const setFollow = useCallback((value: boolean) => {
    followingRef.current = value;
    setFollowing(value);
  }, []);

  const scrollToEnd = useCallback(
    (smooth: boolean) => {
      const el = scroller.current;
      if (el) el.scrollTo({ top: el.scrollHeight, behavior: smooth ? 'smooth' : 'auto' });
    },
    [scroller],
  );

  // Opening a session follows it from its end.
  useLayoutEffect(() => {
    setFollow(true);
    if (!idleRef.current) scrollToEnd(false);
  }, [resetKey, scrollToEnd, setFollow]);

  // New content scrolls smoothly into view while following.
  useLayoutEffect(() => {
    if (followingRef.current && !idleRef.current) scrollToEnd(true);
  }, [content, scrollToEnd]);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const byUser = () => pointerDown.current || performance.now() < gestureUntil.current;
    const gesture = (up = false) => {
      gestureUntil.current = performance.now() + gestureMs;
      readingBack.current = up;
      if (up) {
        setFollow(false);
        // A smooth scroll of the page's own that is still under way would
        // carry the view back down; it stops where the user is now.
        const el = scroller.current;
        el?.scrollTo({ top: el.scrollTop, behavior: 'auto' });
      }
    };
    const onScroll = () => {
      const near = nearBottom(el);
      if (byUser()) {
        if (!(readingBack.current && near)) setFollow(near);
      } else if (near && !followingRef.current) setFollow(true);
    };
    // A wheel or key that moves up is the wish to read back at once, even
    // while the browser still animates that scroll in small steps.
    const onWheel = (event: WheelEvent) => gesture(event.deltaY < 0);
    const onKey = (event: KeyboardEvent) =>
      gesture(['ArrowUp', 'PageUp', 'Home'].includes(event.key));
    const onTouch = () => gesture();
    const onPointerDown = () => (pointerDown.current = true);
    const onPointerUp = () => {
      pointerDown.current = false;
      gesture();
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    el.addEventListener('wheel', onWheel, { passive: true });
    el.addEventListener('touchmove', onTouch, { passive: true });
    el.addEventListener('keydown', onKey);
    el.addEventListener('pointerdown', onPointerDown);
    window.addEventListener('pointerup', onPointerUp);
    return () => {
      el.removeEventListener('scroll', onScroll);
      el.removeEventListener('wheel', onWheel);
      el.removeEventListener('touchmove', onTouch);
      el.removeEventListener('keydown', onKey);
      el.removeEventListener('pointerdown', onPointerDown);
      window.removeEventListener('pointerup', onPointerUp);
    };
  }, [scroller, setFollow]);

  // Content that changes size on its own (older rows drawn above, a block
  // opened, a picture laid out) keeps the end in view while following.
  useEffect(() => {
    const el = scroller.current;
    const inner = el?.firstElementChild;
    if (!el || !inner || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (followingRef.current && !idleRef.current && !nearBottom(el)) scrollToEnd(false);
    });
    observer.observe(inner);
    return () => observer.disconnect();
  }, [scroller, scrollToEnd]);

  const jumpToLatest = useCallback(() => {
    gestureUntil.current = 0;
    readingBack.current = false;
    setFollow(true);
    scrollToEnd(true);
  }, [scrollToEnd, setFollow]);

  return { following, jumpToLatest };
}

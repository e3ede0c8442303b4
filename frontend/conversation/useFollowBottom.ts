import { useCallback, useEffect, useLayoutEffect, useRef, useState, type RefObject } from 'react';

export const followSlackPx = 48;

function nearBottom(el: HTMLElement): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= followSlackPx;
}

// Keeps a scroll area at its end while the user stays near it. Scrolling up
// stops following; coming back within 48 px of the end, or asking to jump,
// starts it again. While the view itself scrolls down, scroll events that
// move down are its own and are ignored until the end is reached; one that
// moves up is the user's and ends the programmatic scroll.
export function useFollowBottom(
  scroller: RefObject<HTMLElement | null>,
  content: unknown,
  resetKey: unknown,
): { following: boolean; jumpToLatest: () => void } {
  const [following, setFollowing] = useState(true);
  const followingRef = useRef(true);
  const programmatic = useRef(false);
  const lastTop = useRef(0);

  const scrollToEnd = useCallback(
    (smooth: boolean) => {
      const el = scroller.current;
      if (!el) return;
      programmatic.current = true;
      el.scrollTo({ top: el.scrollHeight, behavior: smooth ? 'smooth' : 'auto' });
      if (!smooth || nearBottom(el)) {
        lastTop.current = el.scrollTop;
        if (nearBottom(el)) programmatic.current = false;
      }
    },
    [scroller],
  );

  const setFollow = (value: boolean) => {
    followingRef.current = value;
    setFollowing(value);
  };

  // Opening a session follows it from its end.
  useLayoutEffect(() => {
    setFollow(true);
    scrollToEnd(false);
  }, [resetKey, scrollToEnd]);

  useLayoutEffect(() => {
    if (followingRef.current) scrollToEnd(!programmatic.current);
  }, [content, scrollToEnd]);

  useEffect(() => {
    const el = scroller.current;
    if (!el) return;
    const onScroll = () => {
      const top = el.scrollTop;
      const down = top >= lastTop.current;
      lastTop.current = top;
      if (programmatic.current) {
        if (down) {
          if (nearBottom(el)) programmatic.current = false;
          return;
        }
        programmatic.current = false;
      }
      setFollow(nearBottom(el));
    };
    el.addEventListener('scroll', onScroll, { passive: true });
    return () => el.removeEventListener('scroll', onScroll);
  }, [scroller]);

  const jumpToLatest = useCallback(() => {
    setFollow(true);
    scrollToEnd(true);
  }, [scrollToEnd]);

  return { following, jumpToLatest };
}

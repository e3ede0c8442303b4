// A list that can grow to thousands of rows draws only the rows near the
// window, inside whatever element scrolls it. Below `threshold` rows every row
// is drawn as before (nothing to gain, and find-in-page then sees them all).
// The rows keep their order in the document, so keyboard order and
// find-in-page of what is on screen work as in a plain list; each row is
// measured once drawn, so rows of any height lay out without gaps.
import {
  Fragment,
  useCallback,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type Key,
  type ReactNode,
} from 'react';
import { defaultRangeExtractor, useVirtualizer, type Range } from '@tanstack/react-virtual';
import './virtualRows.css';

export interface VirtualRowsProps {
  count: number;
  rowKey: (index: number) => Key;
  renderRow: (index: number) => ReactNode;
  // A first guess of a row's height, before it is measured.
  estimateSize?: number;
  // The list's own class; its row gap is kept between the drawn rows.
  className?: string;
  threshold?: number;
  // Start at the end of the list (a conversation opens at its latest row).
  fromEnd?: boolean;
  // Rows drawn beyond the window on each side.
  overscan?: number;
  // Passed to the list element as data attributes.
  data?: Record<string, string | number>;
  // Rows drawn after the list's rows, outside the virtual part.
  after?: ReactNode;
  // The list element's role (a list of sessions is a "list" of "listitem"s).
  role?: string;
  // Rows drawn wherever the list is scrolled: a row being edited keeps its
  // editor and what was typed in it while the reader scrolls away and back.
  keep?: readonly number[];
}

export const virtualRowsFrom = 150;

function scrollParent(node: HTMLElement | null): HTMLElement | null {
  for (let el = node?.parentElement ?? null; el; el = el.parentElement) {
    const { overflowY } = getComputedStyle(el);
    if (overflowY === 'auto' || overflowY === 'scroll' || overflowY === 'overlay') return el;
  }
  return (document.scrollingElement as HTMLElement | null) ?? null;
}

function dataAttributes(data?: Record<string, string | number>) {
  const out: Record<string, string | number> = {};
  for (const [name, value] of Object.entries(data ?? {})) out[`data-${name}`] = value;
  return out;
}

export function VirtualRows(props: VirtualRowsProps) {
  const { count, threshold = virtualRowsFrom } = props;
  if (count < threshold)
    return (
      <div className={props.className} role={props.role} {...dataAttributes(props.data)}>
        {Array.from({ length: count }, (_, index) => (
          <Fragment key={props.rowKey(index)}>{props.renderRow(index)}</Fragment>
        ))}
        {props.after}
      </div>
    );
  return <Virtual {...props} />;
}

function Virtual({
  count,
  rowKey,
  renderRow,
  estimateSize = 120,
  className,
  fromEnd = false,
  overscan = 6,
  data,
  after,
  role,
  keep,
}: VirtualRowsProps) {
  const list = useRef<HTMLDivElement>(null);
  const [scroller, setScroller] = useState<HTMLElement | null>(null);
  const [margin, setMargin] = useState(0);
  const [gap, setGap] = useState(0);

  // The element that scrolls the list, where the list begins inside it, and
  // the gap the list's own style puts between rows.
  useLayoutEffect(() => {
    const el = list.current;
    const parent = scrollParent(el);
    setScroller(parent);
    if (!el || !parent) return;
    const place = () => {
      const top =
        el.getBoundingClientRect().top - parent.getBoundingClientRect().top + parent.scrollTop;
      setMargin((m) => (Math.abs(m - top) < 0.5 ? m : top));
      const rowGap = parseFloat(getComputedStyle(el).rowGap);
      setGap(Number.isFinite(rowGap) ? rowGap : 0);
    };
    place();
    // What lies above the list in the same scroller may change its height
    // (a message shown, another list's rows measured), which moves the list
    // without resizing the scroller: the place is read again as it scrolls.
    parent.addEventListener('scroll', place, { passive: true });
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(place);
    observer?.observe(parent);
    return () => {
      parent.removeEventListener('scroll', place);
      observer?.disconnect();
    };
  }, []);

  const getItemKey = useCallback((index: number) => rowKey(index), [rowKey]);
  const kept = (keep ?? []).filter((index) => index >= 0 && index < count).join(',');
  const rangeExtractor = useCallback(
    (range: Range) => {
      const shown = defaultRangeExtractor(range);
      if (!kept) return shown;
      const all = new Set([...shown, ...kept.split(',').map(Number)]);
      return [...all].sort((a, b) => a - b);
    },
    [kept],
  );
  const virtualizer = useVirtualizer<HTMLElement, HTMLDivElement>({
    count,
    getScrollElement: () => scroller,
    estimateSize: () => estimateSize,
    getItemKey,
    rangeExtractor,
    overscan,
    gap,
    scrollMargin: margin,
    initialOffset: fromEnd ? () => margin + count * (estimateSize + gap) : 0,
  });
  const rows = virtualizer.getVirtualItems();
  const listStyle: CSSProperties = { height: virtualizer.getTotalSize(), position: 'relative' };
  return (
    <>
      <div
        ref={list}
        className={`${className ?? ''} virtual-rows`}
        style={listStyle}
        role={role}
        {...dataAttributes(data)}
        data-virtual="true"
      >
        {rows.map((row) => (
          <div
            key={row.key}
            data-index={row.index}
            ref={virtualizer.measureElement}
            className="virtual-row"
            style={{ transform: `translateY(${row.start - virtualizer.options.scrollMargin}px)` }}
          >
            {renderRow(row.index)}
          </div>
        ))}
      </div>
      {after}
    </>
  );
}

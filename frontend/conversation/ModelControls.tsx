import {
  useEffect,
  useLayoutEffect,
  useRef,
  useState,
  type CSSProperties,
  type KeyboardEvent,
  type PointerEvent,
} from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { fetchModelSettings, saveModelSettings, shownError } from '../shell/api';
import { Icon } from '../shell/icons';
import { useMenuEscape } from '../shell/layers/menu';
import { WriteError } from '../shell/WriteError';

interface Controls {
  thinking: { offered: boolean; default: boolean };
  reasoning: { offered: boolean; levels: string[]; default: string | null };
}

function readControls(value: unknown): Controls | null {
  if (typeof value !== 'object' || value === null) return null;
  const c = value as Record<string, Record<string, unknown> | undefined>;
  const levels = Array.isArray(c.reasoning?.levels)
    ? c.reasoning.levels.filter((l): l is string => typeof l === 'string')
    : [];
  return {
    thinking: {
      offered: c.thinking?.support === 'supported',
      default: c.thinking?.default === true,
    },
    reasoning: {
      offered: c.reasoning?.support === 'supported' && levels.length > 0,
      levels,
      default: typeof c.reasoning?.default === 'string' ? c.reasoning.default : null,
    },
  };
}

const knownLevels = new Set(['low', 'medium', 'high', 'xhigh', 'max']);

export function effortName(level: string, t: TFunction): string {
  return knownLevels.has(level) ? t(`composer.model.effort_${level}`) : level;
}

// The slider's geometry: 18 px of margin at each end, the levels spread
// evenly in between.
export const sliderInset = 18;

export function levelOffset(index: number, count: number, width: number): number {
  if (count <= 1) return width / 2;
  return sliderInset + ((width - 2 * sliderInset) * index) / (count - 1);
}

export function levelAt(x: number, left: number, width: number, count: number): number {
  const raw = Math.round(
    ((x - left - sliderInset) / Math.max(1, width - 2 * sliderInset)) * (count - 1),
  );
  return Math.max(0, Math.min(count - 1, raw));
}

// Where a level sits, as a CSS length, so the slider needs no measuring to
// draw itself.
function levelCss(index: number, count: number): string {
  if (count <= 1) return '50%';
  return `calc(${sliderInset}px + (100% - ${2 * sliderInset}px) * ${index / (count - 1)})`;
}

// Which level names show under the slider.
export function visibleLevelNames(
  count: number,
  shown: number,
  defaultIndex: number,
  pointer: number | null,
): Set<number> {
  if (count <= 3) return new Set(Array.from({ length: count }, (_, i) => i));
  const out = new Set([0, count - 1, shown]);
  if (defaultIndex >= 0) out.add(defaultIndex);
  if (pointer !== null) out.add(pointer);
  return out;
}

// Room kept between a popover and the window's edges.
const windowMargin = 8;
// Space between the pill and the popover.
const popoverGap = 6;

export interface PopoverPlace {
  // Below the pills rather than above them.
  below: boolean;
  // Shifts from where the stylesheet puts it, in pixels.
  shiftX: number;
  shiftY: number;
  // A height cap when the window is lower than the whole popover.
  maxHeight?: number;
}

// Where the effort popover goes so that all of it stays inside the window:
// above its pills where the stylesheet puts it (`left` is its left edge
// there), below them when there is no room above and more below, and
// shifted as far as it takes to keep every edge inside (the pills themselves
// may be partly out of a very low window).
export function placePopover(
  anchor: { top: number; bottom: number },
  left: number,
  size: { width: number; height: number },
  view: { width: number; height: number },
): PopoverPlace {
  const above = anchor.top - popoverGap - windowMargin;
  const under = view.height - anchor.bottom - popoverGap - windowMargin;
  const below = size.height > above && under > above;
  const height = Math.min(size.height, Math.max(0, view.height - 2 * windowMargin));
  const top = below ? anchor.bottom + popoverGap : anchor.top - popoverGap - height;
  const clamp = (start: number, length: number, room: number) =>
    Math.min(Math.max(start, windowMargin), Math.max(windowMargin, room - windowMargin - length));
  return {
    below,
    shiftX: Math.round(clamp(left, size.width, view.width) - left),
    shiftY: Math.round(clamp(top, height, view.height) - top),
    maxHeight: height < size.height ? Math.floor(height) : undefined,
  };
}

export interface ModelControlsProps {
  sessionId: string;
  model?: string;
  onPickModel?: () => void;
}

// The per-session model settings: the reasoning effort and the thinking
// switch, when the model offers them.
export function ModelControls({ sessionId, model, onPickModel }: ModelControlsProps) {
  const { t } = useTranslation();
  const [controls, setControls] = useState<Controls | null>(null);
  const [thinking, setThinking] = useState<boolean | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);
  // The thinking switch sends one change at a time: a double click is one.
  const savingThinking = useRef(false);
  const [effort, setEffort] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  // The level under the pointer while the slider is pressed.
  const [dragLevel, setDragLevel] = useState<number | null>(null);
  const track = useRef<HTMLDivElement>(null);
  const root = useRef<HTMLDivElement>(null);
  const target = useRef({ sessionId, model });
  target.current = { sessionId, model };

  useEffect(() => {
    let current = true;
    setControls(null);
    setSaveError(null);
    fetchModelSettings(sessionId, model).then(
      (answer) => {
        if (!current) return;
        setControls(readControls(answer.controls));
        setThinking(typeof answer.thinking === 'boolean' ? answer.thinking : null);
        setEffort(typeof answer.reasoning_effort === 'string' ? answer.reasoning_effort : null);
      },
      () => {
        if (current) setControls(null);
      },
    );
    return () => {
      current = false;
    };
  }, [sessionId, model]);

  useEffect(() => {
    if (!menuOpen) return;
    const outside = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [menuOpen]);
  const pill = useRef<HTMLButtonElement>(null);
  const popover = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<PopoverPlace | null>(null);
  useMenuEscape(menuOpen, () => setMenuOpen(false), pill);

  // The popover is placed before it is painted, and again when the window
  // changes size or a pane scrolls; the slider takes the focus when it opens, so the arrow keys
  // act on it at once.
  const open = menuOpen && controls?.reasoning.offered === true;
  useLayoutEffect(() => {
    if (!open) {
      setPlace(null);
      return;
    }
    const measure = () => {
      const anchor = root.current?.getBoundingClientRect();
      const menu = popover.current;
      if (!anchor || !menu) return;
      // The offset from the pills ignores the shift already applied.
      const next = placePopover(
        anchor,
        anchor.left + menu.offsetLeft,
        { width: menu.offsetWidth, height: menu.scrollHeight },
        { width: window.innerWidth, height: window.innerHeight },
      );
      setPlace((was) =>
        was &&
        was.below === next.below &&
        was.shiftX === next.shiftX &&
        was.shiftY === next.shiftY &&
        was.maxHeight === next.maxHeight
          ? was
          : next,
      );
    };
    measure();
    // A pane that scrolls under the popover moves its pills as well.
    window.addEventListener('resize', measure);
    document.addEventListener('scroll', measure, true);
    return () => {
      window.removeEventListener('resize', measure);
      document.removeEventListener('scroll', measure, true);
    };
  }, [open]);
  useEffect(() => {
    // The focus moves in without scrolling the page under the placed popover.
    if (open) track.current?.focus({ preventScroll: true });
  }, [open]);

  if (!controls || (!controls.thinking.offered && !controls.reasoning.offered)) return null;

  // A save the server did not take (a refusal, a body that is not JSON, a
  // dropped request) puts back what was shown before it and says so, so the
  // pills never show a setting the session does not have.
  const save = (fields: Record<string, unknown>, undo?: () => void, settled?: () => void) => {
    const asked = { ...target.current };
    const same = () => {
      const now = target.current;
      return now.sessionId === asked.sessionId && now.model === asked.model;
    };
    const failed = (reason: unknown) => {
      if (!same()) return;
      undo?.();
      setSaveError(shownError(reason, t('outcome.write_failed')));
    };
    saveModelSettings(asked.sessionId, fields)
      .then((answer) => {
        if (answer.ok !== true) return failed(answer);
        if (!same()) return;
        setSaveError(null);
        setThinking(typeof answer.thinking === 'boolean' ? answer.thinking : null);
        setEffort(typeof answer.reasoning_effort === 'string' ? answer.reasoning_effort : null);
      }, failed)
      .finally(settled);
  };

  const { levels, default: defaultLevel } = controls.reasoning;
  const count = levels.length;
  const currentLevel = effort ?? defaultLevel ?? levels[0];
  const currentIndex = Math.max(0, levels.indexOf(currentLevel));
  const defaultIndex = defaultLevel === null ? -1 : levels.indexOf(defaultLevel);
  const effortOverridden = effort !== null && effort !== defaultLevel;
  const shownIndex = dragLevel ?? currentIndex;

  const saveLevel = (index: number) => {
    const level = levels[index];
    if (level === undefined || level === currentLevel) return;
    const value = level === defaultLevel ? null : level;
    const before = effort;
    setEffort(value);
    save({ reasoning_effort: value }, () => setEffort(before));
  };

  const pointerLevel = (event: PointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    // The levels run from the start edge, which is the right one in a
    // right-to-left page.
    const rtl = getComputedStyle(event.currentTarget).direction === 'rtl';
    const x = rtl ? rect.left + rect.right - event.clientX : event.clientX;
    return levelAt(x, rect.left, rect.width, count);
  };

  const onKey = (event: KeyboardEvent<HTMLDivElement>) => {
    let next: number | null = null;
    if (event.key === 'ArrowLeft' || event.key === 'ArrowDown') next = currentIndex - 1;
    else if (event.key === 'ArrowRight' || event.key === 'ArrowUp') next = currentIndex + 1;
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = count - 1;
    if (next === null) return;
    event.preventDefault();
    saveLevel(Math.max(0, Math.min(count - 1, next)));
  };

  // Up and Down move between the popover's controls as in the other menus;
  // on the slider they change the level instead.
  const onPopoverKey = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    if (event.target === track.current || !popover.current) return;
    const stops = [
      ...popover.current.querySelectorAll<HTMLElement>('button:not([disabled]), [role="slider"]'),
    ];
    const at = stops.indexOf(document.activeElement as HTMLElement);
    if (stops.length === 0) return;
    event.preventDefault();
    const step = event.key === 'ArrowDown' ? 1 : -1;
    stops[(at + step + stops.length) % stops.length].focus();
  };
  const popoverStyle: CSSProperties | undefined = place
    ? {
        ...(place.below ? { top: `calc(100% + ${popoverGap}px)`, bottom: 'auto' } : {}),
        ...(place.shiftX || place.shiftY
          ? { transform: `translate(${place.shiftX}px, ${place.shiftY}px)` }
          : {}),
        ...(place.maxHeight !== undefined
          ? { maxHeight: `${place.maxHeight}px`, overflowY: 'auto' as const }
          : {}),
      }
    : undefined;

  const thinkingDefault = controls.thinking.default;
  const thinkingOn = thinking ?? thinkingDefault;
  const thinkingOverridden = thinking !== null && thinking !== thinkingDefault;
  const names = visibleLevelNames(count, shownIndex, defaultIndex, dragLevel);

  return (
    <div className="model-controls" ref={root}>
      {controls.reasoning.offered && (
        <button
          type="button"
          ref={pill}
          className="composer-pill effort-pill"
          aria-haspopup="dialog"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen((v) => !v)}
        >
          {effortOverridden && <span className="override-dot" data-testid="effort-dot" />}
          {effortName(currentLevel, t)}
        </button>
      )}
      {menuOpen && controls.reasoning.offered && (
        <div
          ref={popover}
          className="composer-menu effort-menu"
          role="dialog"
          aria-label={t('composer.model.effort_label')}
          data-placed={place ? (place.below ? 'below' : 'above') : undefined}
          style={popoverStyle}
          onKeyDown={onPopoverKey}
        >
          <div className="effort-head">
            <span>
              {t('composer.model.effort_label')} <b>{effortName(levels[shownIndex], t)}</b>
            </span>
            {effortOverridden && defaultLevel !== null && (
              <button
                type="button"
                className="effort-reset"
                onClick={() => {
                  setEffort(null);
                  save({ reasoning_effort: null });
                }}
              >
                {t('composer.model.reset_to', { level: effortName(defaultLevel, t) })}
              </button>
            )}
          </div>
          <div className="effort-ends composer-menu-desc">
            <span>{t('composer.model.faster')}</span>
            <span>{t('composer.model.smarter')}</span>
          </div>
          <div
            ref={track}
            className={`effort-track${dragLevel !== null ? ' dragging' : ''}`}
            role="slider"
            tabIndex={0}
            aria-label={t('composer.model.effort_label')}
            aria-valuemin={0}
            aria-valuemax={count - 1}
            aria-valuenow={shownIndex}
            aria-valuetext={effortName(levels[shownIndex], t)}
            onKeyDown={onKey}
            onPointerDown={(event) => {
              event.currentTarget.setPointerCapture?.(event.pointerId);
              setDragLevel(pointerLevel(event));
            }}
            onPointerMove={(event) => {
              if (dragLevel !== null) setDragLevel(pointerLevel(event));
            }}
            onPointerUp={(event) => {
              if (dragLevel === null) return;
              const level = pointerLevel(event);
              setDragLevel(null);
              saveLevel(level);
            }}
            onPointerCancel={() => setDragLevel(null)}
          >
            <span
              className="effort-fill"
              style={{ width: `calc(${levelCss(shownIndex, count)} + 15px)` }}
            />
            {levels.map((level, i) => (
              <span
                key={level}
                className={i === defaultIndex ? 'effort-tick' : 'effort-dot'}
                style={{ insetInlineStart: levelCss(i, count) }}
              />
            ))}
            <span
              className="effort-thumb"
              style={{ insetInlineStart: levelCss(shownIndex, count) }}
            />
          </div>
          <div className="effort-names">
            {levels.map((level, i) =>
              names.has(i) ? (
                <span
                  key={level}
                  className="effort-name"
                  data-testid="effort-name"
                  style={{ insetInlineStart: levelCss(i, count) }}
                >
                  {i === shownIndex ? <b>{effortName(level, t)}</b> : effortName(level, t)}
                  {i === defaultIndex && (
                    <span className="effort-default">{t('composer.model.default')}</span>
                  )}
                </span>
              ) : null,
            )}
          </div>
          {onPickModel && (
            <button
              type="button"
              className="composer-menu-row"
              onClick={() => {
                setMenuOpen(false);
                onPickModel();
              }}
            >
              <span className="composer-menu-label">{t('composer.model.model_defaults')}</span>
            </button>
          )}
        </div>
      )}
      {controls.thinking.offered && (
        <button
          type="button"
          className={`composer-pill thinking-toggle${thinkingOn ? ' on' : ''}`}
          aria-label={t('composer.model.thinking_label')}
          aria-pressed={thinkingOn}
          title={`${thinkingOn ? t('composer.model.thinking_on') : t('composer.model.thinking_off')}${
            thinkingOverridden ? '' : ` · ${t('composer.model.default')}`
          }`}
          onClick={() => {
            if (savingThinking.current) return;
            savingThinking.current = true;
            const next = !thinkingOn;
            save({ thinking: next === thinkingDefault ? null : next }, undefined, () => {
              savingThinking.current = false;
            });
          }}
        >
          <span className="thinking-icon">
            <Icon name="brain" size={14} />
            {!thinkingOn && <span className="thinking-slash" />}
          </span>
          {thinkingOverridden && <span className="override-dot" data-testid="thinking-dot" />}
        </button>
      )}
      <WriteError write={{ error: saveError }} testId="model-settings-error" />
    </div>
  );
}

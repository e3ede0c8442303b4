import { useEffect, useRef, useState, type ReactNode } from 'react';
import { Icon } from '../shell/icons';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';

export interface DropdownOption {
  value: string;
  label: string;
  meta?: string;
  description?: string;
  group?: string;
}

export interface DropdownProps {
  prefix?: string;
  value: string;
  options: DropdownOption[];
  onChange: (value: string) => void;
  align?: 'left' | 'right';
  className?: string;
  displayLabel?: ReactNode;
  title?: string;
  leading?: ReactNode;
  tooltip?: ReactNode;
  searchFrom?: number;
  searchPlaceholder?: string;
  footer?: ReactNode;
  testId?: string;
}

export const tooltipDelayMs = 450;

// Groups in the order of their first option.
export function groupOptions(options: readonly DropdownOption[]): [string, DropdownOption[]][] {
  const groups = new Map<string, DropdownOption[]>();
  for (const option of options) {
    const key = option.group ?? '';
    const list = groups.get(key);
    if (list) list.push(option);
    else groups.set(key, [option]);
  }
  return [...groups.entries()];
}

// A pill that opens a list of options, with an optional search field, a
// tooltip on hover and a footer.
export function Dropdown({
  prefix,
  value,
  options,
  onChange,
  align = 'left',
  className,
  displayLabel,
  title,
  leading,
  tooltip,
  searchFrom,
  searchPlaceholder,
  footer,
  testId,
}: DropdownProps) {
  const [open, setOpen] = useState(false);
  const [query, setQuery] = useState('');
  const [tipShown, setTipShown] = useState(false);
  const tipTimer = useRef<ReturnType<typeof setTimeout> | null>(null);

  const cancelTip = () => {
    if (tipTimer.current) clearTimeout(tipTimer.current);
    tipTimer.current = null;
    setTipShown(false);
  };
  const armTip = () => {
    if (!tooltip || open) return;
    if (tipTimer.current) clearTimeout(tipTimer.current);
    tipTimer.current = setTimeout(() => setTipShown(true), tooltipDelayMs);
  };
  useEffect(
    () => () => {
      if (tipTimer.current) clearTimeout(tipTimer.current);
    },
    [],
  );

  const selected = options.find((o) => o.value === value);
  const selectedText = selected?.label ?? value;
  const labelText = prefix ? `${prefix}: ${selectedText}` : selectedText;
  const searching = searchFrom !== undefined && options.length >= searchFrom;
  const q = query.toLowerCase();
  const shown =
    searching && q
      ? options.filter(
          (o) => o.label.toLowerCase().includes(q) || o.value.toLowerCase().includes(q),
        )
      : options;

  const close = () => {
    setOpen(false);
    setQuery('');
  };
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  useMenuEscape(open, close, button);
  // Opening moves the focus in, onto the chosen row (else the first), so
  // that the arrow keys go on from there; a list with a filter field gives
  // the focus to the field instead.
  useEffect(() => {
    if (!open || searching || !list.current) return;
    const rows = list.current.querySelectorAll<HTMLElement>('[role="option"]');
    const chosen = list.current.querySelector<HTMLElement>('[role="option"][aria-selected="true"]');
    (chosen ?? rows[0])?.focus();
    // Only the opening moves the focus.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [open]);

  return (
    <div className={`dropdown${className ? ` ${className}` : ''}`} data-testid={testId}>
      <button
        ref={button}
        type="button"
        className="composer-pill dropdown-pill"
        title={tooltip ? undefined : (title ?? labelText)}
        aria-haspopup="listbox"
        aria-expanded={open}
        onMouseEnter={armTip}
        onFocus={armTip}
        onMouseLeave={cancelTip}
        onBlur={cancelTip}
        onClick={() => {
          cancelTip();
          setOpen((v) => !v);
          setQuery('');
        }}
      >
        {leading}
        <span className="dropdown-label">{displayLabel ?? labelText}</span>
        <Icon name="chevronDown" size={12} />
      </button>
      {tipShown && !open && tooltip && (
        <div className={`dropdown-tooltip align-${align}`} role="tooltip">
          {tooltip}
        </div>
      )}
      {open && (
        <>
          <div className="dropdown-backdrop" data-testid="dropdown-backdrop" onClick={close} />
          <div
            ref={list}
            className={`composer-menu dropdown-menu align-${align}`}
            role="listbox"
            onKeyDown={moveInMenu}
          >
            {searching && (
              <input
                className="composer-menu-filter"
                autoFocus
                value={query}
                placeholder={searchPlaceholder}
                aria-label={searchPlaceholder}
                onChange={(event) => setQuery(event.target.value)}
              />
            )}
            <div className="dropdown-rows">
              {groupOptions(shown).map(([group, rows]) => (
                <div key={group} role="group" aria-label={group || undefined}>
                  {group && <div className="composer-menu-heading">{group}</div>}
                  {rows.map((option) => (
                    <button
                      type="button"
                      key={option.value}
                      role="option"
                      aria-selected={option.value === value}
                      className="composer-menu-row dropdown-row"
                      onClick={() => {
                        onChange(option.value);
                        close();
                        button.current?.focus();
                      }}
                    >
                      <span className="composer-menu-label">
                        <span className="dropdown-row-label">{option.label}</span>
                        {option.meta && <span className="composer-menu-desc">{option.meta}</span>}
                        {option.value === value && <span className="composer-menu-check">✓</span>}
                      </span>
                      {option.description && (
                        <span className="composer-menu-desc">{option.description}</span>
                      )}
                    </button>
                  ))}
                </div>
              ))}
            </div>
            {footer && (
              <div className="dropdown-footer" onClick={close}>
                {footer}
              </div>
            )}
          </div>
        </>
      )}
    </div>
  );
}

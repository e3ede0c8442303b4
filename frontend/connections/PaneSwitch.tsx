// The row of tabs that switches a dialog between its ways of doing one thing
// (one click or typed tokens, an address or a pasted block).
export function PaneSwitch<K extends string>({
  keys,
  current,
  label,
  onPick,
}: {
  keys: readonly K[];
  current: K;
  label: (key: K) => string;
  onPick: (key: K) => void;
}) {
  return (
    <div className="conn-switch" role="tablist">
      {keys.map((key) => (
        <button
          key={key}
          type="button"
          role="tab"
          aria-selected={current === key}
          className={current === key ? 'conn-switch-on' : ''}
          onClick={() => onPick(key)}
        >
          {label(key)}
        </button>
      ))}
    </div>
  );
}

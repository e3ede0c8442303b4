import './toggleSwitch.css';

// An on/off switch drawn as a button with the switch role; inside a menu it
// is one of the menu's items, a checkbox item, as a menu may hold only those.
export function ToggleSwitch({
  checked,
  onChange,
  disabled = false,
  title,
  inMenu = false,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  disabled?: boolean;
  title?: string;
  inMenu?: boolean;
}) {
  return (
    <button
      type="button"
      role={inMenu ? 'menuitemcheckbox' : 'switch'}
      aria-checked={checked}
      className={`tgl${checked ? ' on' : ''}`}
      title={title}
      aria-label={title}
      disabled={disabled}
      onClick={() => {
        if (!disabled) onChange(!checked);
      }}
    >
      <span className="tgl-knob" />
    </button>
  );
}

// An on/off switch drawn as a button with the switch role.
export function ToggleSwitch({
  checked,
  onChange,
  disabled = false,
  title,
}: {
  checked: boolean;
  onChange: (next: boolean) => void;
  disabled?: boolean;
  title?: string;
}) {
  return (
    <button
      type="button"
      role="switch"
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

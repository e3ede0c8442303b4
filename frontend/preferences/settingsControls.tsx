// Small controls shared by the settings cards: a segmented choice with
// radio-button semantics, and a check box with a title and a description.
import type { ReactNode } from 'react';
import { settingsHintClass, settingsTitleClass } from './settingsNav';

export interface SegmentOption<V extends string> {
  value: V;
  label: ReactNode;
  testId?: string;
}

export function SegmentedChoice<V extends string>({
  label,
  value,
  options,
  onChange,
  testId,
}: {
  label: string;
  value: V;
  options: readonly SegmentOption<V>[];
  onChange: (value: V) => void;
  testId?: string;
}) {
  return (
    <div className="settings-segmented" role="radiogroup" aria-label={label} data-testid={testId}>
      {options.map((option) => (
        <button
          key={option.value}
          type="button"
          role="radio"
          aria-checked={option.value === value}
          data-testid={option.testId}
          onClick={() => onChange(option.value)}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export function CheckRow({
  title,
  description,
  checked,
  onChange,
  testId,
  busy = false,
}: {
  title: ReactNode;
  description: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  testId?: string;
  // True while the change is on its way: the box waits for its answer.
  busy?: boolean;
}) {
  return (
    <label className="settings-check-row">
      <input
        type="checkbox"
        checked={checked}
        disabled={busy}
        aria-busy={busy}
        data-testid={testId}
        onChange={(event) => onChange(event.target.checked)}
      />
      <span>
        <span className={settingsTitleClass}>{title}</span>
        <span className={`${settingsHintClass} settings-check-desc`}>{description}</span>
      </span>
    </label>
  );
}

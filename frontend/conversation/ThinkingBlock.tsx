import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';

// The agent's reasoning, folded away until asked for. Shown as plain text:
// reasoning is the model's scratch work, not a formatted answer.
export function ThinkingBlock({ text, live = false }: { text: string; live?: boolean }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div className={`thinking${live ? ' thinking-live' : ''}`}>
      <button
        type="button"
        className="thinking-head"
        data-testid="thinking-toggle"
        aria-expanded={open}
        onClick={() => setOpen((v) => !v)}
      >
        <Icon name={open ? 'chevronDown' : 'chevronRight'} size={13} />
        <span className={live ? 'thinking-pulse' : undefined}>
          {live ? t('transcript.thinking_live') : t('transcript.thinking_process')}
        </span>
      </button>
      {open && (
        <div className="thinking-body" data-testid="thinking-body">
          {text}
        </div>
      )}
    </div>
  );
}

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon } from '../shell/icons';
import { copyText } from '../shell/files';
import { dateAndTime, shortTime } from '../shell/text/clock';

export const copiedConfirmationMs = 1200;

function clock(ts: number): { short: string; full: string } {
  const date = new Date(ts * 1000);
  return {
    short: shortTime(date),
    full: dateAndTime(date),
  };
}

// The thin row under a bubble: copy the message, and the time it was written.
// Its contents show while the pointer is over the bubble or it holds focus.
export function MessageMeta({
  text,
  ts,
  align,
}: {
  text: string;
  ts?: number;
  align: 'left' | 'right';
}) {
  const { t } = useTranslation();
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const copy = async () => {
    // A refused clipboard shows nothing: the button simply stays as it is.
    if (!(await copyText(text))) return;
    setCopied(true);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), copiedConfirmationMs);
  };
  const time = typeof ts === 'number' && Number.isFinite(ts) ? clock(ts) : null;
  return (
    <div className={`msg-meta ${align === 'right' ? 'msg-meta-right' : 'msg-meta-left'}`}>
      <button
        type="button"
        className="msg-meta-copy"
        data-testid="bubble-copy"
        title={t('transcript.copy_message')}
        aria-label={t('transcript.copy_message')}
        onClick={() => void copy()}
      >
        {copied ? t('transcript.copied') : <Icon name="copy" size={13} />}
      </button>
      {time && (
        <time className="msg-meta-time" data-testid="bubble-ts" title={time.full}>
          {time.short}
        </time>
      )}
    </div>
  );
}

import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { runningStatus } from '../shell/api';
import { Icon } from '../shell/icons';
import { ChipMarkdown } from '../shell/markdown';
import { describeDeniedCall } from './toolCalls';
import { DecisionBadge, StepLineText, ToolStep } from './ToolStep';
import { turnLines, type TurnItem } from './transcriptRows';

// The growing reply while the agent works, with its blinking cursor.
export function LiveNarration({ text }: { text: string }) {
  return (
    <div className="turn-narration turn-live-stream" data-testid="turn-live-stream" dir="auto">
      <ChipMarkdown text={text} />
      <span className="live-cursor" aria-hidden="true">
        ▍
      </span>
    </div>
  );
}

// The head line of a folded block: a button with a chevron that opens and
// closes the block, followed by what the block says of itself.
export function TurnHead({
  open,
  onToggle,
  children,
}: {
  open: boolean;
  onToggle: () => void;
  children: ReactNode;
}) {
  return (
    <button type="button" className="turn-head" aria-expanded={open} onClick={onToggle}>
      <Icon name="chevronDown" size={13} className={open ? 'turn-chevron-open' : 'turn-chevron'} />
      {children}
    </button>
  );
}

// One stretch of agent work, folded into a line that counts its steps.
export function TurnView({
  items,
  live,
  streamingText,
  onAllowAnyway,
}: {
  items: TurnItem[];
  live: boolean;
  streamingText?: string;
  onAllowAnyway?: (name: string, args: Record<string, unknown>) => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const lines = turnLines(items);
  const active =
    live || items.some((item) => item.kind === 'tool' && item.status === runningStatus);
  const steps = lines.filter((line) => line.type !== 'narr').length;
  const declined = items.filter(
    (item) => item.kind === 'approval' && item.resolved === 'deny',
  ).length;
  const hidden = items.reduce(
    (sum, item) =>
      sum + (item.kind === 'tool' && typeof item.hidden === 'number' ? item.hidden : 0),
    0,
  );
  const stepsLabel = t('transcript.turn.steps_label', { count: steps });
  let lastReply = '';
  for (const item of items)
    if (item.kind === 'assistant' && item.text !== '') lastReply = item.text;
  const liveLine = streamingText ? streamingText : lastReply;
  return (
    <div className={`turn${active ? ' turn-active' : ''}`}>
      <TurnHead open={open} onToggle={() => setOpen((v) => !v)}>
        <span className="turn-label">
          {active ? t('transcript.turn.running', { label: stepsLabel }) : stepsLabel}
        </span>
        {declined > 0 && (
          <span className="turn-declined" data-testid="stepgroup-declined">
            {' · '}
            {t('transcript.turn.declined', { count: declined })}
          </span>
        )}
        {hidden > 0 && (
          <span className="turn-hidden" data-testid="stepgroup-hidden">
            {' · '}
            {t('transcript.turn.hidden', { count: hidden })}
          </span>
        )}
      </TurnHead>
      {active && !open && liveLine !== '' && (
        <div className="turn-live-line" data-testid="turn-live-line" dir="auto">
          {`· ${liveLine}`}
        </div>
      )}
      {open && (
        <div className="turn-body">
          {lines.map((line, index) => {
            if (line.type === 'narr')
              return (
                <div key={index} className="turn-narration" data-testid="turn-narration" dir="auto">
                  <ChipMarkdown text={line.text} />
                </div>
              );
            if (line.type === 'ask')
              return (
                <div key={index} className="turn-ask" data-testid="turn-ask">
                  <span
                    className={`step-dot ${line.approval.resolved === 'deny' ? 'step-dot-danger' : 'step-dot-ok'}`}
                    aria-hidden="true"
                  >
                    ●
                  </span>
                  <StepLineText line={describeDeniedCall(line.approval.name, line.approval.args)} />
                  <DecisionBadge decision={line.approval.resolved} />
                </div>
              );
            return (
              <ToolStep
                key={index}
                tool={line.tool}
                approval={line.approval}
                onAllowAnyway={onAllowAnyway}
              />
            );
          })}
          {streamingText ? <LiveNarration text={streamingText} /> : null}
        </div>
      )}
    </div>
  );
}

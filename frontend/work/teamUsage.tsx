// How a team's time and tokens are drawn: a duration in words and the
// breakdown bar of time or tokens, shared by the team view, its statistics
// and the worker pane.
import { useTranslation } from 'react-i18next';
import { formatTokenCount, durationParts, num } from '../conversation';
import './work.css';

export function DurationText({ seconds }: { seconds: number }) {
  const { t } = useTranslation();
  const parts = durationParts(seconds);
  return <>{t(parts.key, parts.values)}</>;
}

const timeKeys = ['model_ms', 'tool_ms', 'waited_ms', 'queued_ms'] as const;
const tokenKeys = ['input', 'cache_read', 'output', 'cache_write'] as const;

export function UsageBreakdown({
  values,
  kind,
  partial,
}: {
  values: unknown;
  kind: 'time' | 'tokens';
  partial?: boolean;
}) {
  const { t } = useTranslation();
  if (values === undefined || values === null || typeof values !== 'object')
    return <p className="team-small">{t('teamview.timing_unavailable')}</p>;
  const record = values as Record<string, unknown>;
  const keys = kind === 'time' ? timeKeys : tokenKeys;
  const amounts = keys.map((key) => Math.max(0, num(record[key])));
  const sum = amounts.reduce((a, b) => a + b, 0);
  return (
    <div className="usage-breakdown" data-testid={`usage-${kind}`}>
      <div className="usage-bar">
        {amounts.map((amount, index) => (
          <span
            key={keys[index]}
            className={`usage-seg-${index}`}
            style={{ width: `${sum > 0 ? (amount / sum) * 100 : 0}%` }}
          />
        ))}
      </div>
      <div className="usage-legend">
        {amounts.map((amount, index) => (
          <span key={keys[index]} data-testid={`usage-legend-${keys[index]}`}>
            <span className={`board-dot usage-seg-${index}`} aria-hidden="true" />{' '}
            {t(`teamview.${keys[index]}`)}{' '}
            {kind === 'tokens' ? (
              formatTokenCount(amount)
            ) : (
              <DurationText seconds={amount / 1000} />
            )}
          </span>
        ))}
      </div>
      {partial && (
        <p className="team-small">
          {kind === 'time' ? t('teamview.timing_partial') : t('teamview.usage_partial')}
        </p>
      )}
    </div>
  );
}

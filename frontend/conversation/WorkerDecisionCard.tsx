import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { TaggedText } from '../shell/i18n';
import { Icon } from '../shell/icons';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { ApprovalEscalationNote, ApprovalTitle } from './ApprovalParts';
import { CollapsiblePreview } from './CollapsiblePreview';
import { describeToolCall } from './toolCalls';
import { workerCallKind, workerCallSummary, type WorkerDecision } from './approvalRules';

type Escalation = { kind?: string; reason?: string } | undefined;

export interface WorkerDecisionCardProps {
  decision: WorkerDecision;
  workerCall?: Record<string, unknown> | null;
  escalation?: Escalation;
  reviewerUnsure?: string;
  // Either may answer a promise: the card is busy until it settles, and a
  // failure is shown on the card, which stays.
  onFollow: () => unknown;
  onOverride: () => unknown;
  compact?: boolean;
  bare?: boolean;
  chip?: ReactNode;
}

// A lead's verdict on one call of a worker, which the user follows or
// overrides.
export function WorkerDecisionCard({
  decision,
  workerCall,
  escalation,
  reviewerUnsure,
  onFollow,
  onOverride,
  compact = false,
  bare = false,
  chip,
}: WorkerDecisionCardProps) {
  const { t } = useTranslation();
  const call = workerCall ?? null;
  const kind = workerCallKind(call?.tool);
  const worker = decision.worker;
  const args = (
    call && typeof call.arguments === 'object' && call.arguments !== null ? call.arguments : {}
  ) as Record<string, unknown>;
  const body =
    typeof args.command === 'string'
      ? args.command
      : typeof args.content === 'string'
        ? args.content
        : '';
  const summary = call ? workerCallSummary(call) : '';
  const escalationReason = escalation?.reason ?? (escalation ? '' : reviewerUnsure);
  const frame = bare ? 'workerdec-bare' : `approval-card${compact ? ' approval-docked' : ''}`;
  const answered = call?.state === 'resolved';
  const write = useWrite();
  const follow = () => void write.run(async () => onFollow(), t('outcome.write_failed'));
  const override = () => void write.run(async () => onOverride(), t('outcome.write_failed'));
  return (
    <div className={`workerdec ${frame}`} data-testid="workerdec-card">
      <div className="approval-top">
        <span title={t('approval.tool_title', { name: 'decide_worker_call' })}>
          <Icon name="diamond" size={14} />
        </span>
        <span className="approval-title">
          <TaggedText
            i18nKey={`workerdec.title_${decision.decision}_${kind}`}
            values={{ worker }}
            components={{ b: <b /> }}
          />
        </span>
        <span className="approval-scope">{t('workerdec.scope', { worker })}</span>
      </div>
      {typeof call?.item_title === 'string' && call.item_title !== '' && (
        <div className="workerdec-item">{call.item_title}</div>
      )}
      <ApprovalEscalationNote escalation={escalation} reviewerUnsure={reviewerUnsure} />
      <div className="workerdec-label">{t('workerdec.wants_to', { worker })}</div>
      {call ? (
        <>
          <ApprovalTitle line={describeToolCall(String(call.tool ?? ''), args)} />
          {body !== '' && <CollapsiblePreview text={body} />}
          {summary !== '' && summary !== escalationReason && (
            <div className="approval-reason">{summary}</div>
          )}
        </>
      ) : (
        <div className="approval-reason">{t(`workerdec.missing_${kind}`, { worker })}</div>
      )}
      <div className="workerdec-label">{t('workerdec.lead_reason')}</div>
      <div className="approval-reason">{decision.note || t('workerdec.no_reason')}</div>
      {chip}
      {answered ? (
        <div className="approval-actions">
          <span className="approval-reason">
            {t(`workerdec.answered_${call?.resolution === 'allow' ? 'allowed' : 'denied'}_${kind}`)}
          </span>
          <span className="approval-gap" />
          <button
            type="button"
            className="btn btn-primary"
            data-testid="workerdec-follow"
            disabled={write.busy}
            onClick={follow}
          >
            {t('workerdec.ok')}
          </button>
        </div>
      ) : (
        <div className="approval-actions">
          <button
            type="button"
            className={`btn ${bare ? 'btn-outline' : 'btn-primary'}`}
            data-testid="workerdec-follow"
            disabled={write.busy}
            onClick={follow}
          >
            {decision.decision === 'deny'
              ? t('workerdec.follow_deny')
              : t('workerdec.follow_allow')}
          </button>
          <span className="approval-gap" />
          <button
            type="button"
            className="btn btn-quiet"
            data-testid="workerdec-override"
            disabled={write.busy}
            onClick={override}
          >
            {decision.decision === 'deny'
              ? t(`workerdec.override_allow_${kind}`, { worker })
              : t('workerdec.override_deny')}
          </button>
        </div>
      )}
      <WriteError write={write} testId="workerdec-error" />
    </div>
  );
}

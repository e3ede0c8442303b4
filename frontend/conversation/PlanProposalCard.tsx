// The card through which the user answers a proposed plan. It keeps its edits
// only while it is mounted; the slot mounts the card of the newest open
// proposal, so a new proposal always starts from its defaults.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { PlanRequestItem } from '../shell/api';
import { Icon } from '../shell/icons';
import { ChipMarkdown } from '../shell/markdown';

export function PlanProposalCard({
  item,
  onRespond,
}: {
  item: PlanRequestItem;
  onRespond: (approved: boolean, mode: string | null, feedback: string | null) => void;
}) {
  const { t } = useTranslation();
  const [asking, setAsking] = useState(false);
  const [feedback, setFeedback] = useState('');
  const trimmed = feedback.trim();
  const send = () => {
    if (trimmed) onRespond(false, null, trimmed);
  };
  return (
    <div className="dirreq-card plan-card" data-testid="planreq-card">
      <div className="dirreq-head">
        <Icon name="sparkle" size={14} />
        <span>{t('plan.proposed')}</span>
      </div>
      <div className="plan-card-body">
        <ChipMarkdown text={item.plan} />
      </div>
      {asking ? (
        <div className="dirreq-actions">
          <input
            className="dirreq-input"
            autoFocus
            value={feedback}
            placeholder={t('plan.feedback_placeholder')}
            onChange={(event) => setFeedback(event.target.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') {
                event.preventDefault();
                send();
              }
            }}
          />
          <button type="button" className="btn btn-quiet" onClick={() => setAsking(false)}>
            {t('plan.back')}
          </button>
          <button type="button" className="btn btn-primary" disabled={!trimmed} onClick={send}>
            {t('plan.send_feedback')}
          </button>
        </div>
      ) : (
        <div className="dirreq-actions">
          <button type="button" className="btn btn-quiet" onClick={() => setAsking(true)}>
            {t('plan.request_changes')}
          </button>
          <span className="approval-gap" />
          <button
            type="button"
            className="btn"
            onClick={() => onRespond(true, 'interactive', null)}
          >
            {t('plan.approve_ask')}
          </button>
          <button
            type="button"
            className="btn btn-primary"
            onClick={() => onRespond(true, 'auto', null)}
          >
            {t('plan.approve_and_run')}
          </button>
        </div>
      )}
    </div>
  );
}

// The pieces the proposal cards share: the approve and reject buttons, the
// external actions a proposal declares, a card's head and its final
// acceptance line, and the readers of a proposal's lists.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Icon, type IconName } from '../shell/icons';
import { textOf as text } from '../shell/api/read';

export const list = <T,>(value: unknown): T[] => (Array.isArray(value) ? (value as T[]) : []);
export const textList = (value: unknown): string[] =>
  list<unknown>(value).filter((entry): entry is string => typeof entry === 'string');
export const distinct = <T,>(values: T[]): T[] => [...new Set(values)];

export function ApproveRejectButtons({
  approveLabel,
  testId,
  onApprove,
  onReject,
  disabled = false,
}: {
  approveLabel: string;
  testId: string;
  onApprove: () => void;
  onReject: (feedback: string) => void;
  disabled?: boolean;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const [feedback, setFeedback] = useState('');
  const trimmed = feedback.trim();
  return (
    <div className="proposal-answer">
      {open && (
        <form
          className="proposal-feedback"
          onSubmit={(event) => {
            event.preventDefault();
            if (trimmed) onReject(trimmed);
          }}
        >
          <label>
            <span className="proposal-label">{t('proposal.what_changes')}</span>
            <textarea
              rows={3}
              required
              autoFocus
              value={feedback}
              onChange={(event) => setFeedback(event.target.value)}
            />
          </label>
          <div className="dirreq-actions">
            <button type="submit" className="btn" disabled={!trimmed}>
              {t('proposal.send_feedback')}
            </button>
            <button type="button" className="btn btn-quiet" onClick={() => setOpen(false)}>
              {t('proposal.cancel')}
            </button>
          </div>
        </form>
      )}
      <div className="dirreq-actions">
        <button
          type="button"
          className="btn btn-primary"
          data-testid={testId}
          disabled={disabled}
          onClick={onApprove}
        >
          {approveLabel} <Icon name="arrowRight" size={13} />
        </button>
        <button
          type="button"
          className="btn-link"
          aria-expanded={open}
          onClick={() => setOpen((v) => !v)}
        >
          {t('proposal.request_changes')}
        </button>
      </div>
    </div>
  );
}

export interface ExternalActionsDeclaration {
  status?: string;
  actions?: unknown;
  explanation?: unknown;
  exclusions?: unknown;
}

export function ExternalActionsList({
  declaration,
  targets,
}: {
  declaration: unknown;
  targets: unknown;
}) {
  const { t } = useTranslation();
  const targetList = textList(targets);
  const record =
    declaration && typeof declaration === 'object'
      ? (declaration as ExternalActionsDeclaration)
      : null;
  const actions = record ? textList(record.actions) : [];
  const exclusions = record ? textList(record.exclusions) : [];
  return (
    <>
      {targetList.length > 0 && (
        <div className="proposal-targets">
          <div className="proposal-label">{t('proposal.targets')}</div>
          <ul>
            {targetList.map((target, index) => (
              <li key={index}>{target}</li>
            ))}
          </ul>
        </div>
      )}
      {record && (
        <div className="proposal-external" data-testid="proposal-external-actions">
          <div className="proposal-label">{t('proposal.external_actions')}</div>
          <div>
            {t(`proposal.external_${text(record.status)}`, { defaultValue: text(record.status) })}
          </div>
          {actions.length > 0 && (
            <ul>
              {actions.map((action, index) => (
                <li key={index}>{action}</li>
              ))}
            </ul>
          )}
          {text(record.explanation) && (
            <div className="proposal-muted">{text(record.explanation)}</div>
          )}
          {exclusions.length > 0 && (
            <>
              <div className="proposal-label">{t('proposal.not_planned')}</div>
              <ul>
                {exclusions.map((exclusion, index) => (
                  <li key={index}>{exclusion}</li>
                ))}
              </ul>
            </>
          )}
          <div className="proposal-muted">{t('proposal.intent_not_permission')}</div>
        </div>
      )}
    </>
  );
}

// The head of a proposal card: its kind and title (or a count when it has
// no title), and the summary beneath.
export function ProposalHead({
  icon,
  label,
  title,
  fallback,
  summary,
}: {
  icon: IconName;
  label: string;
  title: string;
  fallback: string;
  summary: string;
}) {
  return (
    <>
      <div className="dirreq-head">
        <Icon name={icon} size={14} />
        {title ? (
          <span>
            <span className="proposal-label">{label}</span> {title}
          </span>
        ) : (
          <span>{fallback}</span>
        )}
      </div>
      {summary && <p className="proposal-summary">{summary}</p>}
    </>
  );
}

export function FinalAcceptance({ title, owner }: { title: string; owner: unknown }) {
  const { t } = useTranslation();
  return (
    <div className="proposal-final">
      <span className="proposal-label">{t('proposal.final_acceptance')}</span> <b>{title}</b>{' '}
      <span className="proposal-muted">
        {owner === 'lead' ? t('proposal.owner_lead') : t('proposal.owner_assigned_worker')}
      </span>
    </div>
  );
}

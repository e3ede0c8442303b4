import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { TFunction } from 'i18next';
import { runningStatus, type ApprovalItem, type ToolItem } from '../shell/api';
import { describeToolStep, formatToolArgs, type TitleLine } from './toolCalls';
import { codePointLength, cutText } from '../shell/text/cut';

export const previewRawLimit = 1500;

// A title line in the transcript: the sentence muted, its object in the
// normal text colour.
export function StepLineText({ line }: { line: TitleLine }) {
  return (
    <span className="step-line" dir="auto">
      <span className="step-line-muted">{line.pre}</span>
      {line.obj !== undefined && <span className="step-line-obj">{line.obj}</span>}
      {line.post !== undefined && <span className="step-line-muted">{line.post}</span>}
    </span>
  );
}

function scopeText(decision: string | undefined, t: TFunction): string {
  return decision
    ? t('transcript.approval.approved_scope', { scope: decision.replace(/_/g, ' ') })
    : t('transcript.approval.approved_title');
}

// The user's decision on a call: declined, or approved with its scope.
export function DecisionBadge({ decision }: { decision: string | undefined }) {
  const { t } = useTranslation();
  if (decision === 'deny')
    return <span className="pill pill-danger">{t('transcript.approval.declined')}</span>;
  return (
    <span className="pill pill-ok" title={scopeText(decision, t)}>
      {t('transcript.approval.approved')}
    </span>
  );
}

const faintOrigins: Record<string, [string, string | null]> = {
  reviewer: ['transcript.approval.auto_approved', null],
  trusted_rule: ['transcript.approval.trusted_rule', 'transcript.approval.trusted_rule_title'],
  trusted_server: ['transcript.approval.trusted', 'transcript.approval.trusted_title'],
  trusted: ['transcript.approval.trusted_generic', 'transcript.approval.trusted_generic_title'],
  run_grant: ['transcript.approval.run_grant', 'transcript.approval.run_grant_title'],
  bypass: ['transcript.approval.bypassed', 'transcript.approval.bypass_title'],
};

// How a call came to run, as a small label, or nothing.
export function ApprovalOriginLabel({
  origin,
  note,
  grant,
}: {
  origin?: string;
  note?: string;
  grant?: string;
}) {
  const { t } = useTranslation();
  let label: ReactNode = null;
  if (origin === 'user') {
    label =
      grant === 'deny' ? (
        <span className="pill pill-danger">{t('transcript.approval.declined')}</span>
      ) : (
        <>
          <span className="pill pill-ok" title={scopeText(grant, t)}>
            {t('transcript.approval.approved')}
          </span>
          {note ? (
            <span className="step-faint">{t('transcript.approval.reviewer_unsure', { note })}</span>
          ) : null}
        </>
      );
  } else if (origin && Object.hasOwn(faintOrigins, origin)) {
    const [key, titleKey] = faintOrigins[origin];
    const title =
      titleKey !== null ? t(titleKey) : note || t('transcript.approval.reviewer_allowed_title');
    label = (
      <span className="step-faint" title={title}>
        {t(key)}
      </span>
    );
  }
  if (label === null) return null;
  return (
    <span className="step-origin" data-testid="tool-approval-origin">
      {label}
    </span>
  );
}

export function approvalOriginLabel(origin?: string, note?: string, grant?: string): ReactNode {
  return <ApprovalOriginLabel origin={origin} note={note} grant={grant} />;
}

function rawText(tool: ToolItem): string {
  let out = `${tool.name}  ${formatToolArgs(tool.args)}`;
  if (tool.preview !== undefined && tool.preview !== '') {
    const preview =
      codePointLength(tool.preview) > previewRawLimit
        ? `${cutText(tool.preview, previewRawLimit)}\n…`
        : tool.preview;
    out += `\n→ ${preview}`;
  }
  return out;
}

function skillFailed(tool: ToolItem): boolean {
  return (
    tool.name === 'load_skill' &&
    typeof tool.preview === 'string' &&
    tool.preview.includes('"error"')
  );
}

export function ToolStep({
  tool,
  approval,
  onAllowAnyway,
}: {
  tool: ToolItem;
  approval?: ApprovalItem;
  onAllowAnyway?: (name: string, args: Record<string, unknown>) => void;
}) {
  const { t } = useTranslation();
  const [raw, setRaw] = useState(false);
  const [overrideSent, setOverrideSent] = useState(false);
  const running = tool.status === runningStatus;
  const failed = !running && tool.status !== 'ok';
  const skillName = typeof tool.args?.name === 'string' ? tool.args.name : '';
  return (
    <div className="turn-step" data-testid="turn-step" data-status={tool.status}>
      <div className="turn-step-row">
        {running ? (
          <span className="step-spinner" data-testid="step-running" aria-hidden="true" />
        ) : (
          <span
            className={`step-dot ${failed ? 'step-dot-danger' : 'step-dot-ok'}`}
            aria-hidden="true"
          >
            ●
          </span>
        )}
        <span className="turn-step-title">
          {skillFailed(tool) ? (
            <span className="step-line">
              <span className="step-line-muted">{t('transcript.step.tried_skill_pre')}</span>
              <span className="step-line-obj">{skillName}</span>
              <span className="step-line-muted">{t('transcript.step.tried_skill_post')}</span>
            </span>
          ) : (
            <StepLineText line={describeToolStep(tool.name, tool.args)} />
          )}
        </span>
        {approval ? (
          <DecisionBadge decision={approval.resolved} />
        ) : (
          <ApprovalOriginLabel
            origin={tool.approvalOrigin}
            note={tool.approvalNote}
            grant={tool.approvalGrant}
          />
        )}
        {tool.standingRule && (
          <span
            className="pill pill-quiet"
            data-testid="tool-standing-rule"
            title={t('transcript.step.auto_allowed_tip', { name: tool.standingRule })}
          >
            {t('transcript.step.auto_allowed')}
          </span>
        )}
        {typeof tool.hidden === 'number' && tool.hidden > 0 && (
          <span
            className="step-warn"
            data-testid="tool-hidden-count"
            title={t('transcript.step.hidden_tip')}
          >
            {t('transcript.step.hidden_count_label', { n: tool.hidden })}
          </span>
        )}
        {failed && <span className="step-status-danger">{tool.status}</span>}
        {!running && (
          <button
            type="button"
            className="step-raw-toggle"
            aria-pressed={raw}
            onClick={() => setRaw((v) => !v)}
          >
            {t('transcript.step.raw')}
          </button>
        )}
      </div>
      {raw && (
        <pre className="step-raw" dir="ltr">
          {rawText(tool)}
        </pre>
      )}
      {tool.status === 'denied' && tool.reviewerReason && (
        <div className="reviewer-deny" data-testid="reviewer-deny-card">
          <div className="reviewer-deny-head">{t('transcript.reviewer.blocked')}</div>
          <div className="reviewer-deny-reason">{tool.reviewerReason}</div>
          <div className="reviewer-deny-explain">{t('transcript.reviewer.explain')}</div>
          {overrideSent ? (
            <div className="reviewer-deny-sent" data-testid="reviewer-override-sent">
              {t('transcript.reviewer.override_sent')}
            </div>
          ) : (
            tool.allowAnyway &&
            onAllowAnyway && (
              <button
                type="button"
                className="btn btn-quiet"
                data-testid="reviewer-allow-anyway"
                onClick={() => {
                  setOverrideSent(true);
                  onAllowAnyway(tool.name, tool.args);
                }}
              >
                {t('transcript.reviewer.allow_anyway')}
              </button>
            )
          )}
        </div>
      )}
    </div>
  );
}

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ApprovalItem } from '../shell/api';
import { Icon } from '../shell/icons';
import {
  ApprovalActions,
  ApprovalEscalationNote,
  ApprovalTitle,
  ArgumentsListing,
  effectiveEscalation,
  GrantsList,
  NetworkBlock,
  QuotedMessage,
  SkillBundleDetails,
} from './ApprovalParts';
import { CollapsiblePreview } from './CollapsiblePreview';
import { describeToolCall } from './toolCalls';
import {
  approvalButtonLabels,
  approvalScope,
  fileEditTools,
  genericReason,
  parseWorkerDecision,
  standingPermissions,
  type RunTask,
} from './approvalRules';
import { WorkerDecisionCard } from './WorkerDecisionCard';
import './conversation.css';
import { textOf as text } from '../shell/api/read';

export interface ApprovalCardProps {
  item: ApprovalItem;
  onApprove: (decision: string) => void;
  runTask?: RunTask | null;
  compact?: boolean;
  autoApprove?: boolean;
  // Answers the worker's own call; a promise that fails stops the override.
  onAnswerWorkerCall?: (callId: string, resolution: 'allow' | 'deny') => unknown;
}

// Why the user is asked: where the request comes from, the network or site
// it needs, the reviewer's escalation, and the reason the server gave.
function CommonFooter({ item }: { item: ApprovalItem }) {
  const { t } = useTranslation();
  const escalation =
    item.networkRequest || item.siteWall
      ? null
      : effectiveEscalation(item.escalation, item.reviewerUnsure);
  const reason = item.reason;
  const showReason =
    !item.networkRequest &&
    reason !== '' &&
    reason !== genericReason &&
    reason !== (escalation?.reason ?? null);
  return (
    <>
      {item.provenance && (
        <div className="approval-provenance">
          <Icon name="warning" size={13} />
          <span>{item.provenance}</span>
        </div>
      )}
      {item.networkRequest ? (
        <NetworkBlock request={item.networkRequest} />
      ) : item.siteWall ? (
        <div className="approval-site-wall" data-testid="approval-site-wall">
          {t('approval.site_wall_note', { host: item.siteWall })}
        </div>
      ) : (
        <ApprovalEscalationNote escalation={item.escalation} reviewerUnsure={item.reviewerUnsure} />
      )}
      {showReason && <div className="approval-reason">{reason}</div>}
    </>
  );
}

function ToolContent({ item }: { item: ApprovalItem }) {
  const { t } = useTranslation();
  const { name, args } = item;
  const grants = name === 'create_scheduled_task' ? standingPermissions(args) : [];
  const parts = [];
  if (name === 'run_shell' && args.command !== undefined)
    parts.push(
      <CollapsiblePreview
        key="command"
        exact
        text={text(args.command) || JSON.stringify(args.command)}
      />,
    );
  if (fileEditTools.has(name) && text(args.content) !== '')
    parts.push(<CollapsiblePreview key="content" text={text(args.content)} />);
  if (name === 'send_file') {
    const path = text(args.path);
    const file = path.split('/').pop() || t('approval.file_fallback');
    parts.push(
      <div key="file" className="approval-file">
        <span className="file-chip">
          <Icon name="file" size={13} />
          {file}
          {args.as_screenshot === true ? ` ${t('approval.as_png_screenshot')}` : ''}
        </span>
        {args.comment !== undefined && args.comment !== null && (
          <QuotedMessage text={String(args.comment)} label={t('approval.with_message')} />
        )}
      </div>,
    );
  }
  if (name === 'send_message' && args.text !== undefined)
    parts.push(<QuotedMessage key="text" text={String(args.text)} />);
  if (name === 'save_skill') parts.push(<SkillBundleDetails key="skill" args={args} />);
  if (name === 'web_fetch' && args.url !== undefined)
    parts.push(<CollapsiblePreview key="url" text={String(args.url)} />);
  if (name === 'web_search') {
    if (args.query !== undefined)
      parts.push(<CollapsiblePreview key="query" text={String(args.query)} />);
    parts.push(
      <div key="search-note" className="approval-footnote">
        {item.searchProvider
          ? t('approval.search_note_current', { provider: item.searchProvider })
          : t('approval.search_note')}
      </div>,
    );
  }
  if (name === 'web_fetch' && item.fetchProvider)
    parts.push(
      <div key="fetch-note" className="approval-footnote">
        {t('approval.fetch_note_current', { provider: item.fetchProvider })}
      </div>,
    );
  if (name.startsWith('mcp__') && Object.keys(args).length > 0)
    parts.push(<CollapsiblePreview key="mcp" text={JSON.stringify(args, null, 2)} />);
  if (grants.length > 0) parts.push(<GrantsList key="grants" args={args} />);
  const listed =
    fileEditTools.has(name) ||
    [
      'run_shell',
      'send_message',
      'send_file',
      'save_skill',
      'web_fetch',
      'web_search',
      'request_network_access',
    ].includes(name) ||
    name.startsWith('mcp__') ||
    grants.length > 0;
  if (!listed) parts.push(<ArgumentsListing key="args" args={args} />);
  return <>{parts}</>;
}

function OneLineRow({ item, onApprove, runTask, compact, autoApprove }: ApprovalCardProps) {
  const { t } = useTranslation();
  const [peek, setPeek] = useState(false);
  const content = text(item.args.content);
  return (
    <div
      className={`approval-card approval-row${compact ? ' approval-docked' : ''}`}
      data-testid="approval-row"
    >
      <div className="approval-row-line">
        <ApprovalTitle line={describeToolCall(item.name, item.args)} />
        {content !== '' && (
          <button
            type="button"
            className="link-button"
            aria-expanded={peek}
            onClick={() => setPeek((v) => !v)}
          >
            {`${t('approval.preview_label')} ${peek ? '▴' : '▾'}`}
          </button>
        )}
        <span className="approval-gap" />
        <ApprovalActions
          item={item}
          onApprove={onApprove}
          runTask={runTask}
          primaryLabel={t('approval.allow')}
          autoApprove={autoApprove}
        />
      </div>
      {peek && content !== '' && <CollapsiblePreview text={content} />}
      <CommonFooter item={item} />
    </div>
  );
}

// The card through which the user decides on one tool call.
export function ApprovalCard(props: ApprovalCardProps) {
  const {
    item,
    onApprove,
    runTask,
    compact = false,
    autoApprove = false,
    onAnswerWorkerCall,
  } = props;
  const { t } = useTranslation();
  if (item.name === 'decide_worker_call') {
    const decision = parseWorkerDecision(item.args, t);
    return (
      <WorkerDecisionCard
        decision={decision}
        workerCall={item.workerCall}
        escalation={item.escalation}
        reviewerUnsure={item.reviewerUnsure}
        compact={compact}
        onFollow={() => onApprove('once')}
        onOverride={async () => {
          // The lead's decision is only denied once the worker's call has
          // been answered the other way; a refused answer leaves both as they
          // are and the card shows why.
          if (decision.callId !== '')
            await onAnswerWorkerCall?.(
              decision.callId,
              decision.decision === 'deny' ? 'allow' : 'deny',
            );
          onApprove('deny');
        }}
      />
    );
  }
  const routineStanding = Boolean(runTask) && Boolean(item.standingTarget);
  if (fileEditTools.has(item.name) && !routineStanding)
    return <OneLineRow {...props} compact={compact} autoApprove={autoApprove} />;
  const scope = approvalScope(item.name, item.args, item.category, item.mcpDestination, t);
  const labels = approvalButtonLabels(item.name, t);
  return (
    <div
      className={`approval-card${compact ? ' approval-docked' : ''}${scope.external ? ' approval-external' : ''}`}
      data-testid="approval-card"
    >
      <div className="approval-top">
        <span title={t('approval.tool_title', { name: item.name })}>
          <Icon name="shield" size={14} />
        </span>
        <ApprovalTitle line={describeToolCall(item.name, item.args)} />
        <span className="approval-gap" />
        <span className={`approval-scope${scope.external ? ' approval-scope-external' : ''}`}>
          {scope.text}
        </span>
      </div>
      <ToolContent item={item} />
      <CommonFooter item={item} />
      <ApprovalActions
        item={item}
        onApprove={onApprove}
        runTask={runTask}
        primaryLabel={labels.allow}
        denyLabel={labels.deny}
        autoApprove={autoApprove}
      />
    </div>
  );
}

// One waiting request of a session, with the choices that answer it. Each
// choice sends the exact resolution text the server expects for its kind.
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import {
  itemsResolutionText,
  makeItemsRequestItem,
  makeTeamRequestItem,
  makeToolRequestItem,
  teamResolutionText,
  type FrameData,
  type InboxItem,
} from '../shell/api';
import { ApprovalEscalationNote, ApprovalTitle, SkillBundleDetails } from './ApprovalParts';
import { CollapsiblePreview } from './CollapsiblePreview';
import { InboxQuestionStepper, type QuestionRecord as QuestionRecordLike } from './QuestionCard';
import { TeamProposalCard } from './TeamProposalCard';
import { WorkItemsProposalCard } from './WorkItemsProposalCard';
import { ToolRequestCard } from './requestCards';
import { WorkerDecisionCard } from './WorkerDecisionCard';
import { approvalButtonLabels, approvalScope, parseWorkerDecision } from './approvalRules';
import { describeToolCall } from './toolCalls';
import {
  approvedText,
  dataOf,
  directoryDeny,
  directoryGrant,
  dismissText,
  nestedKind,
  planApprove,
  planReject,
} from './inboxModel';
import { FolderGrantFacts } from './FolderGrantFacts';
import './inboxCard.css';
import { textOf as text } from '../shell/api/read';

type Args = Record<string, unknown>;

export interface InboxItemCardProps {
  item: InboxItem;
  // The item's machine goes with its id: ids are unique only per computer.
  // A promise that fails leaves the card up with the failure shown on it.
  onResolve: (id: string, resolution: string, machine: string | null) => unknown;
  chip?: ReactNode;
  compact?: boolean;
  modelLabels?: Record<string, string>;
}

const objectOf = (value: unknown): Args =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Args) : {};

function ApprovalPreview({ tool, args }: { tool: string; args: Args }) {
  if (tool === 'save_skill') return <SkillBundleDetails args={args} />;
  if (typeof args.content === 'string') return <CollapsiblePreview text={args.content} />;
  if (typeof args.command === 'string') return <CollapsiblePreview exact text={args.command} />;
  if (tool.startsWith('mcp__') && Object.keys(args).length > 0)
    return <CollapsiblePreview text={JSON.stringify(args, null, 2)} />;
  return null;
}

// The kind word on a card, in the interface's language for the kinds the
// page knows; a kind it does not know shows as the server wrote it.
const knownKinds = new Set(['approval', 'question', 'directory', 'connector', 'tool', 'plan']);
function kindWord(kind: string | undefined, t: (key: string) => string): string {
  if (!kind) return '';
  return knownKinds.has(kind) ? t(`inbox.kind_word.${kind}`) : kind;
}

export function InboxItemCard({
  item,
  onResolve,
  chip,
  compact = false,
  modelLabels,
}: InboxItemCardProps) {
  const { t } = useTranslation();
  const data = dataOf(item);
  const machine = typeof item.machine === 'string' && item.machine ? item.machine : null;
  // One answer at a time: from the click until the server answered, the
  // card's buttons do nothing, so "Make workspace" then "Deny" on a slow
  // server sends only the first.
  const write = useWrite();
  const resolve = (resolution: string) =>
    write.run(async () => onResolve(item.id, resolution, machine), t('outcome.write_failed'));
  const frame = `inbox-card${compact ? ' inbox-card-compact' : ''}`;
  const tool = text(data.tool);
  const args = objectOf(data.arguments);
  const escalation = objectOf(data.escalation) as { kind?: string; reason?: string };
  const hasEscalation = typeof data.escalation === 'object' && data.escalation !== null;
  const reviewerUnsure = text(data.reviewer_unsure) || undefined;

  if (item.kind === 'approval' && tool === 'decide_worker_call') {
    const decision = parseWorkerDecision(args, t);
    const override = async () => {
      // The worker's call waits on the same machine as the lead's decision.
      if (decision.callId)
        await onResolve(decision.callId, decision.decision === 'deny' ? 'allow' : 'deny', machine);
      await onResolve(item.id, 'deny', machine);
    };
    return (
      <div className={frame} data-testid="inbox-card" data-kind="worker-decision">
        <WorkerDecisionCard
          bare
          compact={compact}
          decision={decision}
          workerCall={objectOf(data.worker_call)}
          escalation={hasEscalation ? escalation : undefined}
          reviewerUnsure={reviewerUnsure}
          chip={chip}
          onFollow={() => onResolve(item.id, 'allow', machine)}
          onOverride={override}
        />
      </div>
    );
  }

  const nested = nestedKind(item);
  const isQuestion = item.kind === 'question';
  const scope =
    item.kind === 'approval' && tool
      ? approvalScope(
          tool,
          args,
          text(data.category) || undefined,
          objectOf(data.mcp_destination) as { transport?: string; host?: string },
          t,
        )
      : null;

  let head: ReactNode = null;
  if (scope)
    head = (
      <div className="inbox-card-head">
        <ApprovalTitle line={describeToolCall(tool, args)} />
        <span className={`inbox-scope${scope.external ? ' inbox-scope-external' : ''}`}>
          {scope.text}
        </span>
      </div>
    );
  else if (!isQuestion)
    head = (
      <div className="inbox-card-head">
        {!nested && <span className="inbox-kind">{kindWord(item.kind, t)}</span>}
        {!(nested && compact) && (
          <b className="inbox-title" dir="auto">
            {item.title ?? ''}
          </b>
        )}
      </div>
    );

  let preview: ReactNode = null;
  if (scope) preview = <ApprovalPreview tool={tool} args={args} />;
  if (!preview && !isQuestion && !nested && item.body)
    preview = (
      <div className="inbox-body" dir="auto">
        {item.body}
      </div>
    );

  const reason = text(data.reason);
  const approvalNotes =
    item.kind === 'approval' ? (
      <>
        {reason && reason !== text(escalation.reason) ? (
          <div className="inbox-reason">{reason}</div>
        ) : null}
        <ApprovalEscalationNote
          escalation={hasEscalation ? escalation : undefined}
          reviewerUnsure={reviewerUnsure}
        />
      </>
    ) : null;

  return (
    <div className={frame} data-testid="inbox-card" data-kind={item.kind ?? ''}>
      {head}
      {preview}
      {item.kind === 'directory' && <FolderGrantFacts data={data} />}
      {approvalNotes}
      {!isQuestion && chip}
      <fieldset className="inbox-card-answers" disabled={write.busy} aria-busy={write.busy}>
        {isQuestion ? (
          <InboxQuestionStepper
            item={item as QuestionRecordLike}
            chip={chip}
            onResolve={(answer) => resolve(answer)}
          />
        ) : nested ? (
          <div className="inbox-nested">
            <NestedCard item={item} kind={nested} resolve={resolve} modelLabels={modelLabels} />
          </div>
        ) : (
          <Controls item={item} resolve={resolve} />
        )}
      </fieldset>
      <WriteError write={write} testId="inbox-card-error" />
    </div>
  );
}

function NestedCard({
  item,
  kind,
  resolve,
  modelLabels,
}: {
  item: InboxItem;
  kind: 'tool' | 'team' | 'items';
  resolve: (resolution: string) => unknown;
  modelLabels?: Record<string, string>;
}) {
  const data = dataOf(item);
  if (kind === 'tool')
    return (
      <ToolRequestCard
        item={{
          ...makeToolRequestItem({
            ...(data as FrameData<'tool_requested'>),
            name: text(data.tool),
          }),
          reason: item.body ?? '',
        }}
        onRespond={(approved) => resolve(approvedText(approved))}
      />
    );
  if (kind === 'team')
    return (
      <TeamProposalCard
        item={makeTeamRequestItem(data as FrameData<'team_proposed'>)}
        modelLabels={modelLabels}
        onRespond={(approved, feedback, enableChat, members) =>
          resolve(teamResolutionText(approved, feedback, enableChat, members))
        }
      />
    );
  return (
    <WorkItemsProposalCard
      item={makeItemsRequestItem(data as FrameData<'items_proposed'>)}
      onRespond={(approved, feedback) => resolve(itemsResolutionText(approved, feedback))}
    />
  );
}

interface Choice {
  label: string;
  resolution: string;
  title?: string;
  disabled?: boolean;
  primary?: boolean;
}

function Controls({
  item,
  resolve,
}: {
  item: InboxItem;
  resolve: (resolution: string) => unknown;
}) {
  const { t } = useTranslation();
  const data = dataOf(item);
  const tool = text(data.tool);
  let choices: Choice[];
  if (item.kind === 'approval') {
    const labels = tool
      ? approvalButtonLabels(tool, t)
      : { allow: t('inbox.approve'), deny: t('approval.deny') };
    choices = [{ label: labels.allow, resolution: 'allow', primary: true }];
    if (data.task_id !== undefined && data.task_id !== null && text(data.standing_target))
      choices.push({
        label: t('approval.btn.allow_every_time'),
        resolution: 'always_task',
        title: t('inbox.always_task_title', {
          target: text(data.standing_target),
          task: text(data.task_title) || t('approval.btn.this_automation'),
        }),
      });
    choices.push({ label: labels.deny, resolution: 'deny' });
  } else if (item.kind === 'directory') {
    const path = text(data.path);
    choices = [
      {
        label: !path
          ? t('inbox.grant_no_folder')
          : data.primary === true
            ? t('inbox.make_workspace')
            : t('inbox.grant'),
        resolution: directoryGrant(data),
        title: path || t('inbox.no_folder_suggested'),
        disabled: !path,
        primary: true,
      },
      { label: t('approval.deny'), resolution: directoryDeny },
    ];
  } else if (item.kind === 'connector') {
    choices = [
      {
        label: data.request === 'grant' ? t('inbox.grant') : t('misc.inbox_item.connected'),
        resolution: approvedText(true),
        primary: true,
      },
      { label: t('approval.btn.not_now'), resolution: approvedText(false) },
    ];
  } else if (item.kind === 'plan') {
    choices = [
      { label: t('inbox.approve'), resolution: planApprove, primary: true },
      { label: t('inbox.reject'), resolution: planReject },
    ];
  } else {
    choices = [{ label: t('inbox.dismiss'), resolution: dismissText }];
  }
  return (
    <div className="inbox-actions">
      {choices.map((choice) => (
        <button
          key={choice.resolution + choice.label}
          type="button"
          className={`btn${choice.primary ? ' btn-primary' : ''}`}
          title={choice.title}
          disabled={choice.disabled}
          onClick={() => resolve(choice.resolution)}
        >
          {choice.label}
        </button>
      ))}
    </div>
  );
}

// The card of the request that waits for the user, docked above the
// composer, and the rule that an answer counts as given only once its frame
// has actually gone out on the session socket.
import { Fragment, useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  approvalFromInboxItem,
  lastUnresolved,
  makeLiveQuestionItem,
  type ApprovalItem,
  type GateItem,
  type InboxItem,
  type SendResult,
  type TeamMemberAnswer,
  type TranscriptItem,
} from '../shell/api';
import { ApprovalCard } from './ApprovalCard';
import { PlanProposalCard } from './PlanProposalCard';
import { TeamProposalCard } from './TeamProposalCard';
import { WorkItemsProposalCard } from './WorkItemsProposalCard';
import { InboxQuestionStepper } from './QuestionCard';
import { ConnectorRequestCard, DirectoryRequestCard, ToolRequestCard } from './requestCards';
import './requestCards.css';
import type { RunTask } from './approvalRules';
import { InboxItemCard } from './InboxItemCard';

export type Delivery = 'idle' | 'sending' | 'not_sent' | 'failed';

// Sends an answer and calls `onDelivered` only once the frame was written.
// A frame that the socket drops (it is reconnecting) or never writes leaves
// the request open, and the slot says the answer was not sent.
export function useGateDelivery(gateKey: string) {
  const [delivery, setDelivery] = useState<Delivery>('idle');
  const current = useRef(gateKey);
  useEffect(() => {
    current.current = gateKey;
    setDelivery('idle');
  }, [gateKey]);
  const deliver = useCallback((send: () => SendResult, onDelivered: () => void) => {
    const key = current.current;
    const result = send();
    if (result.status === 'sent') {
      setDelivery('idle');
      onDelivered();
      return;
    }
    if (result.status === 'dropped') {
      setDelivery('not_sent');
      return;
    }
    setDelivery('sending');
    void result.delivered.then((written) => {
      if (current.current !== key) return;
      if (written) {
        setDelivery('idle');
        onDelivered();
      } else setDelivery('not_sent');
    });
  }, []);
  const answerThroughInbox = useCallback(async (resolve: () => Promise<unknown>) => {
    const key = current.current;
    setDelivery('sending');
    try {
      await resolve();
      if (current.current === key) setDelivery('idle');
    } catch {
      if (current.current === key) setDelivery('failed');
    }
  }, []);
  return { delivery, deliver, answerThroughInbox };
}

export type OpenGate =
  | { source: 'live'; item: GateItem }
  | { source: 'inbox'; item: InboxItem; approval: ApprovalItem | null };

const gateOrder = [
  'planreq',
  'itemsreq',
  'teamreq',
  'toolreq',
  'connreq',
  'dirreq',
  'approval',
  'question',
] as const;

// The request whose card shows: while attended, the newest unanswered one of
// the first kind present in the fixed order; otherwise, or when none is
// open, the session's first waiting inbox item.
export function openGate(
  items: TranscriptItem[],
  pendingInbox: InboxItem[],
  attended: boolean,
): OpenGate | null {
  if (attended) {
    for (const kind of gateOrder) {
      const item = lastUnresolved(items, kind);
      if (item) return { source: 'live', item };
    }
  }
  const first = pendingInbox[0];
  if (!first) return null;
  const data = first.data as { tool?: unknown } | undefined;
  const approval = data?.tool === 'decide_worker_call' ? null : approvalFromInboxItem(first);
  return { source: 'inbox', item: first, approval };
}

export function gateKeyOf(gate: OpenGate | null, items: TranscriptItem[]): string {
  if (!gate) return '';
  if (gate.source === 'inbox') return `inbox:${gate.item.id}`;
  return `live:${gate.item.kind}:${items.indexOf(gate.item)}`;
}

export interface GateAnswers {
  approve: (decision: string) => void;
  answerWorkerCall: (callId: string, resolution: 'allow' | 'deny') => Promise<unknown>;
  plan: (approved: boolean, mode?: string | null, feedback?: string | null) => void;
  team: (
    approved: boolean,
    feedback?: string | null,
    enableChat?: boolean | null,
    members?: TeamMemberAnswer[] | null,
  ) => void;
  items: (approved: boolean, feedback?: string | null) => void;
  directory: (granted: boolean, path: string, writable: boolean) => void;
  tool: (install: boolean) => void;
  connector: (approved: boolean) => void;
  question: (answer: string) => void;
  inbox: (itemId: string, resolution: string) => void;
}

// The card of a live request other than a tool approval.
function LiveGateCard({
  item,
  answers,
  sessionId,
  leadMode,
  modelLabels,
  onOpenConnectors,
}: {
  item: GateItem;
  answers: GateAnswers;
  sessionId: string;
  leadMode?: string | null;
  modelLabels?: Record<string, string>;
  onOpenConnectors?: () => void;
}) {
  switch (item.kind) {
    case 'planreq':
      return <PlanProposalCard item={item} onRespond={answers.plan} />;
    case 'teamreq':
      return (
        <TeamProposalCard
          item={item}
          leadMode={leadMode}
          modelLabels={modelLabels}
          onRespond={answers.team}
        />
      );
    case 'itemsreq':
      return <WorkItemsProposalCard item={item} onRespond={answers.items} />;
    case 'toolreq':
      return <ToolRequestCard item={item} onRespond={answers.tool} />;
    case 'connreq':
      return (
        <ConnectorRequestCard
          item={item}
          onRespond={answers.connector}
          onOpenConnectors={onOpenConnectors}
        />
      );
    case 'dirreq':
      return <DirectoryRequestCard item={item} onRespond={answers.directory} />;
    case 'question':
      return (
        <InboxQuestionStepper
          item={makeLiveQuestionItem(item, sessionId)}
          onResolve={answers.question}
          compact
        />
      );
    default:
      return null;
  }
}

// Each request gets a card of its own: a card keeps its edits only while it
// is mounted, so the next request of the same kind must not inherit them.
const liveCardKeys = new WeakMap<object, number>();
let nextLiveCardKey = 0;
function cardKey(gate: OpenGate): string {
  if (gate.source === 'inbox') return `inbox:${gate.item.id}`;
  let key = liveCardKeys.get(gate.item);
  if (key === undefined) {
    key = ++nextLiveCardKey;
    liveCardKeys.set(gate.item, key);
  }
  return `live:${key}`;
}

export function GateSlot({
  gate,
  delivery,
  connected,
  answers,
  runTask,
  autoApprove,
  gateKey,
  sessionId = '',
  leadMode,
  modelLabels,
  onOpenConnectors,
}: {
  gate: OpenGate | null;
  delivery: Delivery;
  connected: boolean;
  answers: GateAnswers;
  runTask?: RunTask | null;
  autoApprove?: boolean;
  // The shell's key of the open request (kind and place in the transcript).
  gateKey?: string;
  sessionId?: string;
  leadMode?: string | null;
  modelLabels?: Record<string, string>;
  onOpenConnectors?: () => void;
}) {
  const { t } = useTranslation();
  if (!gate) return null;
  // Inbox answers travel over HTTP, so only live requests wait for the socket.
  const live = gate.source === 'live';
  let line: string | null = null;
  if (delivery === 'sending') line = t('approval.delivery.sending');
  else if (delivery === 'not_sent') line = t('approval.delivery.not_sent');
  else if (delivery === 'failed') line = t('approval.delivery.inbox_failed');
  else if (live && !connected) line = t('approval.delivery.offline');
  let card: React.ReactNode;
  if (gate.source === 'live' && gate.item.kind === 'approval') {
    card = (
      <ApprovalCard
        item={gate.item}
        onApprove={answers.approve}
        runTask={runTask}
        compact
        autoApprove={autoApprove}
        onAnswerWorkerCall={answers.answerWorkerCall}
      />
    );
  } else if (gate.source === 'inbox' && gate.approval) {
    const itemId = gate.item.id;
    const data = (gate.item.data ?? {}) as { task_id?: unknown; task_title?: unknown };
    const task = data.task_id
      ? {
          id: String(data.task_id),
          title: typeof data.task_title === 'string' ? data.task_title : null,
        }
      : null;
    card = (
      <ApprovalCard
        item={gate.approval}
        onApprove={(decision) => answers.inbox(itemId, decision)}
        runTask={task}
        compact
        autoApprove={autoApprove}
      />
    );
  } else if (gate.source === 'live')
    card = (
      <LiveGateCard
        item={gate.item}
        answers={answers}
        sessionId={sessionId}
        leadMode={leadMode}
        modelLabels={modelLabels}
        onOpenConnectors={onOpenConnectors}
      />
    );
  else
    // Every other waiting inbox item is the inbox's own card: a lead's
    // decision on a worker's call with the worker-decision card that says
    // what following or overriding the lead does, and each other kind with
    // the answers the inbox takes of it.
    card = (
      <InboxItemCard
        item={gate.item}
        compact
        modelLabels={modelLabels}
        onResolve={(id, resolution) => answers.inbox(id, resolution)}
      />
    );
  return (
    <div className="gate-slot" data-testid="gate-slot" data-delivery={delivery}>
      {line && (
        <div
          className={`gate-delivery${delivery === 'sending' ? ' gate-delivery-sending' : ''}`}
          role="status"
          data-testid="gate-delivery"
        >
          {line}
        </div>
      )}
      <Fragment key={gateKey || cardKey(gate)}>{card}</Fragment>
    </div>
  );
}

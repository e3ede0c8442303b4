// The card of the request that waits for the user, docked above the
// composer, and the rule that an answer counts as given only once its frame
// has actually gone out on the session socket.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  approvalFromInboxItem,
  lastUnresolved,
  type ApprovalItem,
  type GateItem,
  type InboxItem,
  type QuestionItem,
  type SendResult,
  type TranscriptItem,
} from '../shell/api';
import { ChipMarkdown } from '../shell/markdown';
import { ApprovalCard } from './ApprovalCard';
import type { RunTask } from './approvalRules';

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
  answerWorkerCall: (callId: string, resolution: 'allow' | 'deny') => void;
  plan: (approved: boolean) => void;
  team: (approved: boolean) => void;
  items: (approved: boolean) => void;
  directory: (granted: boolean, path: string, writable: boolean) => void;
  tool: (install: boolean) => void;
  connector: (approved: boolean) => void;
  question: (answer: string) => void;
  inbox: (itemId: string, resolution: string) => void;
}

function optionLabel(option: unknown): string {
  if (typeof option === 'string') return option;
  if (option && typeof option === 'object' && 'label' in option)
    return String((option as { label?: unknown }).label ?? '');
  return '';
}

// A plain card for the requests whose own cards live with the proposal and
// request views: what is asked, and the two answers (or the options).
function PlainGateCard({ gate, answers }: { gate: OpenGate; answers: GateAnswers }) {
  const { t } = useTranslation();
  const yes = t('approval.allow');
  const no = t('approval.btn.deny');
  const buttons = (onYes: () => void, onNo: () => void) => (
    <div className="approval-actions">
      <button type="button" className="btn btn-primary" onClick={onYes}>
        {yes}
      </button>
      <span className="approval-gap" />
      <button type="button" className="btn btn-quiet" onClick={onNo}>
        {no}
      </button>
    </div>
  );
  const options = (list: unknown[], answer: (label: string) => void) => (
    <div className="approval-actions">
      {list.map((option, index) => (
        <button
          key={index}
          type="button"
          className="btn"
          onClick={() => answer(optionLabel(option))}
        >
          {optionLabel(option)}
        </button>
      ))}
    </div>
  );
  let body: React.ReactNode = null;
  let actions: React.ReactNode = null;
  if (gate.source === 'inbox') {
    const item = gate.item;
    body = (
      <>
        <b>{item.title}</b>
        {item.body ? <div className="approval-reason">{item.body}</div> : null}
      </>
    );
    actions =
      item.kind === 'question' && Array.isArray(item.options)
        ? options(item.options, (label) => answers.inbox(item.id, label))
        : buttons(
            () => answers.inbox(item.id, 'allow'),
            () => answers.inbox(item.id, 'deny'),
          );
  } else {
    const item = gate.item;
    switch (item.kind) {
      case 'planreq':
        body = <ChipMarkdown text={item.plan} />;
        actions = buttons(
          () => answers.plan(true),
          () => answers.plan(false),
        );
        break;
      case 'teamreq':
      case 'itemsreq': {
        const title = typeof item.title === 'string' ? item.title : '';
        const summary = typeof item.summary === 'string' ? item.summary : '';
        body = (
          <>
            <b>{title}</b>
            <div className="approval-reason">{summary}</div>
          </>
        );
        const answer = item.kind === 'teamreq' ? answers.team : answers.items;
        actions = buttons(
          () => answer(true),
          () => answer(false),
        );
        break;
      }
      case 'toolreq':
        body = (
          <>
            <b>{item.tool}</b>
            <div className="approval-reason">{item.reason}</div>
          </>
        );
        actions = buttons(
          () => answers.tool(true),
          () => answers.tool(false),
        );
        break;
      case 'connreq':
        body = (
          <>
            <b>{item.connector}</b>
            <div className="approval-reason">{item.reason}</div>
          </>
        );
        actions = buttons(
          () => answers.connector(true),
          () => answers.connector(false),
        );
        break;
      case 'dirreq':
        body = (
          <>
            <div className="approval-reason">{item.reason}</div>
            {item.path ? <code>{item.path}</code> : null}
          </>
        );
        actions = buttons(
          () => answers.directory(true, item.path, item.primary ? true : item.writable),
          () => answers.directory(false, '', false),
        );
        break;
      case 'question': {
        const q = item as QuestionItem;
        body = <b>{q.question}</b>;
        actions = options(q.options, answers.question);
        break;
      }
      default:
        break;
    }
  }
  return (
    <div className="approval-card approval-docked" data-testid="gate-card">
      {body}
      {actions}
    </div>
  );
}

export function GateSlot({
  gate,
  delivery,
  connected,
  answers,
  runTask,
  autoApprove,
}: {
  gate: OpenGate | null;
  delivery: Delivery;
  connected: boolean;
  answers: GateAnswers;
  runTask?: RunTask | null;
  autoApprove?: boolean;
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
  } else card = <PlainGateCard gate={gate} answers={answers} />;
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
      {card}
    </div>
  );
}

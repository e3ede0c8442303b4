import { useCallback, useEffect, useRef, useState } from 'react';
import { usePoll } from '../shell/usePoll';
import { shareUnchanged } from '../shell/shareUnchanged';
import { useTranslation } from 'react-i18next';
import {
  fetchInbox,
  fetchSessionMessages,
  resolveInboxItem,
  setSessionMachine,
  SessionSocket,
  type InboxItem,
} from '../shell/api';
import { readSessionFrame } from '../shell/api/frames';
import type { Attachment } from '../shell/api/frames';
import type { TranscriptItem } from '../shell/api/transcript';
import { ChipMarkdown } from '../shell/markdown/ChipMarkdown';
import {
  historyToTranscript,
  TranscriptView,
  Composer,
  InboxItemCard,
  type TeamTask,
  type TeamWorker,
} from '../conversation';
import { UsageBreakdown } from './teamUsage';
import './teamChat.css';
import './work.css';
import './alert.css';
import { textOf as text } from '../shell/api/read';

const pollMs = 5000;

const waitsOnUser = (task: TeamTask) =>
  task.waiting !== undefined && task.waiting !== null && task.waiting !== false;

// One worker of a team, beside the lead: its live transcript, its tasks and
// token use, its first waiting request, and a small composer to message it.
export function TeamWorkerPane({
  worker,
  tasks,
  onTask,
  machine,
  machineName,
  onRefresh,
}: {
  worker: TeamWorker;
  tasks: TeamTask[];
  onTask: (id: number) => void;
  machine: string | null;
  machineName: string | null;
  onRefresh: () => void;
}) {
  const { t } = useTranslation();
  const session = worker.session_id;
  const [items, setItems] = useState<TranscriptItem[]>([]);
  const [streaming, setStreaming] = useState('');
  const [running, setRunning] = useState(worker.running === true);
  const [connected, setConnected] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<InboxItem[]>([]);
  const socket = useRef<SessionSocket | null>(null);
  const loadNumber = useRef(0);
  const open = useRef(false);
  const refresh = useRef(onRefresh);
  refresh.current = onRefresh;

  const load = useCallback(async () => {
    const number = ++loadNumber.current;
    try {
      const [messages, waiting] = await Promise.all([
        fetchSessionMessages(session, machine ?? null),
        fetchInbox(session, 'pending', machine ?? null),
      ]);
      if (!open.current || number !== loadNumber.current) return;
      // The pane reads the whole history every few seconds, and it mostly
      // answers the same: an equal answer keeps the rows as they are drawn
      // (each would parse its Markdown again).
      setItems((previous) => shareUnchanged(previous, historyToTranscript(messages)));
      setPending((previous) => shareUnchanged(previous, waiting));
      setError(null);
    } catch {
      if (open.current && number === loadNumber.current) setError(t('teamview.load_error'));
    }
  }, [session, machine, t]);

  useEffect(() => {
    open.current = true;
    setSessionMachine(session, machine);
    setItems([]);
    setStreaming('');
    setConnected(false);
    void load();
    const ended = () => {
      setRunning(false);
      setStreaming('');
      refresh.current();
    };
    const ws = new SessionSocket(
      session,
      worker.workspace ?? '',
      worker.role ?? '',
      {
        onOpen: () => {
          if (!open.current) return;
          setConnected(true);
          void load();
        },
        onClose: () => {
          if (open.current) setConnected(false);
        },
        onEvent: (value) => {
          if (!open.current) return;
          const frame = readSessionFrame(value);
          if (!frame) return;
          const data = (frame.data ?? {}) as Record<string, unknown>;
          // The frame reader keeps only the fields the root's views use; a
          // refusal's reason is read from the frame as the server sent it.
          const sent = (value as { data?: Record<string, unknown> }).data ?? {};
          const refusal = () => text(sent.error) || text(sent.reason) || t('teamview.send_error');
          switch (frame.type) {
            case 'ready':
              setRunning(data.running === true);
              void load();
              break;
            case 'turn_start':
              setRunning(true);
              setStreaming('');
              break;
            case 'assistant_delta':
              setStreaming((current) => current + text(data.text));
              break;
            case 'assistant_message': {
              setStreaming('');
              const said = text(data.text);
              if (said) setItems((current) => [...current, { kind: 'assistant', text: said }]);
              break;
            }
            case 'permission_required':
            case 'question_requested':
            case 'directory_requested':
            case 'tool_requested':
            case 'plan_proposed':
            case 'tool_finished':
              void load();
              break;
            case 'turn_done':
              void load();
              ended();
              break;
            case 'interrupted':
              ended();
              break;
            case 'error':
              ended();
              setError(refusal());
              break;
            case 'input_rejected':
              setError(refusal());
              break;
          }
        },
      },
      machine,
    );
    socket.current = ws;
    return () => {
      open.current = false;
      ws.close();
      if (socket.current === ws) socket.current = null;
    };
    // The socket follows the worker session and its machine; a new workspace
    // or role of the same session does not reopen it.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [session, machine, load]);
  // The pane's reads between socket frames; never two at once.
  usePoll(load, pollMs, true, { restartKey: load, immediate: false });

  const send = (body: string, attachments: Attachment[], skill?: string) => {
    if (!connected || !socket.current) return;
    socket.current.userMessage(body, attachments, worker.model ?? null, skill ?? null);
    setItems((current) => [
      ...current,
      { kind: 'user', text: body, ...(attachments.length ? { attachments } : {}) },
    ]);
  };

  const first = pending[0];
  const model = worker.model ?? '';

  return (
    <section className="team-worker-pane" data-testid="team-worker-pane">
      <header className="team-worker-head">
        <b>{worker.actor}</b>
        <p className="team-small">
          {worker.role ?? ''}
          {' · '}
          {machineName || t('teamview.this_machine')}
        </p>
        <UsageBreakdown
          values={worker.tokens}
          kind="tokens"
          partial={worker.usage_partial === true}
        />
        {tasks.length > 0 && (
          <details className="team-worker-tasks">
            <summary>{t('teamview.linked_tasks', { count: tasks.length })}</summary>
            {tasks.map((task) => (
              <button
                key={task.id}
                type="button"
                className="team-task-chip"
                onClick={() => onTask(task.id)}
              >
                <span
                  className={`board-dot${waitsOnUser(task) ? ' board-dot-blocked' : ` board-dot-${text(task.state)}`}`}
                  aria-hidden="true"
                />{' '}
                {text(task.title)}
              </button>
            ))}
          </details>
        )}
      </header>
      <div className="team-worker-transcript">
        <TranscriptView items={items} running={running} />
        {streaming && <ChipMarkdown text={streaming} />}
        {error && (
          <p className="work-alert" role="alert">
            {error}
          </p>
        )}
      </div>
      <Composer
        compact
        followsLead
        mode="interactive"
        model={model}
        models={model ? [model] : []}
        running={running}
        connected={connected}
        sessionId={session}
        workspace={worker.workspace}
        resetKey={session}
        placeholder={t('teamview.message_worker', { worker: worker.actor })}
        approvalSlot={
          first ? (
            <InboxItemCard
              item={first}
              compact
              onResolve={async (id, resolution, onMachine) => {
                // A failure is passed on to the card, which shows it.
                await resolveInboxItem(id, resolution, onMachine);
                setPending((current) => current.filter((item) => item.id !== first.id));
                refresh.current();
              }}
            />
          ) : undefined
        }
        onSend={send}
        onInterrupt={() => socket.current?.interrupt()}
      />
      {!connected && <p className="team-small">{t('teamview.worker_offline')}</p>}
    </section>
  );
}

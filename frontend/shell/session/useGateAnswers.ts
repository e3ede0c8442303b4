// The request card above the composer and its answers: which request is
// open (in the transcript or the inbox), and what each answer sends and
// marks resolved. An answer the socket could not take is told on the card.
import { useMemo, type MutableRefObject } from 'react';
import {
  resolveInboxItem,
  resolveLastApproval,
  resolveLastConnectorRequest,
  resolveLastDirectoryRequest,
  resolveLastItemsRequest,
  resolveLastPlanRequest,
  resolveLastQuestion,
  resolveLastTeamRequest,
  resolveLastToolRequest,
  type SendResult,
  type SessionSocket,
  type TeamMemberAnswer,
} from '../api';
import {
  gateKeyOf,
  openGate,
  useGateDelivery,
  type GateAnswers,
} from '../../conversation/GateSlot';
import { normalizeMode } from '../../conversation/composerModes';
import type { ControllerState } from './sessionModel';
import type { SessionCore } from './useSessionCore';

export const boardRefetchAfterItemsMs = 400;

// True while an attended session shows an unanswered request of this kind.
export const openKind = (s: ControllerState, kind: string) =>
  s.attendance === 'attended' &&
  s.items.some((i) => i.kind === kind && (i as { resolved?: unknown }).resolved === undefined);

export function useGateAnswers(
  { update, generation, sessionRef }: SessionCore,
  {
    current,
    send,
    loadInbox,
    loadBoard,
    inputs,
  }: {
    current: ControllerState;
    send: (frame: (socket: SessionSocket) => SendResult) => SendResult;
    loadInbox: (onlyPending?: boolean) => Promise<void>;
    loadBoard: () => Promise<void>;
    // The root's newest inputs: the lists are read again after an inbox answer.
    inputs: MutableRefObject<{ refreshLists: () => void }>;
  },
) {
  const attended = current.attendance === 'attended';
  const gate = openGate(current.items, current.pendingInbox, attended);
  const gateKey = gateKeyOf(gate, current.items);
  const { delivery, deliver, answerThroughInbox } = useGateDelivery(gateKey);

  const answers = useMemo(() => {
    const resolved = (kind: string, change: (s: ControllerState) => ControllerState) => () =>
      update((s) => ({
        ...change(s),
        pendingInbox: s.pendingInbox.filter((item) => item.kind !== kind),
      }));
    const list: GateAnswers = {
      approve: (decision) =>
        deliver(
          () => send((s) => s.approve(decision)),
          resolved('approval', (s) => ({ ...s, items: resolveLastApproval(s.items, decision) })),
        ),
      answerWorkerCall: (callId, resolution) => {
        // The worker's call waits on the session's own machine. The card
        // waits for this answer and shows its failure.
        return resolveInboxItem(callId, resolution, sessionRef.current.machine);
      },
      plan: (approved: boolean, mode?: string | null, feedback?: string | null) => {
        const chosen = approved ? (mode ?? 'interactive') : null;
        deliver(
          () => send((s) => s.respondPlan(approved, chosen, approved ? null : (feedback ?? null))),
          resolved('plan', (s) => ({
            ...s,
            // A plan approved to run on its own puts the page in the mode
            // that skips approvals ("auto" is that mode's old name).
            mode: chosen ? normalizeMode(chosen) : s.mode,
            items: resolveLastPlanRequest(s.items, approved ? 'approved' : 'rejected'),
          })),
        );
      },
      team: (
        approved: boolean,
        feedback?: string | null,
        enableChat?: boolean | null,
        members?: TeamMemberAnswer[] | null,
      ) =>
        deliver(
          () => send((s) => s.respondTeam(approved, feedback, enableChat, members)),
          resolved('plan', (s) => ({
            ...s,
            items: resolveLastTeamRequest(s.items, approved ? 'approved' : 'rejected'),
          })),
        ),
      items: (approved: boolean, feedback?: string | null) =>
        deliver(
          () => send((s) => s.respondItems(approved, feedback)),
          () => {
            resolved('plan', (s) => ({
              ...s,
              items: resolveLastItemsRequest(s.items, approved ? 'approved' : 'rejected'),
            }))();
            if (approved) {
              const at = generation.current;
              setTimeout(() => {
                if (at === generation.current) void loadBoard();
              }, boardRefetchAfterItemsMs);
            }
          },
        ),
      directory: (granted, path, writable) =>
        deliver(
          () => send((s) => s.respondDirectory(granted, path, writable)),
          resolved('directory', (s) => ({
            ...s,
            // The transcript names the folder that was granted, which the
            // user may have picked in place of the one suggested.
            items: resolveLastDirectoryRequest(
              s.items,
              granted ? 'granted' : 'denied',
              granted ? path : undefined,
            ),
          })),
        ),
      tool: (install) =>
        deliver(
          () => send((s) => s.respondTool(install)),
          resolved('tool', (s) => ({
            ...s,
            items: resolveLastToolRequest(s.items, install ? 'installed' : 'skipped'),
          })),
        ),
      connector: (approved) =>
        deliver(
          () => send((s) => s.respondConnector(approved)),
          resolved('connector', (s) => ({
            ...s,
            items: resolveLastConnectorRequest(s.items, approved ? 'approved' : 'declined'),
          })),
        ),
      question: (answer) =>
        deliver(
          () => send((s) => s.respondQuestion(answer)),
          resolved('question', (s) => ({
            ...s,
            reviewerPaused: false,
            items: resolveLastQuestion(s.items, answer),
          })),
        ),
      inbox: (itemId, resolution) =>
        void answerThroughInbox(async () => {
          await resolveInboxItem(itemId, resolution, sessionRef.current.machine);
          update((s) => ({
            ...s,
            pendingInbox: s.pendingInbox.filter((item) => item.id !== itemId),
          }));
          void loadInbox(true);
          inputs.current.refreshLists();
        }),
    };
    return list;
  }, [
    deliver,
    send,
    answerThroughInbox,
    loadInbox,
    loadBoard,
    update,
    generation,
    sessionRef,
    inputs,
  ]);

  const openTeam = openKind(current, 'teamreq');
  const openItems = openKind(current, 'itemsreq');
  const openQuestion = openKind(current, 'question');
  const gateOpen = openTeam || openItems || openQuestion;
  const gateKind: 'question' | 'proposal' =
    openQuestion && !openTeam && !openItems ? 'question' : 'proposal';
  return { gate, gateKey, delivery, answers, gateOpen, gateKind };
}

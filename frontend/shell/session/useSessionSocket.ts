// The one session socket of the open session: opened while the session can
// be talked to, its frames handed on, the history and the inbox read again
// after a reconnect, and the first message of a new session sent at its
// first open.
import { useCallback, useEffect, useRef, type MutableRefObject } from 'react';
import {
  fetchSessionMessages,
  nowSeconds,
  setSessionMachine,
  SessionSocket,
  type SendResult,
  type TranscriptItem,
} from '../api';
import { withHistory } from './sessionState';
import type { ControllerState } from './sessionModel';
import type { SessionCore } from './useSessionCore';
import type { FirstMessage } from './useSessionController';

export function useSessionSocket(
  { update, generation }: SessionCore,
  {
    wanted,
    sessionId,
    agent,
    machine,
    reconnectKey,
    inputs,
    firstMessage,
    frames,
    loadInbox,
  }: {
    wanted: boolean;
    sessionId: string;
    agent: string;
    machine: string | null;
    // Raised by the root to connect again.
    reconnectKey: number;
    // The root's newest inputs: the session's folder when the socket opens.
    inputs: MutableRefObject<{ workspace: string | null }>;
    firstMessage: MutableRefObject<(FirstMessage & { sessionId: string }) | null>;
    frames: { onFrame: (value: unknown) => void; flushFrames: () => void; dropFrames: () => void };
    loadInbox: (onlyPending?: boolean) => Promise<void>;
  },
) {
  const socketRef = useRef<SessionSocket | null>(null);
  const { onFrame, flushFrames, dropFrames } = frames;

  useEffect(() => {
    if (!wanted) return;
    setSessionMachine(sessionId, machine);
    update((s) => (s.refused ? { ...s, refused: false } : s));
    const socket = new SessionSocket(
      sessionId,
      inputs.current.workspace ?? '',
      agent,
      {
        onEvent: onFrame,
        onOpen: (reconnect) => {
          update((s) => (s.connected ? s : { ...s, connected: true }));
          if (reconnect) {
            flushFrames();
            const at = generation.current;
            fetchSessionMessages(sessionId, machine).then(
              (messages) => {
                if (at === generation.current)
                  update((s) => withHistory(s, messages) as ControllerState);
              },
              () => {},
            );
            void loadInbox(true);
            return;
          }
          const waiting = firstMessage.current;
          if (!waiting || waiting.sessionId !== sessionId) return;
          firstMessage.current = null;
          const shown = waiting.skill
            ? `/${waiting.skill}${waiting.text ? ` ${waiting.text}` : ''}`
            : waiting.text;
          update((s) => {
            const items: TranscriptItem[] = [
              ...s.items,
              {
                kind: 'user',
                text: shown,
                ...(waiting.attachments.length ? { attachments: waiting.attachments } : {}),
                ts: nowSeconds(),
              } as TranscriptItem,
            ];
            if (waiting.notice) items.push({ kind: 'notice', tone: 'info', text: waiting.notice });
            return {
              ...s,
              items,
            };
          });
          socket.userMessage(
            waiting.text,
            waiting.attachments,
            waiting.model ?? null,
            waiting.skill ?? null,
          );
        },
        onClose: () =>
          update((s) =>
            s.connected || s.sandboxPreparing
              ? { ...s, connected: false, sandboxPreparing: null }
              : s,
          ),
        onRefused: () => update((s) => ({ ...s, refused: true })),
      },
      machine,
    );
    socketRef.current = socket;
    return () => {
      socket.close();
      if (socketRef.current === socket) socketRef.current = null;
      dropFrames();
      update((s) => (s.connected ? { ...s, connected: false } : s));
    };
  }, [
    wanted,
    sessionId,
    agent,
    machine,
    reconnectKey,
    onFrame,
    flushFrames,
    dropFrames,
    loadInbox,
    update,
    generation,
    firstMessage,
    inputs,
  ]);

  // Sends a frame on the open socket; without one it is dropped.
  const send = useCallback((frame: (socket: SessionSocket) => SendResult): SendResult => {
    const socket = socketRef.current;
    if (!socket) return { status: 'dropped', delivered: Promise.resolve(false) };
    return frame(socket);
  }, []);
  return send;
}

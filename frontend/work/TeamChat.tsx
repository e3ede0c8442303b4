import { memo, useCallback, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { shownError, accepted, fetchTeamChat, sendTeamChat, type ApiAnswer } from '../shell/api';
import { usePoll } from '../shell/usePoll';
import { useNewestRead } from '../shell/useNewestRead';
import { shareUnchanged } from '../shell/shareUnchanged';
import { VirtualRows } from '../shell/VirtualRows';
import { useFollowBottom } from '../conversation';
import './teamChat.css';
import './work.css';
import '../shell/writeError.css';
import { useEscapeLayer } from '../shell/layers/escapeLayers';
import { textOf as text } from '../shell/api/read';
import { shortTime } from '../shell/text/clock';

const pollMs = 3000;

interface ChatMessage {
  seq: unknown;
  author: string;
  role: string;
  text: string;
  ts: unknown;
}

function readLog(answer: ApiAnswer): { members: string[]; messages: ChatMessage[] } {
  const members = Array.isArray(answer.members)
    ? answer.members.map((m) => text((m as { name?: unknown } | null)?.name)).filter(Boolean)
    : [];
  const messages = Array.isArray(answer.messages)
    ? answer.messages
        .filter((m): m is Record<string, unknown> => !!m && typeof m === 'object')
        .map((m) => ({
          seq: m.seq,
          author: text(m.author),
          role: text(m.author_role),
          text: text(m.text),
          ts: m.ts,
        }))
    : [];
  return { members, messages };
}

// A mention is "@" followed by letters, digits, "_", "." or "-".
const mentionPattern = /@[\p{L}\p{N}_.-]+/gu;

export function splitMentions(body: string): { text: string; mention: string | null }[] {
  const parts: { text: string; mention: string | null }[] = [];
  let at = 0;
  for (const match of body.matchAll(mentionPattern)) {
    const index = match.index ?? 0;
    if (index > at) parts.push({ text: body.slice(at, index), mention: null });
    parts.push({ text: match[0], mention: match[0].slice(1) });
    at = index + match[0].length;
  }
  if (at < body.length) parts.push({ text: body.slice(at), mention: null });
  return parts;
}

function clock(ts: unknown): string {
  if (ts === undefined || ts === null || ts === '') return '';
  const date = new Date(ts as string | number);
  if (Number.isNaN(date.getTime())) return '';
  return shortTime(date);
}

// The messages of the log. Typing in the chat's field leaves them as they
// are, and a long log draws only the messages near what the list shows.
const ChatLog = memo(function ChatLog({
  messages,
  members,
}: {
  messages: readonly ChatMessage[];
  members: readonly string[];
}) {
  const { t } = useTranslation();
  const known = useMemo(() => new Set(members), [members]);
  const renderRow = (index: number) => {
    const message = messages[index];
    const grouped = index > 0 && messages[index - 1].author === message.author;
    const isUser = message.role === 'user';
    const name = isUser ? t('team.you') : message.author;
    return (
      <div className="team-chat-message" data-testid="chat-message">
        {!grouped && (
          <div className="team-chat-head" data-testid="chat-head">
            <span className={`team-chat-avatar team-chat-avatar-${message.role || 'agent'}`}>
              {name.charAt(0).toUpperCase()}
            </span>
            <b>{name}</b>
            {!isUser && message.role && <span className="team-small">{message.role}</span>}
            <span className="team-small">{clock(message.ts)}</span>
          </div>
        )}
        <p className="team-chat-text" dir="auto">
          {splitMentions(message.text).map((part, at) =>
            part.mention !== null ? (
              <span key={at} className={known.has(part.mention) ? 'team-mention' : undefined}>
                {part.text}
              </span>
            ) : (
              <span key={at}>{part.text}</span>
            ),
          )}
        </p>
      </div>
    );
  };
  return (
    <VirtualRows
      count={messages.length}
      estimateSize={48}
      fromEnd
      rowKey={(index) => String(messages[index].seq ?? index)}
      renderRow={renderRow}
    />
  );
});

// The team's shared channel beside the lead session: questions and replies
// of the lead, the workers and the user.
export function TeamChat({
  teamId,
  sessionId,
  onClose,
}: {
  teamId: string;
  sessionId: string;
  onClose: () => void;
}) {
  const { t } = useTranslation();
  const [log, setLog] = useState<{ members: string[]; messages: ChatMessage[] }>({
    members: [],
    messages: [],
  });
  const [input, setInput] = useState('');
  const [sending, setSending] = useState(false);
  const sendingNow = useRef(false);
  const [sendError, setSendError] = useState<string | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  const current = useRef({ teamId, sessionId });
  current.current = { teamId, sessionId };

  // A poll asked before a message was sent must not take it off the log.
  const beginRead = useNewestRead();
  const load = useCallback(async () => {
    const asked = { teamId, sessionId };
    const newest = beginRead();
    try {
      const answer = accepted(await fetchTeamChat(teamId, sessionId));
      if (current.current.teamId !== asked.teamId || current.current.sessionId !== asked.sessionId)
        return;
      if (!newest()) return;
      // The log is asked for every few seconds and mostly answers the same:
      // an equal answer keeps the log, and nothing is drawn again.
      setLog((previous) => shareUnchanged(previous, readLog(answer)));
    } catch {
      // A failed load keeps the last log.
    }
  }, [teamId, sessionId, beginRead]);

  usePoll(load, pollMs, true, { restartKey: load });

  useEscapeLayer(true, () => close.current());

  const count = log.messages.length;
  // The log follows its newest message while the reader stays at its end.
  useFollowBottom(list, count, `${teamId}/${sessionId}`);

  const send = async () => {
    const body = input.trim();
    if (!body || sendingNow.current) return;
    sendingNow.current = true;
    setSending(true);
    setSendError(null);
    try {
      accepted(await sendTeamChat(teamId, body, sessionId));
    } catch (reason) {
      // A failed message keeps its text in the input, and says why.
      setSendError(shownError(reason, t('outcome.write_failed')));
      return;
    } finally {
      sendingNow.current = false;
      setSending(false);
    }
    setInput('');
    await load();
  };

  return (
    <section className="team-chat" data-testid="team-chat">
      <header className="team-chat-top">
        <button
          type="button"
          className="ocean-icon-button"
          aria-label={t('team.back_to_session')}
          title={t('rail.back')}
          onClick={onClose}
        >
          <span className="back-arrow" aria-hidden="true">
            ←
          </span>
        </button>
        <div>
          <b>
            {'# '}
            {t('rail.team_chat')}
          </b>
          <p className="team-small">{t('team.chat_tagline')}</p>
        </div>
      </header>
      <div className="team-chat-list" ref={list}>
        <div className="team-chat-rows">
          {count === 0 ? (
            <p className="team-small">{t('team.chat_empty')}</p>
          ) : (
            <ChatLog messages={log.messages} members={log.members} />
          )}
        </div>
      </div>
      {sendError && (
        <p className="write-error" role="alert" data-testid="team-chat-error">
          {sendError}
        </p>
      )}
      <form
        className="team-chat-input"
        onSubmit={(event) => {
          event.preventDefault();
          void send();
        }}
      >
        <input
          type="text"
          value={input}
          placeholder={t('team.chat_placeholder')}
          onChange={(event) => setInput(event.target.value)}
        />
        <button type="submit" className="btn btn-primary" disabled={sending || !input.trim()}>
          {t('common.send')}
        </button>
      </form>
    </section>
  );
}

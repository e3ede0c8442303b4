// The main column of the session view: the run banner, the empty-session
// greeting, the transcript with the live reasoning, working indicators and
// live answer, the reconnecting strip and the composer with its request card.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { endsWithAssistant } from '../api';
import { BoardContext, type ChipBoard } from '../markdown';
import type { RunTask } from '../../conversation/approvalRules';
import { Composer } from '../../conversation/Composer';
import { GateSlot } from '../../conversation/GateSlot';
import { StreamingMarkdown } from '../../conversation/StreamingMarkdown';
import { ThinkingBlock } from '../../conversation/ThinkingBlock';
import { TranscriptView } from '../../conversation/TranscriptView';
import { streamingTextMode } from '../../conversation/transcriptModel';
import { useFollowBottom } from '../../conversation/useFollowBottom';
import { Hero, RunBanner, SleepStrip } from './SessionBanners';
import type { SessionController } from './useSessionController';
import { WorkingIndicator } from './WorkingIndicator';
import '../../conversation/conversation.css';

export interface SessionModelInputs {
  model: string;
  models: string[];
  unavailableModels: string[];
  wantedModels: string[];
  modelLabels: Record<string, string>;
  modelConfig: Record<string, unknown>;
  modelReady: boolean;
  // The chosen machine's models could not be read; `retryModels` asks again.
  modelsUnread?: boolean;
  retryModels?: () => void;
  contextWindow?: number;
  contextBar: boolean;
}

export interface SessionMainProps {
  controller: SessionController;
  sessionId: string;
  agent: string;
  workspace: string | null;
  machine: string | null;
  machineOffline: boolean;
  // The agent needs a folder and none is chosen yet: no socket is opened, and
  // a message waits for the folder dialog instead of going out.
  awaitingFolder: boolean;
  bootDone: boolean;
  cloudMode: boolean;
  hideReasoning: boolean;
  models: SessionModelInputs;
  runTask: RunTask | null;
  followsLead: boolean;
  sleeping: { until?: string | number } | null;
  leadsTeam: boolean;
  teamSlot?: ReactNode;
  homeDesk?: ReactNode;
  setupRow?: ReactNode;
  onBackToRuns: () => void;
  onOpenConnectors: () => void;
  onPickModel: () => void;
  onConfigureVoiceInput: () => void;
  onOpenMemory: () => void;
  onModelChange: (model: string) => void;
}

const sandboxLabels: Record<string, string> = {
  seatbelt: 'app.preparing_sandbox_seatbelt',
  windows: 'app.preparing_sandbox_windows',
  openshell: 'app.preparing_sandbox_openshell',
};

function placeholderKey(agent: string): string {
  if (agent === 'code') return 'composer.placeholder_code';
  if (agent === 'chat') return 'composer.placeholder_chat';
  return 'composer.placeholder_trelvin';
}

// A session with nothing in it yet, which shows the home desk (Work) or the
// greeting (Chat, Code) instead of a conversation.
export function sessionIsEmpty(s: SessionMainProps['controller']['state']): boolean {
  return s.items.length === 0 && s.streamText === '' && !s.running && !s.sandboxPreparing;
}

// A short, polite word once a turn has ended with a reply, so a screen
// reader hears that the answer is there without the streamed text being
// read out at every delta (the reply itself is read from its bubble). It is
// emptied when the next turn starts and when another session opens.
function useReplyFinished(sessionId: string, running: boolean, endsWithReply: boolean): boolean {
  const [finished, setFinished] = useState(false);
  const last = useRef({ sessionId, running });
  const reply = useRef(endsWithReply);
  reply.current = endsWithReply;
  useEffect(() => {
    const before = last.current;
    last.current = { sessionId, running };
    if (before.sessionId !== sessionId || running) setFinished(false);
    else if (before.running && reply.current) setFinished(true);
  }, [sessionId, running]);
  return finished;
}

export function SessionMain(props: SessionMainProps) {
  const { t } = useTranslation();
  const { controller, sessionId, agent } = props;
  const s = controller.state;
  const scroller = useRef<HTMLDivElement>(null);

  const mode = streamingTextMode(s.streamText, s.items, s.running);
  const empty = sessionIsEmpty(s);
  const showLiveReasoning =
    s.running && s.streamReasoning !== '' && s.streamText === '' && !props.hideReasoning;
  const showThinkingHidden =
    s.running && s.streamReasoning !== '' && s.streamText === '' && props.hideReasoning;
  const showWorking =
    s.running &&
    !s.compacting &&
    s.streamReasoning === '' &&
    (s.streamText === '' || mode === 'hold') &&
    !endsWithAssistant(s.items);
  // An empty session shows the home desk or the hero from its top; only
  // once there is a conversation does the view follow its end.
  const { following, jumpToLatest } = useFollowBottom(
    scroller,
    `${s.items.length}:${s.streamText.length}:${s.streamReasoning.length}:${s.running}`,
    sessionId,
    empty,
  );
  const followRequest = controller.followRequest;
  const followSeen = useRef(followRequest);
  useEffect(() => {
    if (followSeen.current === followRequest) return;
    followSeen.current = followRequest;
    jumpToLatest();
  }, [followRequest, jumpToLatest]);
  // An empty session starts at its top.
  useEffect(() => {
    if (empty) scroller.current?.scrollTo({ top: 0 });
  }, [empty, sessionId]);

  const chat = agent === 'chat';
  const isRun = sessionId.startsWith('__run__');
  const reconnecting =
    !s.connected &&
    !props.awaitingFolder &&
    props.bootDone &&
    !s.refused &&
    !controller.unopenable &&
    !props.machineOffline &&
    !(props.cloudMode && !props.machine);
  const machineStrip = Boolean(props.machine);
  const board: ChipBoard | null = (controller.board as ChipBoard | null) ?? null;
  const m = props.models;
  const replyFinished = useReplyFinished(sessionId, s.running, endsWithAssistant(s.items));

  return (
    <BoardContext.Provider value={{ board, sessionId }}>
      <div className="session-view" data-testid="session-view" data-connected={s.connected}>
        {isRun && (
          <RunBanner taskTitle={props.runTask?.title ?? null} onBackToRuns={props.onBackToRuns} />
        )}
        <div className="session-scroll" ref={scroller}>
          <div className="session-column">
            {controller.unopenable ? (
              <div className="notice notice-error" role="alert" data-testid="session-unopenable">
                {t('fault.session_unopenable')}
              </div>
            ) : empty ? (
              <>
                {agent === 'trelvin' ? (
                  props.homeDesk
                ) : (
                  <Hero
                    chat={chat}
                    canSend={Boolean(props.workspace)}
                    onSuggest={(text) => controller.sendMessage(text, [])}
                  />
                )}
                {!isRun && props.setupRow}
              </>
            ) : (
              <>
                <TranscriptView
                  items={s.items}
                  running={s.running}
                  streamingText={mode === 'quiet' ? s.streamText : undefined}
                  onRetry={controller.retry}
                  onOpenConnectors={props.onOpenConnectors}
                  onAllowAnyway={controller.allowAnyway}
                  onUndoMemory={controller.undoMemory}
                />
                {showLiveReasoning && <ThinkingBlock text={s.streamReasoning} live />}
                {showThinkingHidden && <WorkingIndicator label={t('app.thinking_hidden')} />}
                {s.sandboxPreparing && (
                  <WorkingIndicator
                    label={t(sandboxLabels[s.sandboxPreparing] ?? 'app.preparing_sandbox')}
                  />
                )}
                {s.running && s.compacting && (
                  <WorkingIndicator label={t('app.compacting_context')} />
                )}
                {showWorking && <WorkingIndicator />}
                {mode === 'answer' && (
                  <div className="bubble-wrap bubble-wrap-assistant" data-testid="live-answer">
                    <div className="bubble bubble-assistant">
                      <div className="bubble-who">{t('transcript.who_assistant')}</div>
                      <div dir="auto">
                        <StreamingMarkdown text={s.streamText} />
                      </div>
                      <span className="live-cursor" aria-hidden="true">
                        ▍
                      </span>
                    </div>
                  </div>
                )}
              </>
            )}
          </div>
        </div>
        <div className="visually-hidden" role="status" data-testid="reply-finished">
          {replyFinished ? t('app.reply_finished') : ''}
        </div>
        {!following && (s.running || s.streamText !== '') && (
          <button type="button" className="jump-latest btn" onClick={jumpToLatest}>
            {t('app.jump_to_latest')}
          </button>
        )}
        {reconnecting && (
          <div className="reconnecting" role="status" data-testid="reconnecting">
            <b>{machineStrip ? t('misc.app.machine_reconnecting') : t('misc.app.reconnecting')}</b>{' '}
            {machineStrip ? t('misc.app.machine_reconnecting_sub') : t('misc.app.reconnecting_sub')}
          </div>
        )}
        {!controller.unopenable && (
          <div className="session-composer" id="session-composer" tabIndex={-1}>
            <Composer
              sessionId={sessionId}
              // A box's session may share its id with one of this computer's:
              // its unsent message is kept under (computer, id), this
              // computer's under the id alone as before.
              resetKey={props.machine ? `${props.machine}/${sessionId}` : sessionId}
              workspace={props.workspace ?? ''}
              connected={(s.connected && !props.machineOffline) || props.awaitingFolder}
              running={s.running}
              gateOpen={controller.gateOpen}
              gateKind={controller.gateKind}
              mode={s.mode}
              onModeChange={controller.changeMode}
              followsLead={props.followsLead}
              model={m.model}
              models={m.models}
              unavailableModels={m.unavailableModels}
              wantedModels={m.wantedModels}
              modelLabels={m.modelLabels}
              modelConfig={m.modelConfig}
              modelReady={m.modelReady}
              modelsUnread={m.modelsUnread}
              onRetryModels={m.retryModels}
              onModelChange={props.onModelChange}
              usage={s.usage}
              contextWindow={m.contextWindow}
              contextBar={m.contextBar}
              reviewerPaused={s.reviewerPaused}
              placeholder={t(placeholderKey(agent))}
              prefill={controller.prefill}
              attendance={s.attendance}
              unattended={s.attendance !== 'attended'}
              onUnattendedChange={chat ? undefined : controller.changeUnattended}
              onAutoAnswerChange={chat ? undefined : controller.changeAutoAnswer}
              onSend={controller.sendMessage}
              onInterrupt={controller.interrupt}
              onPickModel={props.onPickModel}
              onConnectModel={props.onPickModel}
              onConfigureVoiceInput={props.onConfigureVoiceInput}
              onOpenMemory={props.onOpenMemory}
              statusSlot={
                props.sleeping && !s.running ? (
                  <SleepStrip
                    until={props.sleeping.until}
                    leadsTeam={props.leadsTeam}
                    onAskStatus={() => controller.sendMessage(t('app.sleep.status_prompt'), [])}
                  />
                ) : undefined
              }
              teamSlot={props.teamSlot}
              approvalSlot={
                <GateSlot
                  gate={controller.gate}
                  gateKey={controller.gateKey}
                  delivery={controller.delivery}
                  connected={s.connected}
                  answers={controller.answers}
                  runTask={props.runTask}
                  autoApprove={s.mode === 'auto-approve'}
                  sessionId={sessionId}
                  leadMode={s.mode}
                  modelLabels={m.modelLabels}
                  onOpenConnectors={props.onOpenConnectors}
                />
              }
            />
          </div>
        )}
      </div>
    </BoardContext.Provider>
  );
}

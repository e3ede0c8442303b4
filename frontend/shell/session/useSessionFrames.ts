// The session socket's frames: applied to the session state in order, but
// drawn at most once per animation frame while a reply streams, and their
// effects beyond the session handed to the root (the model, the folder, the
// trust question, the lists, the rail) and to the analytics.
import { useCallback, useRef, type MutableRefObject } from 'react';
import { finalizeAutomationRun, notifyMemoryChanged } from '../api';
import { modelUsageProperties, type UsageAnalytics } from '../analytics';
import { applySessionFrame, TurnOutcomes, type FrameEffect } from './sessionModel';
import type { SessionCore } from './useSessionCore';
import type { RoutineRun, SessionControllerInputs } from './useSessionController';

// The outcome of each session's running turn; one record for the page.
const turnOutcomes = new TurnOutcomes();

export function useSessionFrames(
  { update, sessionRef }: SessionCore,
  {
    inputs,
    analytics,
    routineRun,
    bumpRefresh,
  }: {
    // The root's newest inputs, for the effects of a frame.
    inputs: MutableRefObject<SessionControllerInputs>;
    analytics: UsageAnalytics;
    // The routine run the open session answers, finished with its turn.
    routineRun: MutableRefObject<RoutineRun | null>;
    bumpRefresh: () => void;
  },
) {
  const runEffects = useCallback(
    (effects: FrameEffect[]) => {
      const root = inputs.current;
      const id = sessionRef.current.sessionId;
      for (const effect of effects) {
        switch (effect.kind) {
          case 'model':
            root.onServerModel(effect.model);
            break;
          case 'workspace':
            root.onServerWorkspace(effect.workspace);
            break;
          case 'temporary':
            root.onTemporary(effect.temporary);
            break;
          case 'trust':
            root.onTrustRequest(effect.request);
            break;
          case 'turn_start':
            turnOutcomes.start(id);
            analytics.track('task_start', modelUsageProperties(root.model));
            break;
          case 'outcome':
            turnOutcomes.mark(id, effect.outcome);
            break;
          case 'memory_changed':
            notifyMemoryChanged();
            break;
          case 'refresh_rail':
            bumpRefresh();
            break;
          case 'turn_done': {
            const outcome = turnOutcomes.take(id);
            if (outcome) analytics.track('task_done', { outcome });
            root.refreshLists();
            bumpRefresh();
            const run = routineRun.current;
            if (run && run.sessionId === id) {
              routineRun.current = null;
              finalizeAutomationRun(run.taskId, run.runId).catch(() => {});
            }
            break;
          }
        }
      }
    },
    [analytics, inputs, sessionRef, routineRun, bumpRefresh],
  );

  // Frames arrive far faster than the screen redraws while a reply streams;
  // they are applied in order but drawn at most once per animation frame.
  const queued = useRef<unknown[]>([]);
  const frameRequest = useRef<number | null>(null);
  const flushFrames = useCallback(() => {
    frameRequest.current = null;
    const frames = queued.current;
    queued.current = [];
    if (frames.length === 0) return;
    const effects: FrameEffect[] = [];
    update((s) => {
      let next = s;
      for (const frame of frames) {
        const applied = applySessionFrame(next, frame);
        next = applied.state;
        effects.push(...applied.effects);
      }
      return next;
    }, false);
    runEffects(effects);
  }, [update, runEffects]);
  const onFrame = useCallback(
    (value: unknown) => {
      queued.current.push(value);
      if (frameRequest.current === null) frameRequest.current = requestAnimationFrame(flushFrames);
    },
    [flushFrames],
  );
  // The socket closed: the frames not drawn yet are dropped.
  const dropFrames = useCallback(() => {
    if (frameRequest.current !== null) cancelAnimationFrame(frameRequest.current);
    frameRequest.current = null;
    queued.current = [];
  }, []);
  return { onFrame, flushFrames, dropFrames };
}

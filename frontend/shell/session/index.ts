// The session controller and the session navigation of the application root.
export * from './navigation';
export * from './sessionModel';
export {
  useSessionController,
  inboxPollMs,
  type SessionController,
  type SessionControllerInputs,
  type PendingMessage,
  type FirstMessage,
  type RoutineRun,
} from './useSessionController';
export {
  SessionMain,
  sessionIsEmpty,
  type SessionMainProps,
  type SessionModelInputs,
} from './SessionMain';
export { WorkingIndicator, formatElapsed, takingLongerAfterMs } from './WorkingIndicator';
export { Hero, RunBanner, SleepStrip } from './SessionBanners';

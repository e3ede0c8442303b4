// The first-run welcome and the update banner of the desktop shell.
export { WelcomeDialog, type WelcomeChoice } from './WelcomeDialog';
export { UpdateBanner, firstUpdateCheckDelay, updateCheckInterval } from './UpdateBanner';

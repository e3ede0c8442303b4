// The work views poll through the page's one poll hook.
export { usePoll } from '../shell/usePoll';

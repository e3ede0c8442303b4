// What the Slack views read from the relay's state and the connector record:
// the relay's line, the relayed workspaces and a list of ids.
import type { SlackWorkspace } from './SlackHowItWorks';
import { listOf, relayStateOf, type DotTone, type RelayStatus, type Translate } from './model';

export function slackRelayState(
  slack: RelayStatus | null | undefined,
  t: Translate,
): { dot: DotTone; text: string } {
  return relayStateOf('slack', slack, t);
}

export function idsOf(value: unknown): string[] {
  return listOf<unknown>(value).filter((id): id is string => typeof id === 'string');
}

export function readWorkspaces(value: unknown): SlackWorkspace[] {
  return listOf<SlackWorkspace>(value).filter(
    (w) => typeof w === 'object' && w !== null && typeof w.team_id === 'string' && w.team_id !== '',
  );
}

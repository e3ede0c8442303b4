// The team the open session belongs to, read from the listed sessions: the
// lead it follows (as a worker), the workers it leads, and the team's id.
import type { Session } from '../api';

export function sessionTeam(
  sessions: Session[],
  sessionId: string,
  machine: string | null,
  record: Session | null,
) {
  const team = record?.team;
  const leadId = team?.role === 'worker' ? team.lead_session : undefined;
  const workers = sessions.filter(
    (s) =>
      s.team?.role === 'worker' &&
      s.team.lead_session === sessionId &&
      (s.machine || null) === machine,
  );
  const leadTeam = team?.role === 'lead' ? team : null;
  return {
    team,
    leadId,
    workers,
    leadsTeam: workers.length > 0,
    leadTeam,
    teamId: leadTeam?.team_id ?? workers[0]?.team?.team_id ?? null,
  };
}

export type SessionTeam = ReturnType<typeof sessionTeam>;

// The requests of a team's workers that wait for the user.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchInbox, resolveInboxItem, type InboxItem } from '../shell/api';
import { StateDot, InboxItemCard, type TeamSummary } from '../conversation';
import './work.css';
import { useMountedRef } from '../shell/useMountedRef';
import { textOf as text } from '../shell/api/read';

type PendingRequest = NonNullable<TeamSummary['pending_requests']>[number];

export function TeamPendingRequests({
  requests,
  machine = null,
  onRefresh,
}: {
  requests: readonly PendingRequest[];
  // The computer that holds the lead session (null for this one): its team's
  // requests are read and answered there, whatever other computers hold
  // sessions or items of the same ids.
  machine?: string | null;
  onRefresh: () => void;
}) {
  const { t } = useTranslation();
  const [shown, setShown] = useState<InboxItem | null>(null);
  const [error, setError] = useState('');
  const live = useMountedRef();
  const open = async (request: PendingRequest) => {
    setError('');
    try {
      const items = await fetchInbox(text(request.session_id) || null, 'pending', machine);
      if (!live.current) return;
      // Without a session every computer's items are read: only the lead's
      // computer's item of that id is this request.
      setShown(
        items.find((item) => item.id === request.id && (item.machine ?? null) === machine) ?? null,
      );
    } catch {
      if (live.current) setError(t('teamview.load_error'));
    }
    onRefresh();
  };
  // A failure is passed on to the card, which shows it where the user acted.
  const resolve = async (id: string, resolution: string, machine: string | null) => {
    await resolveInboxItem(id, resolution, machine);
    if (!live.current) return;
    if (id === shown?.id) setShown(null);
    onRefresh();
  };
  const stillListed = shown && requests.some((request) => request.id === shown.id);
  return (
    <div className="team-pending" data-testid="team-pending">
      <h4>{t('teamview.pending_requests', { count: requests.length })}</h4>
      {requests.map((request) => (
        <button
          key={request.id}
          type="button"
          className="team-request-row"
          onClick={() => void open(request)}
        >
          <StateDot state="blocked" />
          <span>
            {text(request.worker)} · {text(request.title)}
          </span>
        </button>
      ))}
      {error && (
        <p className="inbox-error" role="alert">
          {error}
        </p>
      )}
      {shown && stillListed && (
        <InboxItemCard
          item={shown}
          compact
          onResolve={(id, resolution, machine) => resolve(id, resolution, machine)}
        />
      )}
    </div>
  );
}

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchAuditEvents, type ApiAnswer } from '../shell/api';
import { PageHeading } from '../shell/icons';

// The recent connector and browser tool activity. (Filtering is not part of
// this page yet.)
export function AuditLogPage() {
  const { t } = useTranslation();
  const [events, setEvents] = useState<ApiAnswer[] | null>(null);
  useEffect(() => {
    let alive = true;
    fetchAuditEvents({ limit: 200 }).then(
      (list) => alive && setEvents(list),
      () => alive && setEvents([]),
    );
    return () => {
      alive = false;
    };
  }, []);
  return (
    <div className="dazaze-page" data-testid="audit-page">
      <PageHeading title={t('audit.title')} subtitle={t('audit.sub')} />
      {events !== null && events.length === 0 && <p>{t('audit.no_events')}</p>}
      <ul className="dazaze-page-list">
        {(events ?? []).map((event, index) => (
          <li key={index}>
            <b>{typeof event.tool === 'string' ? event.tool : t('audit.fallback_event')}</b>
            {typeof event.session_id === 'string' && (
              <span>
                {t('audit.session')} {event.session_id}
              </span>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

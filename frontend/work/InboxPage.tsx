import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchInbox, type InboxItem } from '../shell/api';
import { PageHeading } from '../shell/icons';

// The requests waiting across sessions; opening one opens its session.
// (Answering from here and the reminder settings are not part of this page
// yet.)
export function InboxPage({
  onOpenSession,
}: {
  onOpenSession: (sessionId: string, workspace: string | null, agent: string | null) => void;
}) {
  const { t } = useTranslation();
  const [items, setItems] = useState<InboxItem[] | null>(null);
  useEffect(() => {
    let alive = true;
    fetchInbox(null, 'pending').then(
      (list) => alive && setItems(list),
      () => alive && setItems([]),
    );
    return () => {
      alive = false;
    };
  }, []);
  return (
    <div className="dazaze-page" data-testid="inbox-page">
      <PageHeading title={t('inbox.title')} subtitle={t('inbox.sub')} />
      {items !== null && items.length === 0 && (
        <p className="dazaze-page-empty">{t('inbox.nothing_pending')}</p>
      )}
      <ul className="dazaze-page-list">
        {(items ?? []).map((item) => (
          <li key={item.id}>
            <b>{item.title}</b>
            {item.body ? <span>{item.body}</span> : null}
            {item.session_id && (
              <button
                type="button"
                className="btn btn-small btn-quiet"
                onClick={() =>
                  onOpenSession(
                    item.session_id as string,
                    typeof item.session_workspace === 'string' ? item.session_workspace : null,
                    typeof item.session_agent === 'string' ? item.session_agent : null,
                  )
                }
              >
                {t('automations.open_go')}
              </button>
            )}
          </li>
        ))}
      </ul>
    </div>
  );
}

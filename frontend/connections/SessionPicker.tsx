// Picks an existing session on one of the machines that hold GitHub: the
// sessions of every machine, grouped by machine, searchable, with long
// groups folded until asked.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchAllSessions, type Session } from '../shell/api';
import { Icon } from '../shell/icons';
import { pickerGroups, type Holder } from './githubModel';

export function SessionPicker({
  holders,
  value,
  onPick,
}: {
  holders: readonly Holder[];
  machineId?: string;
  value: string;
  onPick: (session: Session, holderId: string) => void;
}) {
  const { t } = useTranslation();
  const [sessions, setSessions] = useState<Session[] | null>(null);
  // 'none' while every list answered; 'some' when a computer's sessions could
  // not be read; 'all' when not even this computer's could. A list that
  // could not be read is said so, never shown as a computer without sessions.
  const [unread, setUnread] = useState<'none' | 'some' | 'all'>('none');
  const [search, setSearch] = useState('');
  const [opened, setOpened] = useState<ReadonlySet<string>>(new Set());
  useEffect(() => {
    let cancelled = false;
    fetchAllSessions()
      .then((all) => {
        if (cancelled) return;
        setSessions(all.sessions);
        setUnread(all.unread ? 'some' : 'none');
      })
      .catch(() => {
        if (cancelled) return;
        setSessions([]);
        setUnread('all');
      });
    return () => {
      cancelled = true;
    };
  }, []);
  const groups = sessions ? pickerGroups(sessions, holders, search, opened) : [];
  return (
    <div className="ghc-picker">
      <input
        className="conn-input"
        aria-label={t('connconfig.label_session')}
        placeholder={t('connconfig.session_search_placeholder')}
        value={search}
        onChange={(event) => setSearch(event.target.value)}
      />
      {unread !== 'none' && (
        <div className="conn-error" role="alert">
          {t(unread === 'all' ? 'connconfig.sessions_failed' : 'connconfig.sessions_unread')}
        </div>
      )}
      {sessions === null ? (
        <div className="conn-hint">{t('connconfig.loading_sessions')}</div>
      ) : unread === 'all' ? null : groups.length === 0 ? (
        <div className="conn-hint">{t('connconfig.no_sessions')}</div>
      ) : (
        <div className="ghc-picker-list">
          {groups.map(({ holder, shown, hidden }) => (
            <div key={holder.id} className="ghc-picker-group" data-holder={holder.id}>
              <div className="conn-label">
                {holder.glyph} {holder.name}
              </div>
              {shown.map((s) => (
                <button
                  type="button"
                  key={s.session_id}
                  className={`ghc-picker-row${s.session_id === value ? ' ghc-picked' : ''}`}
                  aria-pressed={s.session_id === value}
                  onClick={() => onPick(s, holder.id)}
                >
                  {s.pinned === true || s.team?.role === 'lead' ? (
                    <>
                      <Icon name="pin" size={12} />{' '}
                    </>
                  ) : null}
                  {s.title || s.session_id}
                  {s.agent && <span className="conn-faint"> · {s.agent}</span>}
                </button>
              ))}
              {hidden > 0 && (
                <button
                  type="button"
                  className="conn-link"
                  onClick={() => setOpened(new Set([...opened, holder.id]))}
                >
                  {t('connconfig.show_all_more', { n: hidden })}
                </button>
              )}
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchAutomations, type ApiAnswer } from '../shell/api';
import { PageHeading } from '../shell/icons';

export interface RoutineRunTarget {
  sessionId: string;
  workspace: string | null;
  agent: string | null;
}

// The routines with "Run now" and their runs. (Creating and editing routines
// is not part of this page yet.)
export function RoutinesPage({
  openFirst,
  onRunNow,
  onOpenRun,
}: {
  openFirst?: string | null;
  onRunNow: (routineId: string, title: string) => void;
  onOpenRun: (run: RoutineRunTarget, task: { id: string; title: string }) => void;
}) {
  const { t } = useTranslation();
  const [routines, setRoutines] = useState<ApiAnswer[] | null>(null);
  useEffect(() => {
    let alive = true;
    fetchAutomations().then(
      (list) => alive && setRoutines(list),
      () => alive && setRoutines([]),
    );
    return () => {
      alive = false;
    };
  }, []);
  return (
    <div className="dazaze-page" data-testid="routines-page">
      <PageHeading title={t('automations.title')} subtitle={t('automations.sub')} />
      {routines === null ? (
        <p>{t('automations.loading')}</p>
      ) : routines.length === 0 ? (
        <p className="dazaze-page-empty">{t('dazaze.empty')}</p>
      ) : (
        <ul className="dazaze-page-list">
          {routines.map((routine) => {
            const id = String(routine.id ?? '');
            const title = typeof routine.title === 'string' ? routine.title : id;
            const runs = Array.isArray(routine.runs) ? (routine.runs as ApiAnswer[]) : [];
            return (
              <li key={id} data-open-first={openFirst === id ? 'true' : undefined}>
                <b>{title}</b>
                <button type="button" className="btn btn-small" onClick={() => onRunNow(id, title)}>
                  {t('automations.run_now')}
                </button>
                {runs.map((run) =>
                  typeof run.session_id === 'string' ? (
                    <button
                      key={String(run.id ?? run.session_id)}
                      type="button"
                      className="btn btn-small btn-quiet"
                      title={t('automations.open_run')}
                      onClick={() =>
                        onOpenRun(
                          {
                            sessionId: run.session_id as string,
                            workspace: typeof run.workspace === 'string' ? run.workspace : null,
                            agent: typeof run.agent === 'string' ? run.agent : null,
                          },
                          { id, title },
                        )
                      }
                    >
                      {t('automations.open_go')}
                    </button>
                  ) : null,
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useWrite } from '../shell/useWrite';
import { usePoll } from '../shell/usePoll';
import { useNewestRead } from '../shell/useNewestRead';
import { WriteError } from '../shell/WriteError';
import { Trans, useTranslation } from 'react-i18next';
import { VirtualRows } from '../shell/VirtualRows';
import { shareUnchanged } from '../shell/shareUnchanged';
import {
  shownError,
  createAutomation,
  deleteAutomation,
  fetchAutomation,
  fetchAutomations,
  markAutomationSeen,
  updateAutomation,
  type ApiAnswer,
} from '../shell/api';
import { Icon, PageHeading } from '../shell/icons';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import {
  buildSchedule,
  customRepeat,
  defaultRepeat,
  defaultTime,
  formatEpochSeconds,
  isValidTimeOfDay,
  parseSchedule,
  repeatOptions,
  runStatusLabel,
  runTriggerLabel,
} from './schedule';
import './routines.css';
import './alert.css';
import { textOf as text } from '../shell/api/read';

export type OpenRun = (
  sessionId: string,
  workspace: string | null,
  agent: string | null,
  task: { id: string; title: string },
) => void;

const pollMs = 5000;

const list = (value: unknown): ApiAnswer[] =>
  Array.isArray(value) ? value.filter((v): v is ApiAnswer => !!v && typeof v === 'object') : [];

// Enter or Space on an element that itself has the focus acts like a click.
const activateOnKey = (action: () => void) => (event: KeyboardEvent<HTMLElement>) => {
  if (event.target !== event.currentTarget) return;
  if (event.key === 'Enter' || event.key === ' ') {
    event.preventDefault();
    action();
  }
};

export function RoutinesLayout({ children }: { children: ReactNode }) {
  return (
    <div className="dazaze-page work-routines" data-testid="routines-page">
      {children}
    </div>
  );
}

function RepeatSelect({
  value,
  onChange,
  withCustom,
  label,
}: {
  value: string;
  onChange: (value: string) => void;
  withCustom: boolean;
  label: string;
}) {
  return (
    <select aria-label={label} value={value} onChange={(event) => onChange(event.target.value)}>
      {withCustom && <option value={customRepeat.value}>{customRepeat.label}</option>}
      {repeatOptions.map((option) => (
        <option key={option.value} value={option.value}>
          {option.label}
        </option>
      ))}
    </select>
  );
}

export function NewRoutineForm({
  busy,
  onCancel,
  onCreate,
}: {
  busy: boolean;
  onCancel: () => void;
  onCreate: (routine: { title: string; instructions: string; cron: string }) => void;
}) {
  const { t } = useTranslation();
  const [title, setTitle] = useState('');
  const [instructions, setInstructions] = useState('');
  const [time, setTime] = useState(defaultTime);
  const [repeat, setRepeat] = useState<string>(defaultRepeat);
  const ready = !!title.trim() && !!instructions.trim() && isValidTimeOfDay(time) && !busy;
  return (
    <form
      className="work-routine-form"
      data-testid="new-routine-form"
      onSubmit={(event) => {
        event.preventDefault();
        if (!ready) return;
        onCreate({
          title: title.trim(),
          instructions: instructions.trim(),
          cron: buildSchedule(time, repeat),
        });
      }}
    >
      <b>{t('automations.new_automation')}</b>
      <input
        type="text"
        aria-label="Routine name"
        dir="auto"
        placeholder={t('automations.title_placeholder')}
        value={title}
        onChange={(event) => setTitle(event.target.value)}
      />
      <textarea
        aria-label="What should Tavrel do?"
        dir="auto"
        rows={4}
        placeholder={t('automations.instructions_placeholder')}
        value={instructions}
        onChange={(event) => setInstructions(event.target.value)}
      />
      <div className="work-routine-actions">
        <label>
          {t('automations.at')}{' '}
          <input type="time" value={time} onChange={(event) => setTime(event.target.value)} />
        </label>
        <label>
          {t('automations.repeat')}{' '}
          <RepeatSelect
            value={repeat}
            onChange={setRepeat}
            withCustom={false}
            label={t('automations.repeat')}
          />
        </label>
      </div>
      <div className="work-routine-actions">
        <button type="submit" className="btn btn-primary" disabled={!ready}>
          {busy ? t('automations.creating') : t('automations.create_btn')}
        </button>
        <button type="button" className="btn" onClick={onCancel}>
          {t('automations.cancel')}
        </button>
      </div>
    </form>
  );
}

export function RoutineDetail({
  id,
  onBack,
  onOpenRun,
  onRunNow,
}: {
  id: string;
  onBack: () => void;
  onOpenRun: OpenRun;
  onRunNow: (id: string, title: string) => Promise<unknown>;
}) {
  const { t } = useTranslation();
  const [task, setTask] = useState<ApiAnswer | null>(null);
  const [runs, setRuns] = useState<ApiAnswer[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState({
    title: '',
    instructions: '',
    time: defaultTime,
    freq: defaultRepeat as string,
  });
  // When the user last looked at the runs before this visit; runs after it
  // keep their "new" pill for the whole visit.
  const [baseline, setBaseline] = useState<number | null>(null);
  const current = useRef(id);
  current.current = id;
  const back = useRef(onBack);
  back.current = onBack;

  // The poll and the read after a change may overlap: only the newest read
  // is shown, so a poll asked before a change never shows the routine as it
  // was before it.
  const beginRead = useNewestRead();
  const load = useCallback(async () => {
    const asked = id;
    const newestRead = beginRead();
    const newest = () => current.current === asked && newestRead();
    let answer: ApiAnswer;
    try {
      answer = await fetchAutomation(asked);
    } catch {
      if (newest()) setError('Couldn’t load this routine. Try again.');
      return;
    }
    if (!newest()) return;
    const loaded = answer.task;
    if (!loaded || typeof loaded !== 'object') {
      back.current();
      return;
    }
    const record = loaded as ApiAnswer;
    setError(null);
    // An equal answer keeps the routine and its runs as they are drawn.
    setTask((previous) => shareUnchanged(previous, record));
    setRuns((previous) => shareUnchanged(previous, list(answer.runs)));
    setBaseline((known) =>
      known !== null ? known : typeof record.seen_runs_at === 'number' ? record.seen_runs_at : 0,
    );
  }, [id, beginRead]);

  useEffect(() => {
    setTask(null);
    setRuns([]);
    setBaseline(null);
    setEditing(false);
    setError(null);
    markAutomationSeen(id).catch(() => {});
  }, [id]);
  usePoll(load, pollMs, true, { restartKey: load });

  const title = text(task?.title);
  const running = useWrite();

  const change = async (fields: Record<string, unknown>, failure: string): Promise<boolean> => {
    setSaving(true);
    try {
      await updateAutomation(id, fields);
      await load();
      return true;
    } catch (reason) {
      // The server's own refusal text, when it gave one.
      setError(shownError(reason, failure));
      return false;
    } finally {
      setSaving(false);
    }
  };

  if (!task)
    return (
      <RoutinesLayout>
        <button type="button" className="btn btn-quiet" onClick={onBack}>
          Back to routines
        </button>
        {error ? (
          <p className="work-alert" role="alert">
            {error}{' '}
            <button type="button" className="btn btn-small" onClick={() => void load()}>
              Try again
            </button>
          </p>
        ) : (
          <p>{t('automations.loading')}</p>
        )}
      </RoutinesLayout>
    );

  const enabled = task.enabled === true;
  const schedule = text(task.schedule);
  const approvals = list(task.always_allowed);
  const draftReady =
    !saving &&
    !!draft.title.trim() &&
    !!draft.instructions.trim() &&
    (draft.freq === customRepeat.value || isValidTimeOfDay(draft.time));

  const startEdit = () => {
    const raw =
      task.schedule_raw && typeof task.schedule_raw === 'object'
        ? (task.schedule_raw as ApiAnswer)
        : {};
    const parsed = parseSchedule(raw.cron);
    setDraft({
      title,
      instructions: text(task.instructions),
      time: parsed.time,
      freq: parsed.freq,
    });
    setEditing(true);
  };
  const save = async () => {
    if (!draftReady) return;
    const fields: Record<string, unknown> = {
      title: draft.title.trim(),
      instructions: draft.instructions.trim(),
    };
    if (draft.freq !== customRepeat.value) fields.cron = buildSchedule(draft.time, draft.freq);
    if (await change(fields, 'Couldn’t save your changes. Your draft is still here.'))
      setEditing(false);
  };

  return (
    <RoutinesLayout>
      <button type="button" className="btn btn-quiet" onClick={onBack}>
        {t('automations.back_to_automations')}
      </button>
      {error && (
        <p className="work-alert" role="alert">
          {error}
        </p>
      )}
      <WriteError write={running} testId="routine-run-error" />
      <div className="work-routine-detail">
        <div className="work-routines-head">
          {editing ? (
            <input
              type="text"
              aria-label="Routine name"
              dir="auto"
              placeholder={t('automations.title_label')}
              value={draft.title}
              onChange={(event) => setDraft({ ...draft, title: event.target.value })}
            />
          ) : (
            <h1 className="work-routine-title" dir="auto">
              {title}
            </h1>
          )}
          <div className="work-routine-actions">
            <button
              type="button"
              className="btn btn-primary"
              disabled={running.busy}
              onClick={() => void running.run(() => onRunNow(id, title), t('outcome.run_failed'))}
            >
              {t('automations.run_now')}
            </button>
            {!editing && (
              <button type="button" className="btn" onClick={startEdit}>
                {t('automations.edit')}
              </button>
            )}
            <button
              type="button"
              className="btn"
              disabled={saving}
              onClick={async () => {
                if (!window.confirm(t('automations.delete_confirm', { title }))) return;
                try {
                  await deleteAutomation(id);
                  onBack();
                } catch (reason) {
                  setError(shownError(reason, 'Couldn’t delete this routine. Try again.'));
                }
              }}
            >
              {t('automations.delete')}
            </button>
          </div>
        </div>
        {editing ? (
          <div className="work-routine-actions">
            <label>
              {t('automations.at')}{' '}
              <input
                type="time"
                value={draft.time}
                disabled={draft.freq === customRepeat.value}
                onChange={(event) => setDraft({ ...draft, time: event.target.value })}
              />
            </label>
            <RepeatSelect
              value={draft.freq}
              onChange={(freq) => setDraft({ ...draft, freq })}
              withCustom={draft.freq === customRepeat.value}
              label={t('automations.repeat')}
            />
          </div>
        ) : (
          <div className="work-routine-line">
            <ToggleSwitch
              checked={enabled}
              disabled={saving}
              title="Routine enabled"
              onChange={() =>
                void change({ enabled: !enabled }, 'Couldn’t update this routine. Try again.')
              }
            />
            <span>
              {enabled
                ? t('automations.active_next', { time: formatEpochSeconds(task.next_run) })
                : t('automations.paused')}
              {' · '}
              {schedule}
            </span>
          </div>
        )}
        <h2 className="work-routine-section">{t('automations.instructions_label')}</h2>
        {editing ? (
          <textarea
            aria-label="What should Tavrel do?"
            dir="auto"
            rows={5}
            value={draft.instructions}
            onChange={(event) => setDraft({ ...draft, instructions: event.target.value })}
          />
        ) : (
          <p className="work-routine-instructions" dir="auto">
            {text(task.instructions)}
          </p>
        )}
        {editing && (
          <div className="work-routine-actions">
            <button
              type="button"
              className="btn btn-primary"
              disabled={!draftReady}
              onClick={() => void save()}
            >
              {saving ? t('automations.saving') : t('automations.save')}
            </button>
            <button type="button" className="btn" onClick={() => setEditing(false)}>
              {t('automations.cancel')}
            </button>
          </div>
        )}
        {approvals.length > 0 && (
          <section>
            <h2 className="work-routine-section">{t('automations.allowed_without_asking')}</h2>
            <p className="work-routines-hint">{t('automations.allowed_desc')}</p>
            <ul>
              {approvals.map((approval, index) => (
                <li key={`${text(approval.tool)}-${index}`}>
                  <code>{text(approval.tool)}</code>
                  {approval.target ? ` → ${text(approval.target)}` : ''}{' '}
                  <button
                    type="button"
                    className="btn btn-small"
                    title={t('automations.revoke_title')}
                    disabled={saving}
                    onClick={() =>
                      void change(
                        { revoke: approval.entry },
                        'Couldn’t update this routine. Try again.',
                      )
                    }
                  >
                    {t('automations.revoke')}
                  </button>
                </li>
              ))}
            </ul>
          </section>
        )}
        <section>
          <h2 className="work-routine-section">{t('automations.runs_label')}</h2>
          <p className="work-routines-hint">{t('automations.runs_desc')}</p>
          {runs.length === 0 ? (
            <p>{t('automations.no_runs')}</p>
          ) : (
            <VirtualRows
              className="work-runs"
              count={runs.length}
              rowKey={(index) => text(runs[index].run_id) || index}
              estimateSize={72}
              renderRow={(index) => {
                const run = runs[index];
                const session = text(run.session_id);
                const open = () =>
                  onOpenRun(session, text(task.workspace) || null, text(task.agent) || null, {
                    id,
                    title,
                  });
                const started = typeof run.started_at === 'number' ? run.started_at : 0;
                const artifacts = Array.isArray(run.artifacts) ? run.artifacts.length : 0;
                return (
                  <div
                    className="work-run"
                    data-testid="routine-run"
                    {...(session
                      ? {
                          role: 'button',
                          tabIndex: 0,
                          title: t('automations.open_run'),
                          onClick: open,
                          onKeyDown: activateOnKey(open),
                        }
                      : {})}
                  >
                    <div className="work-run-line">
                      {baseline !== null && started > baseline && (
                        <span className="work-new-pill">{t('automations.new_pill')}</span>
                      )}
                      <span>{formatEpochSeconds(run.started_at)}</span>
                      {' · '}
                      <span>{runStatusLabel(run.status)}</span>
                      {' · '}
                      <span>{runTriggerLabel(run.trigger)}</span>
                      {artifacts > 0 && (
                        <>
                          {' · '}
                          {t('automations.file_count', { count: artifacts })}
                        </>
                      )}
                      <span className="work-run-go">{t('automations.open_go')}</span>
                    </div>
                    {text(run.result_text) && <p dir="auto">{text(run.result_text)}</p>}
                    {text(run.error) && (
                      <p className="work-alert" dir="auto">
                        {text(run.error)}
                      </p>
                    )}
                  </div>
                );
              }}
            />
          )}
        </section>
      </div>
    </RoutinesLayout>
  );
}

// The routines: the list with its create form, or one routine opened.
export function RoutinesPage({
  initialOpenId = null,
  onRunNow,
  onOpenRun,
}: {
  initialOpenId?: string | null;
  onRunNow: (id: string, title: string) => Promise<unknown>;
  onOpenRun: OpenRun;
}) {
  const { t } = useTranslation();
  const [routines, setRoutines] = useState<ApiAnswer[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [openId, setOpenId] = useState<string | null>(initialOpenId);
  const [creating, setCreating] = useState(false);
  const [busy, setBusy] = useState(false);
  const shown = useRef(true);

  useEffect(() => {
    if (initialOpenId) setOpenId(initialOpenId);
  }, [initialOpenId]);

  // Only the newest read is shown: a poll asked before a create or a delete
  // must not drop the new routine or bring back the deleted one.
  const beginRead = useNewestRead();
  const load = useCallback(async () => {
    const newestRead = beginRead();
    const newest = () => shown.current && newestRead();
    try {
      const loaded = await fetchAutomations();
      if (!newest()) return;
      // The list is asked for every few seconds and mostly answers the same:
      // an equal answer keeps the list, and no card is drawn again.
      setRoutines((previous) => shareUnchanged(previous, loaded));
      setLoadFailed(false);
    } catch {
      if (newest()) setLoadFailed(true);
    }
  }, [beginRead]);

  useEffect(() => {
    shown.current = true;
    return () => {
      shown.current = false;
    };
  }, []);
  usePoll(load, pollMs, true, { restartKey: load });

  const create = async (routine: { title: string; instructions: string; cron: string }) => {
    setBusy(true);
    setError(null);
    try {
      const answer = await createAutomation(routine);
      await load();
      const task =
        answer.task && typeof answer.task === 'object' ? (answer.task as ApiAnswer) : null;
      if (answer.ok && task) {
        setCreating(false);
        if (typeof task.id === 'string') setOpenId(task.id);
      } else if (typeof answer.error === 'string' && answer.error) setError(answer.error);
    } catch (reason) {
      setError(shownError(reason, 'Couldn’t create this routine. Your draft is still here.'));
    } finally {
      setBusy(false);
    }
  };

  if (openId)
    return (
      <RoutineDetail
        id={openId}
        onBack={() => {
          setOpenId(null);
          void load();
        }}
        onOpenRun={onOpenRun}
        onRunNow={onRunNow}
      />
    );

  return (
    <RoutinesLayout>
      <div className="work-routines-head">
        <PageHeading title={t('automations.title')} subtitle={t('automations.sub')} level={1} />
        <button type="button" className="btn btn-primary" onClick={() => setCreating((v) => !v)}>
          {t('automations.new_btn')}
        </button>
      </div>
      <p className="work-routines-hint">
        <Icon name="info" size={13} className="work-hint-icon" /> {t('automations.server_hint')}
      </p>
      {loadFailed && (
        <p className="work-alert" role="alert">
          Couldn’t load your routines. Try again.{' '}
          <button type="button" className="btn btn-small" onClick={() => void load()}>
            Try again
          </button>
        </p>
      )}
      {error && (
        <p className="work-alert" role="alert">
          {error}
        </p>
      )}
      {creating && (
        <NewRoutineForm
          busy={busy}
          onCancel={() => setCreating(false)}
          onCreate={(routine) => void create(routine)}
        />
      )}
      {routines === null ? (
        !loadFailed && <p>Loading your routines…</p>
      ) : routines.length === 0 && !creating ? (
        <p className="dazaze-page-empty">
          <Trans i18nKey="automations.empty_state" components={{ strong: <strong /> }} />
        </p>
      ) : (
        // A long list of routines draws only the cards near the window.
        <VirtualRows
          className="work-routine-list"
          count={routines.length}
          estimateSize={86}
          rowKey={(index) => text(routines[index].id) || index}
          renderRow={(index) => {
            const routine = routines[index];
            const id = text(routine.id);
            const title = text(routine.title);
            const open = () => setOpenId(id);
            return (
              // The card opens the routine on a click anywhere in it; for the
              // keyboard its title is the button that opens it, beside the
              // delete button (no control inside another).
              <div className="work-routine-card" data-testid="routine-card" onClick={open}>
                <div className="work-routine-card-top">
                  <button
                    type="button"
                    className="work-routine-open"
                    dir="auto"
                    onClick={(event) => {
                      event.stopPropagation();
                      open();
                    }}
                  >
                    {title}
                  </button>
                  <button
                    type="button"
                    className="ocean-icon-button"
                    title={t('automations.delete_title')}
                    aria-label={t('automations.delete_aria', { title })}
                    onClick={async (event) => {
                      event.stopPropagation();
                      if (!window.confirm(t('automations.delete_confirm', { title }))) return;
                      try {
                        await deleteAutomation(id);
                        await load();
                      } catch (reason) {
                        setError(shownError(reason, 'Couldn’t delete this routine. Try again.'));
                      }
                    }}
                  >
                    <Icon name="trash" size={14} />
                  </button>
                </div>
                <div className="work-routine-line">
                  <Icon name="clock" size={12} />
                  <span>
                    {routine.enabled === true ? text(routine.schedule) : t('automations.paused')}
                  </span>
                  {' · '}
                  <span>
                    {t('automations.next', { time: formatEpochSeconds(routine.next_run) })}
                  </span>
                  {' · '}
                  <span>
                    {t('automations.run_count', {
                      count: typeof routine.run_count === 'number' ? routine.run_count : 0,
                    })}
                  </span>
                  {text(routine.last_status) && (
                    <>
                      {' · '}
                      <span>{t('automations.last', { status: text(routine.last_status) })}</span>
                    </>
                  )}
                </div>
              </div>
            );
          }}
        />
      )}
    </RoutinesLayout>
  );
}

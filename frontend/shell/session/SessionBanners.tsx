import { useTranslation } from 'react-i18next';
import { Icon } from '../icons';

// The line above a session that a routine started.
export function RunBanner({
  taskTitle,
  onBackToRuns,
}: {
  taskTitle: string | null;
  onBackToRuns: () => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="dazaze-run-banner" data-testid="run-banner">
      <Icon name="clock" size={14} />
      <span>
        {t('run_banner.scheduled_run')}
        {taskTitle ? ` — ${taskTitle}` : ''} {t('run_banner.started_by_automation')}
      </span>
      <button type="button" className="btn btn-small btn-quiet" onClick={onBackToRuns}>
        {t('run_banner.back_to_runs')}
      </button>
    </div>
  );
}

function localTime(value: string | number): string | null {
  const ms = typeof value === 'number' ? (value < 1e12 ? value * 1000 : value) : Date.parse(value);
  if (!Number.isFinite(ms)) return null;
  const at = new Date(ms);
  return `${at.getHours()}:${String(at.getMinutes()).padStart(2, '0')}`;
}

// Shown above the composer while the session sleeps between its wake-ups.
export function SleepStrip({
  until,
  leadsTeam,
  onAskStatus,
}: {
  until?: string | number;
  leadsTeam: boolean;
  onAskStatus: () => void;
}) {
  const { t } = useTranslation();
  const time = until !== undefined ? localTime(until) : null;
  return (
    <div className="dazaze-sleep-strip" role="status" data-testid="sleep-strip">
      <span>
        <b>{t('app.sleep.label')}</b>
        {time ? t('app.sleep.until', { time }) : ''}
        {leadsTeam ? t('app.sleep.team_clause') : t('app.sleep.trigger_clause')}{' '}
        {t('app.sleep.talk_anytime')}
      </span>
      <button type="button" className="btn btn-small" onClick={onAskStatus}>
        {t('app.sleep.ask_status')}
      </button>
    </div>
  );
}

const chatSuggestions = [
  ['hero.suggest_chat_explain', '?'],
  ['hero.suggest_chat_draft', '✉'],
  ['hero.suggest_chat_prioritize', '☷'],
] as const;
const taskSuggestions = [
  ['hero.suggest_tests', '⚙'],
  ['hero.suggest_overview', '✦'],
  ['hero.suggest_fix_build', '↻'],
] as const;

// The greeting of an empty session of the Ask and Build agents.
export function Hero({
  chat,
  canSend,
  onSuggest,
}: {
  chat: boolean;
  canSend: boolean;
  onSuggest: (text: string) => void;
}) {
  const { t } = useTranslation();
  const suggestions = chat ? chatSuggestions : taskSuggestions;
  return (
    <div className="dazaze-hero" data-testid="hero">
      <div className="dazaze-hero-mark" aria-hidden="true">
        ✦
      </div>
      <h2>{chat ? t('hero.chat_greeting') : t('hero.build_greeting')}</h2>
      <p>{chat ? t('hero.try_a_question') : t('hero.try_a_task')}</p>
      <div className="dazaze-hero-suggestions">
        {suggestions.map(([key, mark]) => (
          <button
            key={key}
            type="button"
            className="dazaze-hero-suggestion"
            onClick={() => {
              if (chat || canSend) onSuggest(t(key));
            }}
          >
            <span aria-hidden="true">{mark}</span> {t(key)}
          </button>
        ))}
      </div>
    </div>
  );
}

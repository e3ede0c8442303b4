// Cards of the tab "Performance": how PDFs reach models that cannot read
// them, when a long session's context is compacted, and two display
// switches of the composer. Each change is shown at once and saved on its
// own, one save after the other in the order made; a failed save says so.
// A card whose settings could not be read says that instead of showing
// built-in values as if they were stored.
import {
  useCallback,
  useEffect,
  useRef,
  useState,
  type KeyboardEvent,
  type ReactNode,
} from 'react';
import { useTranslation } from 'react-i18next';
import {
  accepted,
  fetchSettings,
  isFailedAnswer,
  shownError,
  saveCompactionSettings,
  savePdfSettings,
  setContextBar,
  setHideReasoning,
  type ApiAnswer,
  type Machine,
} from '../shell/api';
import { CheckRow, SegmentedChoice } from './settingsControls';
import '../shell/writeError.css';
import { settingsCardClass, settingsHintClass, settingsTitleClass } from './settingsNav';

export type PdfFallback = 'text' | 'images';

export interface PdfSettings {
  pdf_fallback: PdfFallback;
  pdf_max_pages: number;
  pdf_max_mb: number;
}

export interface CompactionSettings {
  compaction_threshold_pct: number;
  compaction_cap_tokens: number;
  compaction_model: string;
}

export const pdfDefaults: PdfSettings = { pdf_fallback: 'text', pdf_max_pages: 20, pdf_max_mb: 10 };
export const compactionDefaults: CompactionSettings = {
  compaction_threshold_pct: 0.8,
  compaction_cap_tokens: 250_000,
  compaction_model: '',
};

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

// A typed number: its value, or the fallback when it is 0 or not a number,
// held between the bounds. Fractions pass unchanged.
export function typedNumber(text: string, fallback: number, low: number, high: number): number {
  const value = text.trim() === '' ? NaN : Number(text);
  return clamp(Number.isFinite(value) && value !== 0 ? value : fallback, low, high);
}

function positiveOr(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0 ? value : fallback;
}

function presentOr<T>(value: unknown, fallback: T, accept: (v: unknown) => v is T): T {
  return value === undefined || value === null || !accept(value) ? fallback : value;
}

const isNumber = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v);
const isText = (v: unknown): v is string => typeof v === 'string';

export function pdfSettingsOf(record: ApiAnswer | null): PdfSettings {
  if (!record) return { ...pdfDefaults };
  return {
    pdf_fallback: record.pdf_fallback === 'images' ? 'images' : 'text',
    pdf_max_pages: positiveOr(record.pdf_max_pages, pdfDefaults.pdf_max_pages),
    pdf_max_mb: positiveOr(record.pdf_max_mb, pdfDefaults.pdf_max_mb),
  };
}

export function compactionSettingsOf(record: ApiAnswer | null): CompactionSettings {
  if (!record) return { ...compactionDefaults };
  return {
    compaction_threshold_pct: presentOr(
      record.compaction_threshold_pct,
      compactionDefaults.compaction_threshold_pct,
      isNumber,
    ),
    compaction_cap_tokens: presentOr(
      record.compaction_cap_tokens,
      compactionDefaults.compaction_cap_tokens,
      isNumber,
    ),
    compaction_model: presentOr(record.compaction_model, '', isText),
  };
}

// The label of a model for a list: the part of its label before " · ", or
// the id itself when the model has no label.
export function modelChoiceLabel(id: string, labels: Record<string, unknown>): string {
  const label = labels[id];
  if (typeof label !== 'string' || label === '') return id;
  return label.split(' · ')[0];
}

// Loads the settings record of a machine (or of this computer) whenever the
// machine changes; `loaded` turns true when the load has settled either way,
// and `failed` when it settled without a record (a refused or dropped read).
function useSettingsRecord(machineId: string | null) {
  const [state, setState] = useState<{ key: string; record: ApiAnswer | null } | null>(null);
  const [attempt, setAttempt] = useState(0);
  const key = machineId ?? '';
  useEffect(() => {
    let live = true;
    setState(null);
    fetchSettings(machineId).then(
      (record) => live && setState({ key, record: isFailedAnswer(record) ? null : record }),
      () => live && setState({ key, record: null }),
    );
    return () => {
      live = false;
    };
  }, [key, machineId, attempt]);
  const current = state && state.key === key ? state : null;
  const retry = useCallback(() => setAttempt((n) => n + 1), []);
  return {
    loaded: current !== null,
    failed: current !== null && current.record === null,
    record: current?.record ?? null,
    retry,
  };
}

// What a card shows while its settings are read, or once the read failed:
// never the built-in values, which would read as stored.
function SettingsUnread({
  failed,
  retry,
  testId,
}: {
  failed: boolean;
  retry: () => void;
  testId: string;
}) {
  const { t } = useTranslation();
  if (!failed)
    return (
      <p className={settingsHintClass} role="status" data-testid={`${testId}-loading`}>
        {t('outcome.settings_loading')}
      </p>
    );
  return (
    <div className={`${settingsCardClass} settings-card`} data-testid={`${testId}-unread`}>
      <p className="write-error" role="alert">
        {t('outcome.settings_unread')}
      </p>
      <button type="button" className="settings-retry" onClick={retry}>
        {t('outcome.retry')}
      </button>
    </div>
  );
}

// Sends a card's saves one after the other, in the order they were made, so
// that a later value is never overtaken by an earlier one; the last
// failure's text is kept for the card to show.
function useOrderedSaves(save: (fields: Record<string, unknown>) => Promise<ApiAnswer>) {
  const { t } = useTranslation();
  const chain = useRef<Promise<void>>(Promise.resolve());
  const latest = useRef(save);
  latest.current = save;
  const [error, setError] = useState<string | null>(null);
  const enqueue = useCallback(
    (fields: Record<string, unknown>) => {
      chain.current = chain.current.then(async () => {
        try {
          accepted(await latest.current(fields));
          setError(null);
        } catch (reason) {
          setError(shownError(reason, t('outcome.write_failed')));
        }
      });
    },
    [t],
  );
  return { enqueue, error };
}

function NumberField({
  label,
  value,
  low,
  high,
  step,
  testId,
  onChange,
  after,
}: {
  label: string;
  value: number;
  low: number;
  high: number;
  step?: number;
  testId: string;
  onChange: (text: string) => void;
  after?: ReactNode;
}) {
  // The field keeps the raw text while it is typed ("5" on the way to "50"
  // is not clamped to the low bound); the value is read, held between the
  // bounds and saved when the field is left or Enter is pressed.
  const [text, setText] = useState<string | null>(null);
  const commit = () => {
    if (text === null) return;
    setText(null);
    if (text !== String(value)) onChange(text);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') commit();
    else if (event.key === 'Escape' && text !== null) {
      // The key drops the edit only; the page's layers stay.
      event.preventDefault();
      setText(null);
    }
  };
  return (
    <label className="settings-number">
      <span className="text-ui text-ink">{label}</span>
      <input
        type="number"
        min={low}
        max={high}
        step={step}
        value={text ?? value}
        data-testid={testId}
        onChange={(event) => setText(event.target.value)}
        onBlur={commit}
        onKeyDown={onKeyDown}
      />
      {after && <span className="text-ui text-muted">{after}</span>}
    </label>
  );
}

export function PdfSettingsCard({ machine }: { machine: Machine | null }) {
  const { t } = useTranslation();
  const machineId = machine?.id ?? null;
  const { loaded, failed, record, retry } = useSettingsRecord(machineId);
  const [values, setValues] = useState<PdfSettings | null>(null);
  const saves = useOrderedSaves((fields) => savePdfSettings(fields, machineId));
  useEffect(() => {
    setValues(loaded && !failed ? pdfSettingsOf(record) : null);
  }, [loaded, failed, record]);
  if (!values) return <SettingsUnread failed={failed} retry={retry} testId="token-savings" />;

  const change = (fields: Partial<PdfSettings>) => {
    setValues((current) => ({ ...(current ?? pdfDefaults), ...fields }));
    saves.enqueue(fields);
  };
  return (
    <div className={`${settingsCardClass} settings-card`} data-testid="token-savings-card">
      <div className={settingsTitleClass}>{t('settings.token_savings')}</div>
      <p className={settingsHintClass}>{t('settings.token_savings_help')}</p>
      <div className="text-ui text-ink settings-card-line">{t('settings.pdf_fallback_label')}</div>
      <SegmentedChoice<PdfFallback>
        testId="pdf-fallback"
        label={t('settings.pdf_fallback_aria')}
        value={values.pdf_fallback}
        onChange={(fallback) => change({ pdf_fallback: fallback })}
        options={[
          { value: 'text', label: t('settings.pdf_extract_text') },
          { value: 'images', label: t('settings.pdf_send_images') },
        ]}
      />
      <p className={settingsHintClass}>{t('settings.pdf_fallback_help')}</p>
      <div className="settings-row settings-card-line">
        <NumberField
          label={t('settings.pdf_max_pages')}
          value={values.pdf_max_pages}
          low={1}
          high={100}
          testId="pdf-max-pages"
          onChange={(text) => change({ pdf_max_pages: typedNumber(text, 20, 1, 100) })}
        />
        <NumberField
          label={t('settings.pdf_max_size')}
          value={values.pdf_max_mb}
          low={1}
          high={10}
          testId="pdf-max-mb"
          after="MB"
          onChange={(text) => change({ pdf_max_mb: typedNumber(text, 10, 1, 10) })}
        />
      </div>
      <p className={settingsHintClass}>{t('settings.pdf_limits_help')}</p>
      {saves.error && (
        <p className="write-error" role="alert" data-testid="token-savings-error">
          {saves.error}
        </p>
      )}
    </div>
  );
}

export function CompactionSettingsCard({ machine }: { machine: Machine | null }) {
  const { t } = useTranslation();
  const machineId = machine?.id ?? null;
  const { loaded, failed, record, retry } = useSettingsRecord(machineId);
  const [values, setValues] = useState<CompactionSettings | null>(null);
  const saves = useOrderedSaves((fields) => saveCompactionSettings(fields, machineId));
  useEffect(() => {
    setValues(loaded && !failed ? compactionSettingsOf(record) : null);
  }, [loaded, failed, record]);
  if (!values) return <SettingsUnread failed={failed} retry={retry} testId="compaction" />;

  const models = Array.isArray(record?.models) ? (record.models as unknown[]).filter(isText) : [];
  const labels =
    record?.model_labels && typeof record.model_labels === 'object'
      ? (record.model_labels as Record<string, unknown>)
      : {};
  const change = (fields: Partial<CompactionSettings>) => {
    setValues((current) => ({ ...(current ?? compactionDefaults), ...fields }));
    saves.enqueue(fields);
  };
  return (
    <div className={`${settingsCardClass} settings-card`} data-testid="compaction-card">
      <div className={settingsTitleClass}>{t('settingsx.compaction.title')}</div>
      <p className={settingsHintClass}>{t('settingsx.compaction.help')}</p>
      <div className="settings-row settings-card-line">
        <NumberField
          label={t('settingsx.compaction.compact_at')}
          value={Math.round(values.compaction_threshold_pct * 100)}
          low={10}
          high={95}
          testId="compaction-threshold"
          after={t('settingsx.compaction.pct_of_window')}
          onChange={(text) =>
            change({ compaction_threshold_pct: typedNumber(text, 80, 10, 95) / 100 })
          }
        />
        <NumberField
          label={t('settingsx.compaction.or_at')}
          value={values.compaction_cap_tokens}
          low={10_000}
          high={2_000_000}
          step={10_000}
          testId="compaction-cap"
          after={t('settingsx.compaction.tokens_smaller')}
          onChange={(text) =>
            change({ compaction_cap_tokens: typedNumber(text, 250_000, 10_000, 2_000_000) })
          }
        />
      </div>
      <p className={settingsHintClass}>{t('settingsx.compaction.cap_help')}</p>
      <label className="settings-number settings-card-line">
        <span className="text-ui text-ink">{t('settingsx.compaction.summarizer_model')}</span>
        <select
          className="settings-select"
          data-testid="compaction-model"
          value={values.compaction_model}
          onChange={(event) => change({ compaction_model: event.target.value })}
        >
          <option value="">{t('settingsx.compaction.own_model_default')}</option>
          {models.map((id) => (
            <option key={id} value={id}>
              {modelChoiceLabel(id, labels)}
            </option>
          ))}
        </select>
      </label>
      <p className={settingsHintClass}>{t('settingsx.compaction.summarizer_help')}</p>
      {saves.error && (
        <p className="write-error" role="alert" data-testid="compaction-error">
          {saves.error}
        </p>
      )}
    </div>
  );
}

export function ComposerSettingsCard() {
  const { t } = useTranslation();
  const { loaded, failed, record, retry } = useSettingsRecord(null);
  const [values, setValues] = useState<{ contextBar: boolean; hideReasoning: boolean } | null>(
    null,
  );
  // The two switches share the card's one line of saves.
  const saves = useOrderedSaves(async (fields) => {
    const on = fields.on === true;
    return fields.which === 'contextBar' ? setContextBar(on) : setHideReasoning(on);
  });
  useEffect(() => {
    setValues(
      loaded && !failed
        ? {
            contextBar: record?.context_bar === true,
            hideReasoning: record?.hide_reasoning_running === true,
          }
        : null,
    );
  }, [loaded, failed, record]);
  if (!values) return <SettingsUnread failed={failed} retry={retry} testId="context-bar" />;
  return (
    <div className={`${settingsCardClass} settings-card`} data-testid="context-bar-card">
      <div className={settingsTitleClass}>{t('settings.composer_section')}</div>
      <CheckRow
        testId="context-bar-toggle"
        title={t('settings.context_bar_title')}
        description={t('settings.context_bar_desc')}
        checked={values.contextBar}
        onChange={(on) => {
          setValues((current) => current && { ...current, contextBar: on });
          saves.enqueue({ which: 'contextBar', on });
        }}
      />
      <CheckRow
        testId="hide-reasoning-toggle"
        title={t('settings.hide_reasoning_title')}
        description={t('settings.hide_reasoning_desc')}
        checked={values.hideReasoning}
        onChange={(on) => {
          setValues((current) => current && { ...current, hideReasoning: on });
          saves.enqueue({ which: 'hideReasoning', on });
        }}
      />
      {saves.error && (
        <p className="write-error" role="alert" data-testid="context-bar-error">
          {saves.error}
        </p>
      )}
    </div>
  );
}

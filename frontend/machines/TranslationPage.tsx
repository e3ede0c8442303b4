import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { shownError, translationRequest, type ApiAnswer } from '../shell/api';
import { readStored, writeStored } from '../shell/storage';
import { useIntervalPoll } from './servicePage';
import { catalogModel, modelLabel, translationCatalog } from './translationCatalog';
import './translation.css';
import { copyText } from '../shell/files';

export interface TranslationModelState {
  id: string;
  downloading: boolean;
  progress: unknown;
  ready: boolean;
  supported: boolean;
}

export interface TranslationStatus {
  models: TranslationModelState[];
  busy: boolean;
  error?: string;
}

export const modelStorageKey = 'translation.model.v1';
export const inputLimit = 2000;

const POLL_MS = 1500;
const CONNECTION_UNAVAILABLE = 'Connection unavailable. Try again.';
const ACTION_FAILED = 'Download failed.';
const TRANSLATION_FAILED = 'Local translation failed. Try a shorter text.';

export function translationStatusFrom(answer: ApiAnswer): TranslationStatus {
  const models = Array.isArray(answer.models) ? answer.models : [];
  const status: TranslationStatus = {
    models: models
      .filter(
        (entry): entry is Record<string, unknown> =>
          typeof entry === 'object' && entry !== null && typeof entry.id === 'string',
      )
      .map((entry) => ({
        id: entry.id as string,
        downloading: entry.downloading === true,
        progress: entry.progress,
        ready: entry.ready === true,
        supported: entry.supported === true,
      })),
    busy: answer.busy === true,
  };
  if (typeof answer.error === 'string' && answer.error) status.error = answer.error;
  return status;
}

function messageOf(reason: unknown): string | undefined {
  return shownError(reason, '') || undefined;
}

// The stored model is taken only when it is still one of the catalogue's, so
// an id left by an older version chooses nothing.
function storedModel(): string {
  const stored = readStored(modelStorageKey);
  return stored !== null && catalogModel(stored) ? stored : '';
}

type ModelAction = '/download' | '/pause' | '/remove' | '/cancel';

// Offline translation: the user picks one of the catalogue's models, the
// local server downloads it and runs the translations. The page never
// translates by itself and sends the text nowhere but to the local server.
export function TranslationPage() {
  const { t, i18n } = useTranslation();
  const chinese = i18n.language.startsWith('zh');
  const [model, setModel] = useState(storedModel);
  const [source, setSource] = useState('auto');
  const [target, setTarget] = useState(() => (chinese ? 'en' : 'zh'));
  const [input, setInput] = useState('');
  const [output, setOutput] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<TranslationStatus | null>(null);
  const [translating, setTranslating] = useState(false);
  const [copied, setCopied] = useState(false);
  const inFlight = useRef(false);
  const cancelled = useRef(false);
  // A download, pause or removal is busy from the click until the server
  // answered and the status was read again, so a double click sends it once.
  const [acting, setActing] = useState(false);
  const actingRef = useRef(false);

  // The poll's own failure is kept apart from an action's: a later poll that
  // reaches the server clears it, while an action's failure stays until the
  // next action.
  const [pollError, setPollError] = useState<string | null>(null);
  // Counts the model actions begun: a status read asked before one answers
  // with the state before it and must not overwrite the status read after it.
  const actions = useRef(0);
  const mounted = useIntervalPoll(async () => {
    const asked = actions.current;
    const current = () => mounted.current && asked === actions.current;
    try {
      const answer = await translationRequest();
      if (!current()) return;
      setStatus(translationStatusFrom(answer));
      setPollError(null);
    } catch (reason) {
      if (current()) setPollError(messageOf(reason) ?? CONNECTION_UNAVAILABLE);
    }
  }, POLL_MS);

  // A translation still running at the server is of no use once the page is
  // gone; its answer would be dropped anyway.
  useEffect(
    () => () => {
      if (inFlight.current) void translationRequest('/cancel', {}).catch(() => undefined);
    },
    [],
  );

  const reset = () => {
    setOutput('');
    setError(null);
    setCopied(false);
  };

  const runAction = async (action: ModelAction) => {
    // A cancel is never held back: it ends a translation, not an action.
    const guarded = action !== '/cancel';
    if (guarded && actingRef.current) return;
    if (guarded) {
      actingRef.current = true;
      setActing(true);
    }
    actions.current += 1;
    setError(null);
    try {
      await translationRequest(action, { model_id: model });
      const answer = await translationRequest();
      if (mounted.current) setStatus(translationStatusFrom(answer));
    } catch (reason) {
      if (mounted.current) setError(messageOf(reason) ?? ACTION_FAILED);
    } finally {
      if (guarded) {
        actingRef.current = false;
        if (mounted.current) setActing(false);
      }
    }
  };

  const translate = async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    cancelled.current = false;
    setTranslating(true);
    reset();
    try {
      const answer = await translationRequest('/translate', {
        text: input,
        source,
        target,
        model_id: model,
      });
      if (mounted.current && !cancelled.current) {
        // An answer without a translation is a failure, not an empty result.
        if (typeof answer.text === 'string') setOutput(answer.text);
        else setError(TRANSLATION_FAILED);
      }
    } catch (reason) {
      if (mounted.current) setError(messageOf(reason) ?? TRANSLATION_FAILED);
    } finally {
      inFlight.current = false;
      if (mounted.current) setTranslating(false);
    }
  };

  const cancel = () => {
    // The translate request itself runs on; its answer is dropped.
    cancelled.current = true;
    void runAction('/cancel');
  };

  const chooseModel = (id: string) => {
    setModel(id);
    writeStored(modelStorageKey, id);
    reset();
  };

  const swap = () => {
    if (source === 'auto') return;
    setSource(target);
    setTarget(source);
    if (output) setInput(output);
    reset();
  };

  const copy = () => {
    const text = output;
    void copyText(text).then((copied) => {
      if (!mounted.current) return;
      if (copied) setCopied(true);
      else setError(t('translation.copy_failed'));
    });
  };

  const chosen = model ? status?.models.find((entry) => entry.id === model) : undefined;
  const anyDownloading = status?.models.some((entry) => entry.downloading) ?? false;
  const locked = translating || status?.busy === true;
  const usable = chosen?.ready === true && chosen.supported;
  let modelState = '';
  if (model) {
    if (chosen && !chosen.supported) modelState = t('translation.smaller');
    else if (chosen?.ready) modelState = t('translation.ready');
    else modelState = t('translation.download_begin');
  }

  const shownError = error ?? pollError ?? status?.error ?? null;
  const errorKey = `translation.errors.${shownError}`;
  const errorText = shownError && (i18n.exists(errorKey) ? t(errorKey) : shownError);

  const languageLabel = (language: { name: string; native: string }) =>
    chinese ? language.native : language.name;
  const languageOptions = translationCatalog.languages.map((language) => (
    <option key={language.code} value={language.code}>
      {languageLabel(language)}
    </option>
  ));

  return (
    <section className="offline-translation">
      <header className="translation-header">
        <p className="translation-eyebrow">{`TAVREL DAZAZE · ${t('translation.offline')}`}</p>
        <h1>{t('translation.title')}</h1>
        <p>{t('translation.privacy')}</p>
      </header>

      <div className="translation-model">
        <div className="translation-model-text">
          <strong>{t('translation.choose')}</strong>
          <span>{t('translation.no_bundle')}</span>
        </div>
        <div className="translation-model-choice">
          <select
            aria-label={t('translation.choose')}
            value={model}
            disabled={translating || anyDownloading}
            onChange={(event) => chooseModel(event.target.value)}
          >
            <option value="">{t('translation.choose')}</option>
            {translationCatalog.models.map((entry) => (
              <option key={entry.id} value={entry.id}>
                {modelLabel(entry)}
              </option>
            ))}
          </select>
          {model && <span className="translation-model-state">{modelState}</span>}
        </div>
        <div className="translation-model-buttons">
          {model && !chosen?.ready && (
            <button
              type="button"
              className="btn btn-primary"
              disabled={acting || status === null || anyDownloading || chosen?.supported !== true}
              aria-busy={acting}
              onClick={() => void runAction('/download')}
            >
              {chosen?.downloading
                ? // A status without a progress figure says only that it downloads.
                  typeof chosen.progress === 'number' && Number.isFinite(chosen.progress)
                  ? `${t('translation.downloading')} ${String(chosen.progress)}%`
                  : t('translation.downloading')
                : t('translation.download')}
            </button>
          )}
          {anyDownloading && (
            <button
              type="button"
              className="btn btn-outline"
              disabled={acting}
              aria-busy={acting}
              onClick={() => void runAction('/pause')}
            >
              {t('translation.pause')}
            </button>
          )}
          {model && chosen?.ready && (
            <button
              type="button"
              className="btn btn-outline"
              disabled={acting || locked || anyDownloading}
              aria-busy={acting}
              onClick={() => void runAction('/remove')}
            >
              {t('translation.remove')}
            </button>
          )}
        </div>
      </div>

      <div className="translation-languages">
        <label>
          <span>{t('translation.from')}</span>
          <select
            value={source}
            disabled={locked}
            onChange={(event) => {
              setSource(event.target.value);
              reset();
            }}
          >
            <option value="auto">{t('translation.detect')}</option>
            {languageOptions}
          </select>
        </label>
        <button
          type="button"
          className="translation-swap"
          aria-label={t('translation.swap')}
          disabled={source === 'auto' || locked}
          onClick={swap}
        >
          ⇄
        </button>
        <label>
          <span>{t('translation.to')}</span>
          <select
            value={target}
            disabled={locked}
            onChange={(event) => {
              setTarget(event.target.value);
              reset();
            }}
          >
            {languageOptions}
          </select>
        </label>
      </div>

      <div className="translation-panels">
        <div className="translation-panel">
          <label htmlFor="translation-input">{t('translation.original')}</label>
          <textarea
            id="translation-input"
            dir="auto"
            placeholder={t('translation.placeholder')}
            maxLength={inputLimit}
            value={input}
            disabled={locked}
            onChange={(event) => {
              setInput(event.target.value.slice(0, inputLimit));
              reset();
            }}
          />
          <div className="translation-panel-foot">
            <span className="translation-counter">{`${input.length} / 2,000`}</span>
            <button
              type="button"
              className="btn btn-quiet"
              disabled={locked || input === ''}
              onClick={() => {
                setInput('');
                reset();
              }}
            >
              {t('translation.clear')}
            </button>
          </div>
        </div>
        <div className="translation-panel">
          <span className="translation-panel-title">{t('translation.result')}</span>
          <div id="translation-output" dir="auto" aria-live="polite">
            {output ? (
              output
            ) : (
              <span className="translation-placeholder">{t('translation.empty')}</span>
            )}
          </div>
          <div className="translation-panel-foot">
            <span>{translating ? t('translation.translating') : ''}</span>
            <button
              type="button"
              className="btn btn-quiet"
              disabled={!output || translating}
              onClick={copy}
            >
              {copied ? t('translation.copied') : t('translation.copy')}
            </button>
          </div>
        </div>
      </div>

      {errorText && (
        <p className="translation-error" role="alert">
          {errorText}
        </p>
      )}

      <div className="translation-actions">
        <span className="translation-attribution">{t('translation.attribution')}</span>
        {translating ? (
          <button type="button" className="btn btn-outline" onClick={cancel}>
            {t('translation.cancel')}
          </button>
        ) : (
          <button
            type="button"
            className="btn btn-primary"
            disabled={!usable || locked || input.trim() === ''}
            onClick={() => void translate()}
          >
            {t('translation.translate')}
          </button>
        )}
      </div>
    </section>
  );
}

import { useCallback, useRef, useState } from 'react';
import { usePoll } from '../shell/usePoll';
import { useNewestRead } from '../shell/useNewestRead';
import { useTranslation } from 'react-i18next';
import { shownError, fetchModelLibrary, modelAction } from '../shell/api';
import { Icon } from '../shell/icons';
import { HubSearch } from './HubSearch';
import { ModelMark } from './ModelMark';
import { OnlineModels } from './OnlineModels';
import { gigabytes, localModelsOf, type LocalModel, type ModelId } from './modelLibraryModel';
import './modelLibrary.css';
import './errorLines.css';
import { useMountedRef } from '../shell/useMountedRef';

const REFRESH_MS = 4000;

// The model library: local models of this computer, with a search of the
// model hub for more, and the online models of the account.
export function ModelLibrary({ onSelected }: { onSelected: (model: ModelId) => void }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<'local' | 'online'>('local');
  const [models, setModels] = useState<LocalModel[]>([]);
  const [loaded, setLoaded] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<string | null>(null);
  const mounted = useMountedRef();
  const translate = useRef(t);
  translate.current = t;

  // The poll and the read after an action may overlap: only the newest
  // read's answer is shown, so a poll asked before a download started never
  // brings back the model's state from before it.
  const beginRead = useNewestRead();
  const refresh = useCallback(async () => {
    const newest = beginRead();
    const current = () => mounted.current && newest();
    try {
      const answer = await fetchModelLibrary();
      if (!current()) return;
      setModels(localModelsOf(answer));
      setError(null);
    } catch (reason) {
      if (!current()) return;
      setError(shownError(reason, translate.current('dazaze.models_error')));
    } finally {
      if (current()) setLoaded(true);
    }
  }, [mounted, beginRead]);
  usePoll(refresh, REFRESH_MS, true, { restartKey: refresh });

  const choose = async (model: LocalModel) => {
    setPending(model.id);
    setError(null);
    try {
      const action =
        model.status === 'available' || model.status === 'paused' ? 'download' : 'activate';
      const answer = await modelAction(model.id, action);
      await refresh();
      if (typeof answer.model_id === 'string' && answer.model_id && mounted.current)
        onSelected(answer.model_id);
    } catch (reason) {
      if (mounted.current) setError(shownError(reason, t('dazaze.models_error')));
    } finally {
      if (mounted.current) setPending(null);
    }
  };

  // A pause is busy from the click until it is answered: a second click
  // sends nothing.
  const [pausing, setPausing] = useState<string | null>(null);
  const pausingRef = useRef<string | null>(null);
  const pause = async (model: LocalModel) => {
    if (pausingRef.current === model.id) return;
    pausingRef.current = model.id;
    setPausing(model.id);
    try {
      await modelAction(model.id, 'pause');
      await refresh();
    } catch (reason) {
      if (mounted.current) setError(shownError(reason, t('dazaze.models_error')));
    } finally {
      if (pausingRef.current === model.id) pausingRef.current = null;
      if (mounted.current) setPausing((id) => (id === model.id ? null : id));
    }
  };

  return (
    <section className="ocean-model-library">
      <h2>{t('dazaze.models_title')}</h2>
      <p className="ocean-model-hint">{t('dazaze.models_hint')}</p>
      <div className="ocean-model-tabs" role="tablist" aria-label={t('dazaze.models_title')}>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'local'}
          onClick={() => setTab('local')}
        >
          <Icon name="monitor" size={17} />
          <span>{t('dazaze.local')}</span>
        </button>
        <button
          type="button"
          role="tab"
          aria-selected={tab === 'online'}
          onClick={() => setTab('online')}
        >
          <Icon name="cloud" size={17} />
          <span>{t('dazaze.online')}</span>
        </button>
      </div>
      {tab === 'local' ? (
        <div role="tabpanel" className="ocean-model-local">
          <p className="ocean-local-note">
            <Icon name="shield" size={16} />
            <span>{t('dazaze.local_hint')}</span>
          </p>
          <HubSearch onAdded={() => void refresh()} />
          {!loaded && <p role="status">{t('dazaze.loading_models')}</p>}
          <div className="ocean-model-grid">
            {models.map((model) => (
              <ModelCard
                key={model.id}
                model={model}
                pending={pending}
                pausing={pausing === model.id}
                onChoose={() => void choose(model)}
                onPause={() => void pause(model)}
              />
            ))}
          </div>
        </div>
      ) : (
        <div role="tabpanel" className="ocean-model-online">
          <OnlineModels onSelected={onSelected} />
        </div>
      )}
      {error && (
        <div role="alert" className="ocean-model-error">
          <span>{error}</span>
          <button type="button" className="btn btn-quiet" onClick={() => void refresh()}>
            {t('dazaze.retry')}
          </button>
        </div>
      )}
    </section>
  );
}

function ModelCard({
  model,
  pending,
  pausing,
  onChoose,
  onPause,
}: {
  model: LocalModel;
  pending: string | null;
  pausing: boolean;
  onChoose: () => void;
  onPause: () => void;
}) {
  const { t } = useTranslation();
  const { status } = model;
  const downloading = t('dazaze.downloading', { percent: model.progress });
  let label: string;
  if (status === 'pausing') label = t('dazaze.pausing');
  else if (pending === model.id || status === 'loading') label = t('dazaze.preparing');
  else if (status === 'downloading') label = downloading;
  else if (status === 'active') label = t('dazaze.in_use');
  else if (status === 'ready') label = t('dazaze.use_model');
  else if (status === 'paused') label = t('dazaze.resume_download');
  else label = t('dazaze.download');
  const disabled =
    pending !== null || ['downloading', 'loading', 'pausing', 'active'].includes(status);
  return (
    <article className={`ocean-model-card${status === 'active' ? ' active' : ''}`}>
      <div className="ocean-model-card-title">
        <ModelMark model={model.id} provider={model.provider} />
        <div>
          <h3 dir="auto">{model.name}</h3>
          <p dir="auto">{t(`dazaze.model_${model.id}`, { defaultValue: model.description })}</p>
        </div>
      </div>
      <ul className="ocean-model-facts">
        <li dir="auto">{model.provider}</li>
        <li>{model.parameters}</li>
        <li>{t('dazaze.memory', { gb: model.memory_gb })}</li>
        <li>{gigabytes(model.bytes)}</li>
      </ul>
      <div className="ocean-model-actions">
        <button type="button" className="btn btn-primary" disabled={disabled} onClick={onChoose}>
          {label}
        </button>
        {status === 'downloading' && (
          <button
            type="button"
            className="btn btn-quiet"
            disabled={pausing}
            aria-busy={pausing}
            onClick={onPause}
          >
            {t('dazaze.pause_download')}
          </button>
        )}
      </div>
      {status === 'downloading' && (
        <progress max={100} value={model.progress} aria-label={downloading} />
      )}
      {model.error && (
        <p role="alert" className="text-danger">
          {model.error}
        </p>
      )}
    </article>
  );
}

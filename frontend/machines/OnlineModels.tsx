import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  ApiError,
  cloudSignIn,
  fetchAccountModels,
  fetchCloudStatus,
  notifyCloudChanged,
  selectAccountModel,
  waitForCloudSignIn,
  type AccountModel,
} from '../shell/api';
import { isMacOS } from '../shell/bridge';
import { Icon } from '../shell/icons';
import { ModelMark } from './ModelMark';
import { onlineModelCatalog, type OnlineModel } from './onlineModelCatalog';
import type { ModelId } from './modelLibraryModel';
import './onlineModels.css';
import './errorLines.css';

type SignInProvider = 'apple' | 'google' | null;

// The error line's text for the code of a failed account request. Sign-in
// is missing is no error: the panel shows its sign-in buttons instead.
const failureTexts: Readonly<Record<string, string>> = Object.freeze({
  online_not_enabled: 'online.not_enabled',
  connection_unavailable: 'online.connection_failed',
  service_busy: 'dazaze.online_error.service_busy',
  model_unavailable: 'online.unavailable',
  region_restricted: 'online.reason_region_restricted',
  region_unknown: 'online.reason_region_unknown',
});

function failureCode(reason: unknown): string {
  return reason instanceof ApiError && reason.code ? reason.code : 'unavailable';
}

// The cloud models of the Tavrel account: a card per catalogue model, and a
// panel for the chosen one that signs in when needed and selects it.
export function OnlineModels({ onSelected }: { onSelected: (model: ModelId) => void }) {
  const { t } = useTranslation();
  const [selected, setSelected] = useState<OnlineModel | null>(null);
  const [signedIn, setSignedIn] = useState(false);
  const [activating, setActivating] = useState(false);
  const [signingIn, setSigningIn] = useState(false);
  // The translation key of the error line, so that it follows the language.
  const [error, setError] = useState<string | null>(null);
  const [accountModels, setAccountModels] = useState<AccountModel[]>([]);
  const [accountAvailable, setAccountAvailable] = useState<boolean | null>(null);
  // Every operation takes the next number; an answer counts only while its
  // number is still the newest and the page is mounted, so a later click, a
  // close or leaving the tab voids whatever is still under way.
  const generation = useRef(0);
  const mounted = useRef(false);
  const cancelWait = useRef<(() => void) | null>(null);
  const panel = useRef<HTMLDivElement>(null);

  const begin = () => ++generation.current;
  const isCurrent = (number: number) => mounted.current && number === generation.current;
  const stopWaiting = () => {
    cancelWait.current?.();
    cancelWait.current = null;
  };

  const applyFailure = useCallback((reason: unknown) => {
    const code = failureCode(reason);
    if (code === 'signin') {
      setSignedIn(false);
      setAccountModels([]);
      setAccountAvailable(null);
      return;
    }
    setError(failureTexts[code] ?? 'online.unavailable');
  }, []);

  const loadAccountModels = useCallback(
    async (number: number) => {
      try {
        const list = await fetchAccountModels();
        if (!isCurrent(number)) return;
        setAccountModels(list.models);
        setAccountAvailable(list.available);
        if (!list.available) setError('online.not_enabled');
      } catch (reason) {
        if (isCurrent(number)) applyFailure(reason);
      }
    },
    // isCurrent reads refs only.
    [applyFailure],
  );

  useEffect(() => {
    mounted.current = true;
    const number = begin();
    fetchCloudStatus().then(
      (status) => {
        if (!isCurrent(number) || status.signed_in !== true) return;
        setSignedIn(true);
        void loadAccountModels(number);
      },
      () => undefined,
    );
    return () => {
      mounted.current = false;
      begin();
      stopWaiting();
    };
    // The status is read once per mount.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- as said above
  }, []);

  useEffect(() => {
    if (selected) panel.current?.focus();
  }, [selected]);

  const choose = async (model: OnlineModel) => {
    const number = begin();
    stopWaiting();
    setSigningIn(false);
    setActivating(true);
    setError(null);
    setAccountModels([]);
    setAccountAvailable(null);
    try {
      const status = await fetchCloudStatus();
      if (!isCurrent(number)) return;
      const signed = status.signed_in === true;
      setSignedIn(signed);
      setSelected(model);
      if (signed) await loadAccountModels(number);
    } catch {
      if (isCurrent(number)) setError('dazaze.account_retry');
    } finally {
      if (isCurrent(number)) setActivating(false);
    }
  };

  const signIn = async (provider: SignInProvider) => {
    const number = begin();
    setSigningIn(true);
    setError(null);
    try {
      await cloudSignIn(provider);
    } catch {
      if (isCurrent(number)) {
        setSigningIn(false);
        setError('online.signin_retry');
      }
      return;
    }
    if (!isCurrent(number)) return;
    stopWaiting();
    cancelWait.current = waitForCloudSignIn((status) => {
      if (!isCurrent(number)) return;
      cancelWait.current = null;
      setSigningIn(false);
      if (!status) {
        setError('online.signin_retry');
        return;
      }
      setSignedIn(true);
      notifyCloudChanged();
      void loadAccountModels(number);
    });
  };

  const close = () => {
    begin();
    stopWaiting();
    setSelected(null);
    setSigningIn(false);
    setError(null);
    // An activation that the close voids can no longer clear its own flag.
    setActivating(false);
  };

  const activate = async () => {
    if (!selected) return;
    const number = begin();
    setActivating(true);
    setError(null);
    try {
      const answer = await selectAccountModel(selected.id);
      if (!isCurrent(number)) return;
      onSelected(answer.model_id);
      if (mounted.current) close();
    } catch (reason) {
      if (isCurrent(number)) applyFailure(reason);
    } finally {
      if (isCurrent(number)) setActivating(false);
    }
  };

  // Only while signed in can a model be unavailable: its entry says so, or
  // the account offers online models, lists some, and not this one.
  const entryOf = (id: string) => accountModels.find((model) => model.id === id);
  const isUnavailable = (id: string) => {
    if (!signedIn) return false;
    const entry = entryOf(id);
    if (entry) return !entry.available;
    return accountAvailable === true && accountModels.length > 0;
  };
  const reasonText = (id: string) => t(`online.reason_${entryOf(id)?.reason ?? 'service_access'}`);

  const blocked = selected !== null && isUnavailable(selected.id);
  const panelTitle = selected
    ? signedIn
      ? selected.name
      : t('online.signin_title', { model: selected.name })
    : '';

  return (
    <div className="dazaze-online-models">
      <p className="dazaze-online-intro">{t('online.intro')}</p>
      {selected && (
        <div
          ref={panel}
          className="dazaze-model-signin"
          role="region"
          aria-label={panelTitle}
          tabIndex={-1}
        >
          <button
            type="button"
            className="dazaze-model-signin-close"
            aria-label={t('common.close')}
            onClick={close}
          >
            <Icon name="x" size={18} />
          </button>
          <h3>{panelTitle}</h3>
          {signedIn ? (
            <>
              {blocked && <p role="status">{reasonText(selected.id)}</p>}
              <button
                type="button"
                className="btn btn-primary dazaze-model-activate"
                disabled={activating || accountAvailable === false || blocked}
                onClick={() => void activate()}
              >
                {activating ? t('dazaze.preparing') : t('dazaze.use_model')}
              </button>
            </>
          ) : (
            <>
              <p className="dazaze-model-signin-hint">{t('online.signin_hint')}</p>
              <div className="dazaze-model-signin-actions">
                {isMacOS() && (
                  <button
                    type="button"
                    className="btn"
                    disabled={signingIn}
                    onClick={() => void signIn('apple')}
                  >
                    {t('dazaze.account_apple')}
                  </button>
                )}
                <button
                  type="button"
                  className="btn"
                  disabled={signingIn}
                  onClick={() => void signIn('google')}
                >
                  {t('dazaze.account_google')}
                </button>
                <button
                  type="button"
                  className="btn"
                  disabled={signingIn}
                  onClick={() => void signIn(null)}
                >
                  {t('dazaze.account_email')}
                </button>
              </div>
              {signingIn && <p role="status">{t('cloud.check_browser')}</p>}
            </>
          )}
        </div>
      )}
      {error && (
        <p role="alert" className="ocean-model-error">
          {t(error)}
        </p>
      )}
      <div className="dazaze-online-grid">
        {onlineModelCatalog.models.map((model) => {
          const unavailable = isUnavailable(model.id);
          return (
            <button
              key={model.id}
              type="button"
              className={`dazaze-online-card${unavailable ? ' is-unavailable' : ''}`}
              aria-label={t('online.choose', { model: model.name })}
              disabled={activating || unavailable}
              onClick={() => void choose(model)}
            >
              <span className="dazaze-online-provider">
                <ModelMark model={model.id} provider={model.provider} />
                <span>{model.provider}</span>
                <Icon name="arrowRight" size={17} />
              </span>
              <h3>{model.name}</h3>
              <span className="dazaze-online-model-kind">{t('online.text_tasks')}</span>
              {unavailable && (
                <span className="dazaze-online-availability">
                  <strong>{t('online.unavailable_label')}</strong> {reasonText(model.id)}
                </span>
              )}
            </button>
          );
        })}
      </div>
    </div>
  );
}

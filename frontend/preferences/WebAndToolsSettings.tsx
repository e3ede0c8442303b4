// The customization page: which search service the agent's web_search tool
// uses on a machine, the key of each service, and whether pages are also
// fetched through the service in use.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  shownError,
  answerFailure,
  deleteWebSearchKey,
  fetchWebSearch,
  saveWebSearchKey,
  setFetchViaProvider,
  setWebSearchProvider,
  type ApiAnswer,
  type Machine,
} from '../shell/api';
import { openExternal } from '../shell/bridge';
import { PageHeading } from '../shell/icons';
import './sandboxSettings.css';

export interface WebSearchProvider {
  name: string;
  display_name?: string;
  key_mode?: string;
  has_key?: boolean;
  key_source?: string;
  key_env?: string;
  key_url?: string;
  supports_fetch?: boolean;
}

export interface WebSearchSettings {
  provider: string;
  fetch_via_provider: boolean;
  providers: WebSearchProvider[];
}

// The status lines of services that work without a key.
export const keylessStatusKeys: Readonly<Record<string, string>> = Object.freeze({
  duckduckgo: 'customization.websearch.status_duckduckgo',
  you: 'customization.websearch.status_you',
});

function readSettings(answer: ApiAnswer): WebSearchSettings {
  return {
    provider: typeof answer.provider === 'string' ? answer.provider : '',
    fetch_via_provider: answer.fetch_via_provider === true,
    providers: Array.isArray(answer.providers)
      ? (answer.providers as unknown[]).filter(
          (p): p is WebSearchProvider =>
            typeof p === 'object' &&
            p !== null &&
            typeof (p as WebSearchProvider).name === 'string',
        )
      : [],
  };
}

export function WebAndToolsSettings({ machine }: { machine: Machine | null }) {
  const { t, i18n } = useTranslation();
  const machineId = machine?.id ?? null;
  const [settings, setSettings] = useState<WebSearchSettings | null>(null);
  const [loadError, setLoadError] = useState('');
  const [editor, setEditor] = useState<string | null>(null);
  const [keyInput, setKeyInput] = useState('');
  const [busy, setBusy] = useState(false);
  // Holds at once, so a second click before the redraw sends nothing.
  const busyNow = useRef(false);
  const [rowError, setRowError] = useState<{ name: string; text: string } | null>(null);
  const generation = useRef(0);
  const keyField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const mine = ++generation.current;
    setLoadError('');
    fetchWebSearch(machineId).then(
      (answer) => {
        if (generation.current === mine) setSettings(readSettings(answer));
      },
      () => {
        if (generation.current === mine) setLoadError(t('customization.websearch.load_failed'));
      },
    );
    return () => {
      // An answer for a machine or language the page has moved on from is
      // dropped.
      generation.current += 1;
    };
    // t follows the language already listed here.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [machineId, i18n.language]);

  useEffect(() => {
    if (editor) keyField.current?.focus();
  }, [editor]);

  // Takes a change's answer for a service; true when it succeeded.
  const apply = (name: string, answer: ApiAnswer): boolean => {
    if (answer.ok === true && Array.isArray(answer.providers)) {
      setSettings(readSettings(answer));
      setRowError(null);
      return true;
    }
    setRowError({
      name,
      text: answerFailure(answer, '') || t('customization.websearch.failed'),
    });
    return false;
  };
  // A change that got no answer (a dropped connection, a body that is not
  // JSON) is said so on its row as well.
  const failed = (name: string, reason: unknown) =>
    setRowError({ name, text: shownError(reason, t('customization.websearch.failed')) });

  const choose = async (name: string) => {
    if (!settings || settings.provider === name) return;
    const mine = generation.current;
    try {
      const answer = await setWebSearchProvider(name, machineId);
      if (generation.current === mine) apply(name, answer);
    } catch (reason) {
      // Without an answer the page stays as it was, and says so.
      if (generation.current === mine) failed(name, reason);
    }
  };

  const saveKey = async (name: string) => {
    const key = keyInput.trim();
    if (!key || busyNow.current) return;
    busyNow.current = true;
    setBusy(true);
    const mine = generation.current;
    try {
      const answer = await saveWebSearchKey(name, key, machineId);
      if (generation.current === mine && apply(name, answer)) {
        setEditor(null);
        setKeyInput('');
      }
    } catch (reason) {
      // Without an answer the page stays as it was, and says so.
      if (generation.current === mine) failed(name, reason);
    } finally {
      busyNow.current = false;
      setBusy(false);
    }
  };

  const removeKey = async (name: string) => {
    if (busyNow.current) return;
    busyNow.current = true;
    setBusy(true);
    const mine = generation.current;
    try {
      const answer = await deleteWebSearchKey(name, machineId);
      if (generation.current === mine && apply(name, answer)) {
        setEditor(null);
        setKeyInput('');
      }
    } catch (reason) {
      // Without an answer the page stays as it was, and says so.
      if (generation.current === mine) failed(name, reason);
    } finally {
      busyNow.current = false;
      setBusy(false);
    }
  };

  const changeFetch = async (name: string, enabled: boolean) => {
    if (!settings) return;
    const before = settings.fetch_via_provider;
    setSettings({ ...settings, fetch_via_provider: enabled });
    const mine = generation.current;
    let answer: ApiAnswer | null = null;
    try {
      answer = await setFetchViaProvider(enabled, machineId);
    } catch (reason) {
      answer = null;
      if (generation.current === mine) failed(name, reason);
    }
    if (generation.current !== mine) return;
    if (!answer || !apply(name, answer))
      setSettings((now) => (now ? { ...now, fetch_via_provider: before } : now));
  };

  const openEditor = (name: string) => {
    setEditor(name);
    setKeyInput('');
    setRowError(null);
  };

  return (
    <div className="sbx-page" data-testid="web-and-tools-settings">
      <PageHeading
        title={t('customization.title')}
        subtitle={
          machine
            ? t('customization.lead_machine', { name: machine.name ?? machine.id })
            : t('customization.lead')
        }
      />
      <section className="sbx-card">
        <h3 className="sbx-subhead" id="wts-title">
          {t('customization.websearch.title')}
        </h3>
        <p className="sbx-desc">{t('customization.websearch.desc')}</p>
        {loadError ? (
          <p className="sbx-danger">{loadError}</p>
        ) : settings ? (
          <div role="radiogroup" aria-label={t('customization.websearch.title')}>
            {settings.providers.map((provider) => {
              const inUse = provider.name === settings.provider;
              const choosable =
                inUse || provider.key_mode !== 'required' || provider.has_key === true;
              const display = provider.display_name || provider.name;
              let status = '';
              if (provider.key_source === 'store') status = t('customization.websearch.key_saved');
              else if (provider.key_source === 'env')
                status = t('customization.websearch.key_env', { var: provider.key_env ?? '' });
              else if (Object.hasOwn(keylessStatusKeys, provider.name))
                status = t(keylessStatusKeys[provider.name]);
              const editing = editor === provider.name;
              return (
                <div
                  key={provider.name}
                  className={`wts-row${choosable ? '' : ' faded'}`}
                  data-provider={provider.name}
                >
                  <div className="wts-row-main">
                    <label>
                      <input
                        type="radio"
                        name="wts-provider"
                        checked={inUse}
                        disabled={!choosable}
                        onChange={() => void choose(provider.name)}
                      />
                      <span>
                        <span className="sbx-title">{display}</span>
                        {status && <span className="sbx-desc block">{status}</span>}
                      </span>
                    </label>
                    {inUse && (
                      <span className="wts-pill">{t('customization.websearch.in_use')}</span>
                    )}
                    {provider.key_mode !== 'none' && (
                      <button
                        type="button"
                        className="sbx-button small"
                        onClick={() => (editing ? setEditor(null) : openEditor(provider.name))}
                      >
                        {editing
                          ? t('customization.websearch.cancel')
                          : provider.has_key
                            ? t('customization.websearch.update_key')
                            : t('customization.websearch.add_key')}
                      </button>
                    )}
                  </div>
                  {editing && provider.key_mode !== 'none' && (
                    <div className="wts-editor">
                      <input
                        ref={keyField}
                        type="password"
                        className="sbx-input"
                        value={keyInput}
                        spellCheck={false}
                        autoComplete="off"
                        placeholder={t('customization.websearch.key_placeholder', {
                          name: display,
                        })}
                        aria-label={t('customization.websearch.key_placeholder', { name: display })}
                        onChange={(event) => setKeyInput(event.target.value)}
                        onKeyDown={(event) => {
                          if (event.key === 'Enter') {
                            event.preventDefault();
                            void saveKey(provider.name);
                          }
                        }}
                      />
                      <button
                        type="button"
                        className="sbx-button primary small"
                        disabled={busy || keyInput.trim() === ''}
                        onClick={() => void saveKey(provider.name)}
                      >
                        {busy
                          ? t('customization.websearch.testing')
                          : t('customization.websearch.test_and_save')}
                      </button>
                      <span className="sbx-note">{t('customization.websearch.checked_hint')}</span>
                      {provider.key_url && (
                        <button
                          type="button"
                          className="sbx-link"
                          onClick={() => void openExternal(provider.key_url!)}
                        >
                          {t('customization.websearch.get_key')}
                        </button>
                      )}
                      {provider.key_source === 'store' && (
                        <button
                          type="button"
                          className="sbx-button small"
                          disabled={busy}
                          onClick={() => void removeKey(provider.name)}
                        >
                          {t('customization.websearch.remove_key')}
                        </button>
                      )}
                    </div>
                  )}
                  {inUse && provider.supports_fetch && (
                    <label className="wts-fetch">
                      <input
                        type="checkbox"
                        checked={settings.fetch_via_provider}
                        onChange={(event) => void changeFetch(provider.name, event.target.checked)}
                      />
                      <span>
                        <span className="sbx-title">
                          {t('customization.fetch.row', { name: display })}
                        </span>
                        <span className="sbx-desc block">
                          {t('customization.fetch.caution', { name: display })}
                        </span>
                      </span>
                    </label>
                  )}
                  {rowError?.name === provider.name && (
                    <p className="sbx-danger">{rowError.text}</p>
                  )}
                </div>
              );
            })}
          </div>
        ) : null}
      </section>
      <p className="sbx-note">{t('customization.websearch.footnote')}</p>
    </div>
  );
}

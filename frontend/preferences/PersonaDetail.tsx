// The page of one fernwick: what it is, the connectors it recommends and
// gets by default, its tools, models and mode, and the actions on it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  deletePersona,
  exportPersona,
  fetchConnectors,
  fetchPersona,
  fetchPersonaMedia,
  setPersonaConnection,
  setPersonaEnabled,
  updatePersona,
  type Machine,
} from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { ConnectorBadge, Icon } from '../shell/icons';
import { ChipMarkdown } from '../shell/markdown';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import { agentDisplayName } from '../shell/agents';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import {
  connectorDisplay,
  connectorsByName,
  connectorTitle,
  type ConnectorMap,
  type ConnectorRecord,
} from '../conversation';
import { connectorRows, type DefaultConnection, type Persona } from './personaModel';
import './personas.css';

export interface PersonaDetailProps {
  personaId: string;
  onBack?: () => void;
  onOpenIntegrations?: () => void;
  machine: Machine | null;
}

export function PersonaDetail({
  personaId,
  onBack,
  onOpenIntegrations,
  machine,
}: PersonaDetailProps) {
  const { t } = useTranslation();
  const machineId = machine?.id ?? null;
  const [persona, setPersona] = useState<Persona | null>(null);
  const [connectors, setConnectors] = useState<ConnectorMap>(new Map());
  const [error, setError] = useState('');
  const [media, setMedia] = useState<string[]>([]);
  const [index, setIndex] = useState(0);
  const [toolsOpen, setToolsOpen] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [message, setMessage] = useState('');
  const enableWrite = useWrite();
  const connectionWrite = useWrite();
  const changeWrite = useWrite();
  // Bumped on every load and on leaving, so late answers find themselves stale.
  const generation = useRef(0);

  const refetch = useCallback(async () => {
    const mine = generation.current;
    try {
      const fresh = await fetchPersona(personaId, machineId);
      if (mine === generation.current && typeof fresh.id === 'string')
        setPersona(fresh as unknown as Persona);
    } catch {
      // The page keeps what it shows.
    }
  }, [personaId, machineId]);

  useEffect(() => {
    generation.current += 1;
    const mine = generation.current;
    const addresses: string[] = [];
    const live = () => mine === generation.current;
    setPersona(null);
    setError('');
    setMedia([]);
    setIndex(0);
    setConfirmDelete(false);
    setMessage('');
    fetchPersona(personaId, machineId).then(
      (answer) => {
        if (!live()) return;
        // The wrapper passes on any JSON answer; a refusal ("No such
        // persona.") carries no id and is no fernwick to show.
        if (typeof answer.id !== 'string') {
          setError(t('persona.load_error'));
          return;
        }
        const p = answer as unknown as Persona;
        setPersona(p);
        const files = Array.isArray(p.media) ? p.media.filter((f) => typeof f === 'string') : [];
        void Promise.all(
          files.map((file) =>
            fetchPersonaMedia(personaId, file, machineId).then(
              (address) => address,
              () => null,
            ),
          ),
        ).then((loaded) => {
          const shown = loaded.filter((a): a is string => a !== null);
          if (!live()) {
            for (const address of shown) URL.revokeObjectURL(address);
            return;
          }
          addresses.push(...shown);
          setMedia(shown);
        });
      },
      () => live() && setError(t('persona.load_error')),
    );
    fetchConnectors(machineId).then(
      (list) => live() && setConnectors(connectorsByName(list as ConnectorRecord[])),
      () => {
        // Titles fall back to the capitalised key.
      },
    );
    return () => {
      generation.current += 1;
      for (const address of addresses) URL.revokeObjectURL(address);
    };
    // The translation function only shapes the error text; a language change
    // is no reason to load the page again.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- as said above
  }, [personaId, machineId]);

  const topBar = (
    <div className="persona-topbar">
      {onBack && (
        <>
          <button type="button" className="btn btn-small btn-quiet" onClick={onBack}>
            <Icon name="arrowLeft" size={14} /> {t('persona.back')}
          </button>
          <span className="persona-topbar-dot">·</span>
        </>
      )}
      <b>{t('persona.persona')}</b>
    </div>
  );

  if (!persona) {
    return (
      <div className="persona-detail" data-testid="persona-detail">
        {topBar}
        <div className="persona-center">
          {error ? (
            <p role="alert">{error}</p>
          ) : (
            <p role="status">
              <span className="scoped-spinner" aria-hidden="true" />
              {machine
                ? t('settingsx.persona.loading_from', { name: String(machine.name ?? machine.id) })
                : t('persona.loading')}
            </p>
          )}
        </div>
      </div>
    );
  }

  const enabled = persona.enabled === true;
  const name = persona.name || personaId;
  const rows = connectorRows(persona);
  const tools = Array.isArray(persona.tools) ? persona.tools : [];
  const models = Array.isArray(persona.recommended_models) ? persona.recommended_models : [];

  // A refused or dropped change is said where it was made (the switch in
  // the header, the connectors, the actions), and the fernwick is read back
  // so the page shows the server's state.
  const toggleEnabled = async (next: boolean) => {
    const mine = generation.current;
    setPersona((p) => (p ? { ...p, enabled: next } : p));
    const answer = await enableWrite.run(
      () => setPersonaEnabled(personaId, next, machineId),
      t('outcome.write_failed'),
    );
    if (answer?.ok === true) return;
    if (mine === generation.current) void refetch();
  };

  const toggleConnection = async (entry: DefaultConnection, next: boolean) => {
    const mine = generation.current;
    const answer = await connectionWrite.run(
      () => setPersonaConnection(personaId, entry.connector, next, machineId),
      t('outcome.write_failed'),
    );
    if (mine !== generation.current) return;
    if (answer && Array.isArray(answer.default_connections)) {
      const list = answer.default_connections as DefaultConnection[];
      setPersona((p) => (p ? { ...p, default_connections: list } : p));
      return;
    }
    void refetch();
  };

  const update = async (fields: Record<string, unknown>) => {
    await changeWrite.run(
      () => updatePersona(personaId, fields, machineId),
      t('outcome.write_failed'),
    );
    await refetch();
  };

  const doExport = async () => {
    const dir = await pickFolder();
    if (!dir) return;
    try {
      const answer = await exportPersona(personaId, dir);
      setMessage(
        answer.ok === true
          ? t('persona.exported_to', { path: String(answer.path ?? '') })
          : typeof answer.error === 'string' && answer.error
            ? answer.error
            : t('persona.export_failed'),
      );
    } catch {
      setMessage(t('persona.export_failed'));
    }
  };

  const doDelete = async () => {
    setConfirmDelete(false);
    try {
      const answer = await deletePersona(personaId, machineId);
      if (answer.ok === true) {
        onBack?.();
        return;
      }
      setMessage(
        typeof answer.error === 'string' && answer.error
          ? answer.error
          : t('persona.delete_failed'),
      );
    } catch {
      setMessage(t('persona.delete_failed'));
    }
  };

  const shown = media.length > 0 ? media[Math.min(index, media.length - 1)] : null;
  const step = (delta: number) => setIndex((i) => (i + delta + media.length) % media.length);

  return (
    <div className="persona-detail" data-testid="persona-detail">
      {topBar}
      <div className="persona-scroll">
        <div className="persona-column">
          <header className="persona-header">
            <div className="persona-header-text">
              <h1 className="persona-title" dir="auto">
                {agentDisplayName(name, personaId)}
              </h1>
              {persona.tagline && (
                <p className="persona-tagline" dir="auto">
                  {persona.tagline}
                </p>
              )}
            </div>
            <div className="persona-header-switch">
              <span>{enabled ? t('persona.enabled') : t('persona.disabled')}</span>
              <ToggleSwitch
                checked={enabled}
                disabled={enableWrite.busy}
                title={t('persona.enable_title')}
                onChange={(next) => void toggleEnabled(next)}
              />
            </div>
            <WriteError write={enableWrite} testId="persona-enable-error" />
          </header>

          {(persona.description || media.length > 0) && (
            <section className="persona-section">
              <div className="persona-label">{t('persona.about')}</div>
              {persona.description && <ChipMarkdown text={persona.description} />}
              {shown && (
                <div className="persona-shots">
                  <div className="persona-shot-row">
                    {media.length > 1 && (
                      <button
                        type="button"
                        className="persona-shot-arrow"
                        aria-label={t('persona.prev_screenshot')}
                        onClick={() => step(-1)}
                      >
                        ‹
                      </button>
                    )}
                    <img
                      className="persona-shot"
                      src={shown}
                      alt={t('persona.screenshot_alt', { name, n: index + 1 })}
                    />
                    {media.length > 1 && (
                      <button
                        type="button"
                        className="persona-shot-arrow"
                        aria-label={t('persona.next_screenshot')}
                        onClick={() => step(1)}
                      >
                        ›
                      </button>
                    )}
                  </div>
                  {media.length > 1 && (
                    <div className="persona-shot-dots">
                      {media.map((address, i) => (
                        <button
                          key={address}
                          type="button"
                          className={`persona-shot-dot${i === index ? ' current' : ''}`}
                          aria-label={t('persona.screenshot_n', { n: i + 1 })}
                          aria-current={i === index ? 'true' : undefined}
                          onClick={() => setIndex(i)}
                        />
                      ))}
                    </div>
                  )}
                </div>
              )}
            </section>
          )}

          {rows.length > 0 && (
            <section className="persona-section" data-testid="persona-connectors">
              <div className="persona-conn-head">
                <span className="persona-label">{t('persona.connectors')}</span>
                <span className="persona-col">{t('persona.col_status')}</span>
                <span className="persona-col">{t('persona.col_enable')}</span>
              </div>
              {rows.map((row) => {
                const kind = row.kind === 'mcp' ? 'mcp' : 'connector';
                const title = connectorTitle(row.ref, connectors);
                const core = row.tier === 'core';
                return (
                  <div key={row.key} className="persona-conn-row" data-row={row.key}>
                    <ConnectorBadge
                      connector={connectorDisplay(row.ref, kind, connectors)}
                      size={32}
                    />
                    <div className="persona-conn-text">
                      <div className="persona-conn-title">
                        {title}
                        {kind === 'mcp' ? (
                          <span className="persona-tag">MCP</span>
                        ) : (
                          core && <span className="persona-tag">{t('persona.core_tag')}</span>
                        )}
                      </div>
                      {row.reason && <div className="persona-conn-reason">{row.reason}</div>}
                    </div>
                    <div className="persona-col">
                      {row.connected ? (
                        <span className="persona-ready">{t('persona.connected')}</span>
                      ) : (
                        <button
                          type="button"
                          className={`btn btn-small ${core ? 'btn-primary' : 'btn-outline'}`}
                          onClick={() => onOpenIntegrations?.()}
                        >
                          {kind === 'mcp' ? t('persona.add') : t('persona.connect')}
                        </button>
                      )}
                    </div>
                    <div className="persona-col">
                      {row.defaultEntry ? (
                        <ToggleSwitch
                          checked={row.defaultEntry.enabled === true}
                          disabled={!row.connected || connectionWrite.busy}
                          title={
                            row.connected
                              ? t('persona.on_by_default')
                              : t('persona.connect_this_first')
                          }
                          onChange={(next) => void toggleConnection(row.defaultEntry!, next)}
                        />
                      ) : (
                        '—'
                      )}
                    </div>
                  </div>
                );
              })}
              <p className="persona-footnote">{t('persona.defaults_footnote')}</p>
              <WriteError write={connectionWrite} />
            </section>
          )}

          {tools.length > 0 && (
            <section className="persona-section">
              <div className="persona-label">{t('persona.advanced')}</div>
              <button
                type="button"
                className="personas-disclosure"
                aria-expanded={toolsOpen}
                onClick={() => setToolsOpen((open) => !open)}
              >
                <Icon name={toolsOpen ? 'chevronDown' : 'chevronRight'} size={14} />
                <span>{t('persona.tool_calls')}</span>
                <span className="personas-disclosure-side">{tools.length}</span>
              </button>
              {toolsOpen && <p className="persona-mono">{tools.join(' · ')}</p>}
            </section>
          )}

          <p className="persona-facts">
            {models.length > 0 && (
              <span>
                {t('persona.models_label')} ·{' '}
                <span className="persona-mono">{models.join(', ')}</span>
              </span>
            )}
            {persona.default_permission_mode && (
              <span>
                {t('persona.default_mode_label')} · {persona.default_permission_mode}
              </span>
            )}
            <span>
              {t('persona.workspace_label')} ·{' '}
              {persona.requires_folder === true
                ? t('persona.workspace_picked')
                : t('persona.workspace_scratch')}
            </span>
          </p>

          <div className="persona-actions">
            <label className="persona-check">
              <input
                type="checkbox"
                checked={persona.surfaced === true}
                disabled={!enabled || changeWrite.busy}
                onChange={(e) => {
                  // Shown at once; the fernwick read back afterwards has the last word.
                  const surfaced = e.target.checked;
                  setPersona((p) => (p ? { ...p, surfaced } : p));
                  void update({ surfaced });
                }}
              />
              {t('persona.show_in_picker')}
            </label>
            {persona.default === true ? (
              <button type="button" className="btn btn-small" disabled>
                {t('persona.default_for_new')}
              </button>
            ) : (
              <button
                type="button"
                className="btn btn-small"
                disabled={!enabled || changeWrite.busy}
                onClick={() => void update({ default: true })}
              >
                {t('persona.make_default')}
              </button>
            )}
            {persona.builtin !== true && !machine && (
              <button type="button" className="btn btn-small" onClick={() => void doExport()}>
                {t('persona.export')}
              </button>
            )}
            {persona.builtin !== true &&
              (confirmDelete ? (
                <>
                  <button
                    type="button"
                    className="btn btn-small persona-danger"
                    onClick={() => void doDelete()}
                  >
                    {t('persona.delete')}
                  </button>
                  <button
                    type="button"
                    className="btn btn-small btn-quiet"
                    onClick={() => setConfirmDelete(false)}
                  >
                    {t('persona.keep')}
                  </button>
                </>
              ) : (
                <button
                  type="button"
                  className="btn btn-small"
                  onClick={() => setConfirmDelete(true)}
                >
                  {t('persona.delete_ellipsis')}
                </button>
              ))}
            {message && (
              <span className="persona-message" role="status">
                {message}
              </span>
            )}
          </div>
          <WriteError write={changeWrite} />
        </div>
      </div>
    </div>
  );
}

// The choice of which of a server's tools sessions may use, with the trust
// rules.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  convertMcpTrust,
  fetchMcpTools,
  fetchMcpTrust,
  revokeMcpToolTrust,
  updateMcpServer,
  answerFailure,
  shownError,
} from '../shell/api';
import { InvalidIdError } from '../shell/api/ids';
import { Icon } from '../shell/icons';
import { SavedFlash, ToolCountLine, useSavedFlash } from './ToolToggles';
import { type McpServer } from './model';
import { sameNames, toolLists } from './mcpModel';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { useMountedRef } from '../shell/useMountedRef';

interface McpTool {
  name: string;
  description: string;
}

function readTools(value: unknown): McpTool[] {
  if (!Array.isArray(value)) return [];
  return value
    .filter(
      (tool): tool is { name: string; description?: unknown } =>
        typeof tool === 'object' && tool !== null && typeof tool.name === 'string',
    )
    .map((tool) => ({
      name: tool.name,
      description: typeof tool.description === 'string' ? tool.description : '',
    }));
}

interface TrustAnswer {
  tools: string[];
  legacyDontAsk: boolean;
}

export function McpToolTrust({ server, onChanged }: { server: McpServer; onChanged: () => void }) {
  const { t } = useTranslation();
  const [tools, setTools] = useState<McpTool[] | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [selection, setSelection] = useState<Set<string>>(new Set());
  const [trust, setTrust] = useState<TrustAnswer | null>(null);
  const [saved, flash] = useSavedFlash();
  const saveWrite = useWrite();
  const saving = saveWrite.busy;
  const live = useMountedRef();
  const name = server.name;
  const { include, exclude } = toolLists(server);

  const loadTrust = useCallback(() => {
    fetchMcpTrust(name)
      .then((answer) => {
        const record = answer as Record<string, unknown>;
        if (!live.current || record?.ok !== true) return;
        setTrust({
          tools: Array.isArray(record.tools)
            ? record.tools.filter((tool): tool is string => typeof tool === 'string')
            : [],
          legacyDontAsk: record.legacy_dont_ask === true,
        });
      })
      .catch(() => undefined);
  }, [live, name]);

  useEffect(() => {
    loadTrust();
  }, [loadTrust]);

  const includeKey = include ? JSON.stringify(include) : null;
  const loadTools = useCallback(() => {
    setLoading(true);
    setError('');
    fetchMcpTools(name)
      .then((answer) => {
        if (!live.current) return;
        const record = answer as Record<string, unknown>;
        if (record?.ok === true) {
          const list = readTools(record.tools);
          setTools(list);
          const kept: string[] | null = includeKey ? JSON.parse(includeKey) : null;
          setSelection(new Set(kept ?? list.map((tool) => tool.name)));
        } else {
          setError(
            typeof record?.error === 'string' && record.error
              ? record.error
              : t('mcp.err_failed_connect'),
          );
        }
      })
      .catch(() => {
        if (live.current) setError(t('mcp.err_failed_connect'));
      })
      .finally(() => {
        if (live.current) setLoading(false);
      });
  }, [name, live, includeKey, t]);

  useEffect(() => {
    if (server.status === 'connected' && tools === null && !loading && !error) loadTools();
  }, [server.status, tools, loading, error, loadTools]);

  const save = (picked: Set<string>, excludeList: string[], afterSave?: () => void) => {
    if (!tools) return;
    void saveWrite
      .run(
        () =>
          updateMcpServer(name, {
            include_tools: tools.filter((tool) => picked.has(tool.name)).map((tool) => tool.name),
            exclude_tools: excludeList,
          }),
        t('outcome.write_failed'),
        { after: onChanged },
      )
      .then((done) => {
        if (done) afterSave?.();
      });
  };

  const differs = tools !== null && (include === null || !sameNames(include, selection));
  const offersKeep = include === null && differs;

  const keep = () => {
    if (!tools) return;
    save(
      selection,
      tools.filter((tool) => !selection.has(tool.name)).map((tool) => tool.name),
    );
  };

  // Before the server keeps a choice, a tick only changes the selection
  // that "Keep" sends. Once it keeps one, each tick is saved at once and
  // shows only when the server took it: a refused save leaves the box as the
  // server has it, and the boxes wait while a save is on its way.
  const toggle = (tool: string) => {
    const next = new Set(selection);
    const ticking = !next.has(tool);
    if (ticking) next.add(tool);
    else next.delete(tool);
    if (include === null) {
      setSelection(next);
      return;
    }
    if (saving) return;
    const nextExclude = ticking
      ? exclude.filter((entry) => entry !== tool)
      : exclude.includes(tool)
        ? exclude
        : [...exclude, tool];
    save(next, nextExclude, () => {
      setSelection(next);
      flash();
    });
  };

  // A rule whose tool name cannot be placed in a request address ("..",
  // "a/b") cannot be revoked from here; the user is told so and where the
  // rule lives, instead of seeing nothing happen while the rule stays.
  const [revokeError, setRevokeError] = useState('');
  // Each tool's revoke is busy from the click to the answer.
  const revoking = useWrite();
  const revoke = (tool: string) =>
    void revoking.run(() => revokeNow(tool), t('mcp.err_failed_connect'), { key: tool });
  const revokeNow = (tool: string) => {
    setRevokeError('');
    return revokeMcpToolTrust(name, tool)
      .then((answer) => {
        const failure = answerFailure(answer);
        if (failure !== null) {
          setRevokeError(
            t('mcp.trust_revoke_failed', { tool, reason: failure || t('mcp.err_failed_connect') }),
          );
        }
        loadTrust();
      })
      .catch((failure: unknown) => {
        if (!live.current) return;
        setRevokeError(
          failure instanceof InvalidIdError
            ? t('mcp.trust_revoke_bad_name', { tool })
            : t('mcp.trust_revoke_failed', {
                tool,
                reason: shownError(failure, t('mcp.err_failed_connect')),
              }),
        );
      });
  };

  // A refused or dropped conversion is said under its button; the trust
  // list is read again either way, so it shows what the server holds.
  const convertWrite = useWrite();
  const converting = convertWrite.busy;
  const convert = () =>
    void convertWrite.run(() => convertMcpTrust(name), t('outcome.write_failed'), {
      after: () => {
        loadTrust();
        onChanged();
      },
    });

  const trusted = new Set(trust?.tools ?? []);
  const checked = tools ? tools.filter((tool) => selection.has(tool.name)).length : 0;
  const total = tools?.length ?? 0;

  const errorLine = (
    <>
      {error && <div className="conn-error">{error}</div>}
      {revokeError && (
        <div className="conn-error" role="alert">
          {revokeError}
        </div>
      )}
      <WriteError write={saveWrite} />
    </>
  );
  const toolList = tools && (
    <div className="conn-mcp-tools">
      {tools.length === 0 ? (
        <div className="conn-row conn-hint">{t('manage.mcp_no_tools')}</div>
      ) : (
        tools.map((tool) => {
          const selected = selection.has(tool.name);
          const isNew =
            include !== null && !include.includes(tool.name) && !exclude.includes(tool.name);
          return (
            <div key={tool.name} className="conn-row conn-tool-row" data-tool={tool.name}>
              <input
                type="checkbox"
                checked={selected}
                aria-label={tool.name}
                disabled={include !== null && saving}
                aria-busy={include !== null && saving}
                onChange={() => toggle(tool.name)}
              />
              <span className="conn-row-main conn-line">
                <span className="conn-mono">{tool.name}</span>
                {isNew && (
                  <span className="conn-tag conn-tag-accent">{t('mcp.tools_new_badge')}</span>
                )}
                {tool.description && (
                  <span className="conn-faint conn-ellipsis" title={tool.description}>
                    {` “${tool.description}”`}
                  </span>
                )}
              </span>
              {trusted.has(tool.name) && (
                <>
                  <span
                    className={`conn-tag conn-tag-neutral${selected ? '' : ' conn-dim'}`}
                    title={t(selected ? 'mcp.trust_tooltip' : 'mcp.trust_idle_tooltip')}
                  >
                    {t('mcp.trust_marker')}
                  </span>
                  <button
                    type="button"
                    className="conn-link"
                    disabled={revoking.isBusy(tool.name)}
                    aria-busy={revoking.isBusy(tool.name)}
                    onClick={() => revoke(tool.name)}
                  >
                    {t('mcp.trust_revoke')}
                  </button>
                </>
              )}
            </div>
          );
        })
      )}
    </div>
  );

  const legacy = trust?.legacyDontAsk === true && (
    <div className="conn-warning" role="note">
      <Icon name="warning" size={16} />
      <div>
        <div className="conn-row-title">{t('mcp.legacy_warn_title')}</div>
        <div className="conn-hint">{t('mcp.legacy_warn_body')}</div>
        <button
          type="button"
          className="conn-pill conn-pill-outline"
          disabled={converting}
          onClick={convert}
        >
          {converting ? '…' : t('mcp.legacy_convert')}
        </button>
        <WriteError write={convertWrite} />
      </div>
    </div>
  );

  if (include !== null && tools !== null) {
    return (
      <div className="conn-card">
        {legacy}
        <details className="conn-tools">
          <summary>
            <span>{t('connector.tools_label')}</span>{' '}
            <span className="conn-faint">
              {t('tools.enabled_count', { checked, total })}
              {trusted.size > 0 && (
                <>
                  {' · '}
                  {t('mcp.trust_count', { count: trusted.size })}
                </>
              )}
            </span>{' '}
            <SavedFlash on={saved} />
          </summary>
          <ToolCountLine
            checked={checked}
            total={total}
            showCount={false}
            extra={
              <>
                {' · '}
                {t('mcp.tools_growth_note')}
                {' · '}
                {t('tools.mcp_all_ask')}
              </>
            }
          />
          {errorLine}
          {toolList}
        </details>
      </div>
    );
  }

  return (
    <div className="conn-card">
      {legacy}
      <div className="conn-row conn-row-wrap">
        <span className="conn-row-main">
          <span className="conn-row-title">{t('available.tools')}</span>
          {tools && (
            <ToolCountLine
              checked={checked}
              total={total}
              extra={
                <>
                  {' · '}
                  {t('mcp.tools_growth_note')}
                </>
              }
            />
          )}
        </span>
        {tools === null && (
          <button
            type="button"
            className="conn-pill conn-pill-outline"
            disabled={loading}
            onClick={loadTools}
          >
            {loading ? '…' : t('mcp.show')}
          </button>
        )}
        {offersKeep && (
          <button
            type="button"
            className="conn-pill conn-pill-accent"
            disabled={saving}
            onClick={keep}
          >
            {saving ? '…' : t('mcp.tools_keep')}
          </button>
        )}
        <SavedFlash on={saved} />
      </div>
      {errorLine}
      {toolList}
    </div>
  );
}

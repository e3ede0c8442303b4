// The tool switches of a connected app: which of its tools reach a session.
// The pieces are shared by the service pages and the MCP server page.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { setConnectorToolsEnabled } from '../shell/api';
import { listOf, toolKindMeaning, type Connector, type ConnectorTool } from './model';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';

// Every flash starts a timer of its own and the first one to expire clears
// the flag, so quick changes never leave "Saved" on the screen for long.
export function useSavedFlash(): [boolean, () => void] {
  const [saved, setSaved] = useState(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  useEffect(() => {
    const running = timers.current;
    return () => {
      for (const timer of running) clearTimeout(timer);
      running.clear();
    };
  }, []);
  const flash = useCallback(() => {
    setSaved(true);
    const timer = setTimeout(() => {
      timers.current.delete(timer);
      setSaved(false);
    }, 1500);
    timers.current.add(timer);
  }, []);
  return [saved, flash];
}

export function SavedFlash({ on }: { on: boolean }) {
  const { t } = useTranslation();
  if (!on) return null;
  return (
    <span className="conn-saved" role="status">
      {t('tools.saved')}
    </span>
  );
}

export function ToolKindTag({ kind }: { kind: unknown }) {
  const { t } = useTranslation();
  return toolKindMeaning(kind) === 'asks' ? (
    <span className="conn-tag conn-tag-warn" title={t('tools.asks_first_tip')}>
      {t('tools.asks_first')}
    </span>
  ) : (
    <span className="conn-tag conn-tag-neutral" title={t('tools.read_tip')}>
      {t('tools.read')}
    </span>
  );
}

export function ToolCountLine({
  checked,
  total,
  extra,
  showCount = true,
}: {
  checked: number;
  total: number;
  extra?: React.ReactNode;
  showCount?: boolean;
}) {
  const { t } = useTranslation();
  return (
    <div className="conn-hint">
      {showCount && (
        <>
          {t('tools.enabled_count', { checked, total })}
          {' — '}
        </>
      )}
      {t('tools.never_reach')}
      {extra}
    </div>
  );
}

export function ToolRow({
  tool,
  kind,
  onToggle,
  disabled,
}: {
  tool: ConnectorTool;
  kind: unknown;
  onToggle: () => void;
  disabled?: boolean;
}) {
  const description = tool.description ?? '';
  return (
    <label
      className="conn-row conn-tool-row"
      title={description ? `${tool.name} — ${description}` : tool.name}
    >
      <input
        type="checkbox"
        checked={tool.enabled === true}
        disabled={disabled}
        onChange={onToggle}
      />
      <span className="conn-row-main">{tool.label || tool.name}</span>
      <ToolKindTag kind={kind} />
    </label>
  );
}

export function ToolToggles({ c, onChanged }: { c: Connector; onChanged: () => void }) {
  const { t } = useTranslation();
  const [saved, flash] = useSavedFlash();
  const write = useWrite();
  const tools = listOf<ConnectorTool>(c.tools).filter((tool) => typeof tool?.name === 'string');
  if (tools.length === 0) return null;
  const checked = tools.filter((tool) => tool.enabled === true).length;
  // Each click sends the opposite of what the record showed at that moment;
  // the refresh that follows brings the server's view back, and "Saved"
  // shows only for a switch the server took.
  const toggle = (tool: ConnectorTool) => {
    void write
      .run(
        () => setConnectorToolsEnabled(c.name, { [tool.name]: tool.enabled !== true }),
        t('outcome.write_failed'),
        { key: tool.name, after: onChanged },
      )
      .then((done) => {
        if (done) flash();
      });
  };
  return (
    <div className="conn-card">
      <details className="conn-tools">
        <summary>
          <span>{t('connector.tools_label')}</span>{' '}
          <span className="conn-faint">
            {t('tools.enabled_count', { checked, total: tools.length })}
          </span>{' '}
          <SavedFlash on={saved} />
        </summary>
        <div className="conn-hint">{t('tools.never_reach')}</div>
        <WriteError write={write} />
        {tools.map((tool) => (
          <ToolRow
            key={tool.name}
            tool={tool}
            kind={tool.kind}
            disabled={write.isBusy(tool.name)}
            onToggle={() => toggle(tool)}
          />
        ))}
      </details>
    </div>
  );
}

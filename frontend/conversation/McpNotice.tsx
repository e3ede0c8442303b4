import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { NoticeItem } from '../shell/api';

// An MCP server that did not start: one line, with its error on demand and a
// way to the connected apps settings.
export function McpNotice({
  item,
  onOpenConnectors,
}: {
  item: NoticeItem;
  onOpenConnectors?: () => void;
}) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  return (
    <div className="mcp-notice" data-testid="mcp-notice">
      <div className="mcp-notice-line">
        <span aria-hidden="true">⚠</span>
        <span className="mcp-notice-text">{item.text}</span>
        <button
          type="button"
          className="link-button"
          data-testid="mcp-notice-details"
          aria-expanded={open}
          onClick={() => setOpen((v) => !v)}
        >
          {`${t('transcript.mcp_details')} ${open ? '⌃' : '⌄'}`}
        </button>
        {onOpenConnectors && (
          <button
            type="button"
            className="link-button"
            data-testid="mcp-notice-connectors"
            onClick={onOpenConnectors}
          >
            {t('transcript.mcp_open_connectors')}
          </button>
        )}
      </div>
      {open && (
        <pre className="mcp-notice-detail" data-testid="mcp-notice-detail">
          {item.detail}
        </pre>
      )}
    </div>
  );
}

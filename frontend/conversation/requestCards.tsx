// The cards through which the user answers the agent's requests for a
// folder, a command-line tool or a connector.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  type ConnectorRequestItem,
  type DirectoryRequestItem,
  type QuestionOption,
} from '../shell/api';
import { pickFolder } from '../shell/bridge';
import { TaggedText } from '../shell/i18n';
import { Icon } from '../shell/icons';
import { connectorName } from './composerModes';

// The answer that stands for a question the user skipped.
export const skipAnswer = '__zel_skip__';

// Whether a typed text can go out as an answer: not blank, and not the skip
// marker, which only the skip buttons send (typed, it would read as a skip).
export function isTypedAnswer(typed: string): boolean {
  const trimmed = typed.trim();
  return trimmed !== '' && trimmed !== skipAnswer;
}

export interface NormalizedOption {
  label: string;
  description: string;
  recommended: boolean;
  preview: string;
}

export function normalizeOption(option: QuestionOption | unknown): NormalizedOption {
  if (typeof option === 'string')
    return { label: option, description: '', recommended: false, preview: '' };
  const record = (option && typeof option === 'object' ? option : {}) as Record<string, unknown>;
  const textOf = (value: unknown) => (typeof value === 'string' ? value : '');
  return {
    label: textOf(record.label),
    description: textOf(record.description),
    recommended: record.recommended === true,
    preview: textOf(record.preview),
  };
}

export function DirectoryRequestCard({
  item,
  onRespond,
}: {
  item: DirectoryRequestItem;
  onRespond: (granted: boolean, path: string, writable: boolean) => void;
}) {
  const { t } = useTranslation();
  const [path, setPath] = useState(item.path);
  const [writable, setWritable] = useState(item.writable);
  const trimmed = path.trim();
  const choose = async () => {
    try {
      const picked = await pickFolder();
      if (picked) setPath(picked);
    } catch {
      // A failed pick leaves the field as it was.
    }
  };
  return (
    <div className="dirreq-card" data-testid="dirreq-card">
      <div className="dirreq-head">
        <Icon name="folderPlus" size={14} />
        <span>
          {item.primary ? t('dirreq.requesting_workspace') : t('dirreq.requesting_access')}
        </span>
      </div>
      {item.reason && <div className="dirreq-reason">“{item.reason}”</div>}
      {item.primary && <div className="proposal-muted">{t('dirreq.primary_note')}</div>}
      <div className="dirreq-path" dir="ltr">
        <input
          className="dirreq-input"
          value={path}
          placeholder={t('dirreq.path_placeholder')}
          onChange={(event) => setPath(event.target.value)}
        />
        <button
          type="button"
          className="btn btn-quiet"
          title={t('dirreq.choose_location')}
          aria-label={t('dirreq.choose_location')}
          onClick={() => void choose()}
        >
          <Icon name="folder" size={14} />
        </button>
      </div>
      <div className="dirreq-actions">
        {!item.primary && (
          <label className="dirreq-write">
            <input
              type="checkbox"
              checked={writable}
              onChange={(event) => setWritable(event.target.checked)}
            />
            {t('dirreq.allow_writing')}
          </label>
        )}
        <span className="approval-gap" />
        <button type="button" className="btn btn-quiet" onClick={() => onRespond(false, '', false)}>
          {t('dirreq.decline')}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          disabled={!trimmed}
          onClick={() => onRespond(true, trimmed, item.primary ? true : writable)}
        >
          {item.primary ? t('dirreq.make_workspace') : t('dirreq.grant_access')}
        </button>
      </div>
    </div>
  );
}

// The tool card reads only these fields, so inbox items of kind tool can
// build it from their own data.
export interface ToolRequestView {
  tool: string;
  reason: string;
  installable: boolean;
  version: string;
  summary: string;
  source: string;
}

function ReasonLine({ reason }: { reason: string }) {
  if (!reason) return null;
  return (
    <div className="dirreq-reason">
      <TaggedText
        i18nKey="toolreq.reason_line"
        values={{ reason }}
        components={{ label: <span className="proposal-label" /> }}
      />
    </div>
  );
}

export function ToolRequestCard({
  item,
  onRespond,
}: {
  item: ToolRequestView;
  onRespond: (approved: boolean) => void;
}) {
  const { t } = useTranslation();
  return (
    <div className="dirreq-card toolreq-card" data-testid="toolreq-card">
      <div className="dirreq-head">
        <Icon name="wrench" size={14} />
        <span>
          <TaggedText
            i18nKey="toolreq.needs"
            values={{ tool: item.tool }}
            components={{ code: <code /> }}
          />
        </span>
      </div>
      <ReasonLine reason={item.reason} />
      {item.installable ? (
        <>
          <div className="toolreq-facts">
            <code>{item.version ? `${item.tool} ${item.version}` : item.tool}</code>
            {item.summary ? <span> {item.summary}</span> : null}
          </div>
          <div className="proposal-muted">
            {item.source
              ? t('toolreq.installs_with_source', { source: item.source })
              : t('toolreq.installs')}
          </div>
        </>
      ) : (
        <div className="proposal-muted">{t('toolreq.no_build')}</div>
      )}
      <div className="dirreq-actions">
        <span className="approval-gap" />
        <button
          type="button"
          className="btn btn-quiet"
          data-testid="toolreq-skip"
          onClick={() => onRespond(false)}
        >
          {t('toolreq.skip')}
        </button>
        <button
          type="button"
          className="btn btn-primary"
          data-testid="toolreq-install"
          disabled={!item.installable}
          onClick={() => onRespond(true)}
        >
          {t('toolreq.install')}
        </button>
      </div>
    </div>
  );
}

export function ConnectorRequestCard({
  item,
  onRespond,
  onOpenConnectors,
}: {
  item: ConnectorRequestItem;
  onRespond: (approved: boolean) => void;
  onOpenConnectors?: () => void;
}) {
  const { t } = useTranslation();
  const label = connectorName(item.connector);
  const grant = item.request === 'grant';
  return (
    <div className="dirreq-card connreq-card" data-testid="connreq-card">
      <div className="dirreq-head">
        <Icon name="plug" size={14} />
        <span>
          <TaggedText
            i18nKey={grant ? 'connreq.head_grant' : 'connreq.head_connect'}
            values={grant ? { worker: item.worker, label } : { label }}
            components={{ b: <b /> }}
          />
        </span>
      </div>
      <ReasonLine reason={item.reason} />
      <div className="proposal-muted">
        {grant
          ? t('connreq.explain_grant', { worker: item.worker, label })
          : t('connreq.explain_connect')}
      </div>
      <div className="dirreq-actions">
        <span className="approval-gap" />
        <button
          type="button"
          className="btn btn-quiet"
          data-testid="connreq-decline"
          onClick={() => onRespond(false)}
        >
          {t('approval.btn.not_now')}
        </button>
        {grant ? (
          <button
            type="button"
            className="btn btn-primary"
            data-testid="connreq-grant"
            onClick={() => onRespond(true)}
          >
            {t('connreq.grant', { label })}
          </button>
        ) : (
          <>
            {onOpenConnectors && (
              <button
                type="button"
                className="btn"
                data-testid="connreq-open"
                onClick={onOpenConnectors}
              >
                {t('transcript.mcp_open_connectors')}
              </button>
            )}
            <button
              type="button"
              className="btn btn-primary"
              data-testid="connreq-connected"
              onClick={() => onRespond(true)}
            >
              {t('connreq.connected')}
            </button>
          </>
        )}
      </div>
    </div>
  );
}

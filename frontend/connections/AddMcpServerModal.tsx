// The dialog that adds a custom MCP server: by address, by command or from a
// preset, with what it will run shown before it is added.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  addMcpServer,
  connectMcpServer,
  deleteMcpServer,
  updateMcpServer,
  answerFailure,
  shownError,
  type ApiAnswer,
} from '../shell/api';
import {
  mcpJsonExample,
  mcpNameFromUrl,
  mcpNameProblem,
  readPastedServers,
  remoteAddressProblem,
  type McpProblem,
  type PastedServer,
} from './mcpModel';
import { PaneSwitch } from './PaneSwitch';
import { Dialog } from '../shell/layers/Dialog';

import { McpTile, ServerLaunchLines } from './mcpPieces';
import { ModalHead } from './ModalHead';

// The local server answers a refused add with ok false (or a failure
// status) and its reason; the dialog then stays open with that reason
// instead of carrying on.
function refusal(answer: ApiAnswer, fallback: string): string | null {
  const failure = answerFailure(answer);
  if (failure === null) return null;
  return failure || fallback;
}

export function AddMcpServerModal({
  existing = [],
  onClose,
  onChanged,
  onAdded,
}: {
  existing?: readonly string[];
  onClose: () => void;
  onChanged: () => void;
  onAdded?: (name: string) => void;
}) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<'url' | 'json'>('url');
  const [name, setName] = useState('');
  const [url, setUrl] = useState('');
  const [json, setJson] = useState('');
  const [error, setError] = useState('');
  const [busy, setBusy] = useState(false);
  // The servers of a pasted block that run a program: stored switched off
  // and shown here until the user turns them on or keeps them off.
  const [review, setReview] = useState<PastedServer[] | null>(null);
  const [added, setAdded] = useState<string[]>([]);
  // Escape closes the dialog (the dialog frame's), wherever the focus is in it.

  const changeUrl = (next: string) => {
    setUrl(next);
    // A name the user typed is never replaced; a blank one follows the
    // address.
    if (name.trim() === '') setName(mcpNameFromUrl(next));
  };

  const problemText = (problem: McpProblem) => t(problem.key, problem.params);

  const addUrl = async () => {
    if (busy) return;
    setError('');
    const serverName = name.trim();
    const address = url.trim();
    const nameProblem = mcpNameProblem(serverName);
    if (nameProblem) return setError(problemText(nameProblem));
    if (existing.includes(serverName)) return setError(t('mcp.err_name_taken'));
    const addressProblem = remoteAddressProblem(address);
    if (addressProblem)
      return setError(t(addressProblem === 'https' ? 'mcp.err_https' : 'mcp.err_url'));
    setBusy(true);
    try {
      const refused = refusal(
        await addMcpServer(serverName, { type: 'http', url: address }),
        t('outcome.write_failed'),
      );
      if (refused) return setError(refused);
      await connectMcpServer(serverName);
    } catch (failure) {
      return setError(shownError(failure, t('outcome.write_failed')));
    } finally {
      setBusy(false);
    }
    onChanged();
    onClose();
    onAdded?.(serverName);
  };

  // Takes back the servers of a block that were stored before one was
  // refused, so the block is added whole or not at all and a second try
  // does not stumble over the first half.
  const rollBack = async (names: string[]) => {
    for (const stored of names) {
      await deleteMcpServer(stored).catch(() => undefined);
    }
  };

  const addJson = async () => {
    if (busy) return;
    setError('');
    const read = readPastedServers(json, existing);
    if (!read.ok) {
      if (read.error === 'invalid_json')
        setError(t('mcp.err_invalid_json', { message: read.message }));
      else if (read.error === 'entry')
        setError(t('mcp.err_in_entry', { name: read.name, message: problemText(read.problem) }));
      else setError(t('mcp.err_json_shape'));
      return;
    }
    setBusy(true);
    const stored: string[] = [];
    try {
      for (const entry of read.servers) {
        let refused: string | null;
        try {
          refused = refusal(
            await addMcpServer(entry.name, entry.config),
            t('outcome.write_failed'),
          );
        } catch (failure) {
          refused = shownError(failure, t('outcome.write_failed'));
        }
        if (refused) {
          await rollBack(stored);
          if (stored.length > 0) onChanged();
          setError(t('mcp.err_not_added', { name: entry.name, reason: refused }));
          return;
        }
        stored.push(entry.name);
      }
    } finally {
      setBusy(false);
    }
    onChanged();
    const commands = read.servers.filter((entry) => entry.runsCommand);
    if (commands.length > 0) {
      setAdded(stored);
      setReview(commands);
      return;
    }
    finish(stored);
  };

  const finish = (names: string[]) => {
    onClose();
    if (names.length === 1) onAdded?.(names[0]);
  };

  // The user has read every command and allows the servers to run.
  const confirm = async () => {
    if (!review || busy) return;
    setBusy(true);
    setError('');
    try {
      for (const entry of review) {
        try {
          const refused = refusal(
            await updateMcpServer(entry.name, { enabled: true }),
            t('outcome.write_failed'),
          );
          if (refused) throw new Error(refused);
        } catch (failure) {
          setError(
            t('mcp.review_enable_failed', {
              name: entry.name,
              reason: shownError(failure, t('outcome.write_failed')),
            }),
          );
          onChanged();
          return;
        }
      }
    } finally {
      setBusy(false);
    }
    onChanged();
    finish(added);
  };

  const heading = t('mcp.add_title');
  const actions = (
    <div className="conn-actions">
      <button
        type="button"
        className="conn-pill conn-pill-accent"
        disabled={busy}
        onClick={() => void (tab === 'url' ? addUrl() : addJson())}
      >
        {tab === 'url' ? t('mcp.add_and_test') : t('manage.add_btn')}
      </button>
      <button type="button" className="conn-link" onClick={onClose}>
        {t('manage.cancel')}
      </button>
    </div>
  );
  return (
    <Dialog className="conn-modal-layer" label={heading} onClose={onClose}>
      <div
        className="conn-backdrop"
        data-testid="conn-backdrop"
        onClick={() => {
          // A stray click beside the dialog never throws away what was
          // typed or pasted.
          if (review || (name.trim() === '' && url.trim() === '' && json.trim() === '')) onClose();
        }}
      />
      <div className="conn-modal">
        <ModalHead badge={<McpTile />} heading={heading} onClose={onClose} />
        {review ? (
          <div className="conn-form" data-testid="mcp-review">
            <div className="conn-row-title">{t('mcp.review_title')}</div>
            <div className="conn-blurb">{t('mcp.review_blurb', { count: review.length })}</div>
            {review.map((entry) => (
              <div
                key={entry.name}
                className="conn-card conn-launch-card"
                data-mcp-review={entry.name}
              >
                <div className="conn-row-title">{entry.name}</div>
                <ServerLaunchLines config={entry.config} />
              </div>
            ))}
            {error && (
              <div className="conn-error" role="alert">
                {error}
              </div>
            )}
            <div className="conn-actions">
              <button
                type="button"
                className="conn-pill conn-pill-accent"
                disabled={busy}
                onClick={() => void confirm()}
              >
                {t('mcp.review_confirm', { count: review.length })}
              </button>
              <button type="button" className="conn-link" onClick={() => finish(added)}>
                {t('mcp.review_keep_off')}
              </button>
            </div>
          </div>
        ) : (
          <>
            <PaneSwitch
              keys={['url', 'json'] as const}
              current={tab}
              label={(key) => t(key === 'url' ? 'mcp.tab_remote_url' : 'mcp.tab_json')}
              onPick={(key) => {
                setTab(key);
                setError('');
              }}
            />
            <div className="conn-form">
              {tab === 'url' ? (
                <>
                  <div className="conn-blurb">{t('mcp.add_url_blurb')}</div>
                  <input
                    type="text"
                    className="conn-input"
                    placeholder={t('mcp.add_name_ph')}
                    aria-label={t('mcp.add_name_ph')}
                    value={name}
                    onChange={(event) => setName(event.target.value)}
                  />
                  <input
                    type="text"
                    className="conn-input conn-mono"
                    placeholder="https://example.com/mcp"
                    aria-label="URL"
                    spellCheck={false}
                    value={url}
                    onChange={(event) => changeUrl(event.target.value)}
                  />
                </>
              ) : (
                <>
                  <div className="conn-blurb">{t('mcp.add_json_blurb')}</div>
                  <textarea
                    className="conn-input conn-mono"
                    rows={9}
                    spellCheck={false}
                    dir="ltr"
                    aria-label={t('mcp.add_json_blurb')}
                    placeholder={mcpJsonExample}
                    value={json}
                    onChange={(event) => setJson(event.target.value)}
                  />
                </>
              )}
              {error && (
                <div className="conn-error" role="alert">
                  {error}
                </div>
              )}
              {actions}
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}

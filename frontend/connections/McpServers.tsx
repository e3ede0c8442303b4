// The custom MCP server views: the group of servers in the catalogue, the
// preset rows, the add dialog, a server's page with its connection test, and
// the choice of which of its tools sessions may use with the trust rules.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  addMcpServer,
  connectMcpServer,
  convertMcpTrust,
  deleteMcpServer,
  fetchMcpTools,
  fetchMcpTrust,
  revealMcpConfig,
  revokeMcpToolTrust,
  signOutMcpServer,
  updateMcpServer,
  accepted,
  answerFailure,
  shownError,
  type ApiAnswer,
} from '../shell/api';
import { InvalidIdError } from '../shell/api/ids';
import { Icon } from '../shell/icons';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import { SavedFlash, ToolCountLine, useSavedFlash } from './ToolToggles';
import { formatRelativeTime, type McpServer } from './model';
import {
  maskedValue,
  matchMcpPresets,
  mcpConfig,
  mcpJsonExample,
  mcpNameFromUrl,
  mcpNameProblem,
  mcpStatusChip,
  mcpSummary,
  readPastedServers,
  remoteAddressProblem,
  serverLaunch,
  sameNames,
  toolLists,
  type McpPreset,
  type McpProblem,
  type PastedServer,
} from './mcpModel';
import { PaneSwitch } from './PaneSwitch';
import { ClickableRow } from './ClickableRow';
import { useWrite, WriteError } from './useWrite';
import { Dialog } from '../shell/layers/Dialog';
import { useMountedRef } from '../shell/useMountedRef';

export { matchMcpPresets, mcpNameFromUrl, mcpSummary };

function McpTile({ size = 34 }: { size?: number }) {
  return (
    <span className="conn-mcp-tile" style={{ width: size, height: size }} aria-hidden="true">
      <Icon name="code" size={Math.round(size / 2)} />
    </span>
  );
}

export function McpStatusBadge({ server }: { server: McpServer }) {
  const { t } = useTranslation();
  const chip = mcpStatusChip(server);
  return (
    <span className={`conn-chip conn-chip-${chip.tone}`}>
      {chip.mark}
      {t(chip.key)}
    </span>
  );
}

export function mcpStatusBadge(server: McpServer) {
  return <McpStatusBadge server={server} />;
}

// The page that holds the group polls faster while one of its servers
// authorizes, so the row follows a sign-in made in the browser.
export function McpServerList({
  servers,
  onOpen,
}: {
  servers: McpServer[];
  onOpen: (name: string) => void;
}) {
  const { t } = useTranslation();
  if (servers.length === 0) return null;
  return (
    <>
      <div className="conn-label conn-label-row">
        <span>{t('mcp.group_custom', { count: servers.length })}</span>
        <button
          type="button"
          className="conn-link"
          title={t('mcp.config_reveal_tip')}
          onClick={() => {
            revealMcpConfig().catch(() => undefined);
          }}
        >
          {t('mcp.config_reveal')}
        </button>
      </div>
      <div className="conn-card">
        {servers.map((server) => {
          const open = () => onOpen(server.name);
          return (
            <ClickableRow
              key={server.name}
              data-mcp={server.name}
              label={server.name}
              onOpen={open}
            >
              <McpTile />
              <span className="conn-row-main">
                <span className="conn-row-title">{server.name}</span>
                <span className="conn-faint conn-line">{mcpSummary(server, t)}</span>
              </span>
              {mcpStatusBadge(server)}
              <span className="conn-chevron" aria-hidden="true">
                ›
              </span>
            </ClickableRow>
          );
        })}
      </div>
    </>
  );
}

export function McpPresetRows({
  presets,
  onOpen,
  onChanged,
}: {
  presets: McpPreset[];
  onOpen: (name: string) => void;
  onChanged: () => void;
}) {
  const { t } = useTranslation();
  // Each step waits for the one before, so the page opens on a server that
  // exists and whose first test has started.
  const write = useWrite();
  const connect = (preset: McpPreset) =>
    void write
      .run(async () => {
        const added = await addMcpServer(preset.name, preset.config);
        if (answerFailure(added) !== null) return added;
        return connectMcpServer(preset.name);
      }, onChanged)
      .then((done) => {
        if (done) onOpen(preset.name);
      });
  return (
    <>
      {write.error && (
        <div className="conn-row conn-error" role="alert">
          {write.error}
        </div>
      )}
      {presets.map((preset) => (
        <div key={preset.name} className="conn-row" data-mcp-preset={preset.name}>
          <McpTile />
          <span className="conn-row-main">
            <span className="conn-row-title">{preset.label}</span>
            <span className="conn-faint conn-line conn-ellipsis">{t(preset.blurbKey)}</span>
          </span>
          <button
            type="button"
            className="conn-pill conn-pill-outline"
            onClick={() => connect(preset)}
          >
            {t('connector.connect')}
          </button>
        </div>
      ))}
    </>
  );
}

// The local server answers a refused add with ok false (or a failure
// status) and its reason; the dialog then stays open with that reason
// instead of carrying on.
function refusal(answer: ApiAnswer, fallback: string): string | null {
  const failure = answerFailure(answer);
  if (failure === null) return null;
  return failure || fallback;
}

// What a server will run or reach, as the user reads it before allowing it:
// the program and each argument on a line of its own, and the names of its
// environment values and headers with their values masked.
export function ServerLaunchLines({ config }: { config: Record<string, unknown> }) {
  const { t } = useTranslation();
  const launch = serverLaunch(config);
  return (
    <dl className="conn-launch" data-testid="mcp-launch">
      {launch.command !== null && (
        <>
          <dt>{t('mcp.review_command')}</dt>
          <dd>
            <code dir="ltr">{launch.command}</code>
          </dd>
          <dt>{t('mcp.review_args')}</dt>
          <dd>
            {launch.args.length === 0 ? (
              <span className="conn-faint">{t('mcp.review_no_args')}</span>
            ) : (
              <ol className="conn-launch-args">
                {launch.args.map((arg, index) => (
                  <li key={index}>
                    <code dir="ltr">{arg}</code>
                  </li>
                ))}
              </ol>
            )}
          </dd>
        </>
      )}
      {launch.url !== null && (
        <>
          <dt>URL</dt>
          <dd>
            <code dir="ltr">{launch.url}</code>
          </dd>
        </>
      )}
      {launch.envNames.length > 0 && (
        <>
          <dt>{t('mcp.review_env')}</dt>
          <dd>
            {launch.envNames.map((name) => (
              <div key={name}>
                <code dir="ltr">
                  {name}={maskedValue}
                </code>
              </div>
            ))}
          </dd>
        </>
      )}
      {launch.headerNames.length > 0 && (
        <>
          <dt>{t('mcp.review_headers')}</dt>
          <dd>
            {launch.headerNames.map((name) => (
              <div key={name}>
                <code dir="ltr">
                  {name}: {maskedValue}
                </code>
              </div>
            ))}
          </dd>
        </>
      )}
    </dl>
  );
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
        <div className="conn-modal-head">
          <McpTile />
          <h2>{heading}</h2>
          <button
            type="button"
            className="conn-x"
            title={t('modal.close')}
            aria-label={t('modal.close')}
            onClick={onClose}
          >
            ×
          </button>
        </div>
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

export function McpServerDetail({
  server,
  onChanged,
  onGone,
}: {
  server: McpServer;
  onChanged: () => void;
  onGone: () => void;
}) {
  const { t } = useTranslation();
  const [testing, setTesting] = useState(false);
  const [okShown, setOkShown] = useState(false);
  const testingRef = useRef(false);
  const lastSeen = useRef<[unknown, unknown]>([server.last_test_at, server.last_error]);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());
  const testTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const live = useMountedRef();

  useEffect(() => {
    const running = timers.current;
    return () => {
      for (const timer of running) clearTimeout(timer);
      running.clear();
    };
  }, []);

  const later = useCallback(
    (ms: number, run: () => void) => {
      const timer = setTimeout(() => {
        timers.current.delete(timer);
        if (live.current) run();
      }, ms);
      timers.current.add(timer);
      return timer;
    },
    [live],
  );

  const stopTesting = useCallback(() => {
    testingRef.current = false;
    setTesting(false);
    if (testTimer.current) {
      clearTimeout(testTimer.current);
      timers.current.delete(testTimer.current);
      testTimer.current = null;
    }
  }, []);

  // A test ends when the record shows a new test time or error.
  useEffect(() => {
    const [seenTime, seenError] = lastSeen.current;
    if (server.last_test_at === seenTime && server.last_error === seenError) return;
    lastSeen.current = [server.last_test_at, server.last_error];
    if (!testingRef.current) return;
    stopTesting();
    setOkShown(true);
    later(6000, () => setOkShown(false));
  }, [server.last_test_at, server.last_error, later, stopTesting]);

  const busy = server.status === 'authorizing' || testing;

  const write = useWrite();

  const runTest = async () => {
    if (testingRef.current) return;
    testingRef.current = true;
    setTesting(true);
    if (testTimer.current) clearTimeout(testTimer.current);
    testTimer.current = later(20000, () => {
      testTimer.current = null;
      testingRef.current = false;
      setTesting(false);
    });
    // A test the server refused, or that never reached it, ends at once
    // with its reason; one it took ends when the record shows its outcome
    // (or when the timer runs out).
    const taken = await write.run(() => connectMcpServer(server.name));
    if (!live.current) return;
    if (!taken) stopTesting();
    onChanged();
    later(600, onChanged);
  };

  // Switches the server to a sign-in and connects it; a refusal of either
  // step is said where the user clicked.
  // A second click while the first is on its way sends nothing.
  const signingIn = useRef(false);
  const signInFirst = async () => {
    if (signingIn.current) return;
    signingIn.current = true;
    try {
      await write.run(async () => {
        accepted(await updateMcpServer(server.name, { auth: 'oauth' }));
        return connectMcpServer(server.name);
      }, onChanged);
    } finally {
      signingIn.current = false;
    }
  };
  const toggleEnabled = (next: boolean) =>
    void write.run(() => updateMcpServer(server.name, { enabled: next }), onChanged);

  const signOut = () => void write.run(() => signOutMcpServer(server.name), onChanged);

  // Only a removal the server took leads back to the list.
  const remove = () =>
    void write
      .run(() => deleteMcpServer(server.name), onChanged)
      .then((done) => {
        if (done) onGone();
      });

  let testButton;
  if (Boolean(server.auth_hint) && server.auth !== 'oauth') {
    testButton = (
      <button
        type="button"
        className="conn-pill conn-pill-accent"
        onClick={() => void signInFirst()}
      >
        {t('gallery.sign_in')}
      </button>
    );
  } else if (server.auth === 'oauth' && server.status === 'needs_auth') {
    testButton = (
      <button type="button" className="conn-pill conn-pill-accent" onClick={() => void runTest()}>
        {t('gallery.sign_in')}
      </button>
    );
  } else {
    testButton = (
      <button
        type="button"
        className="conn-pill conn-pill-outline"
        aria-busy={busy}
        onClick={() => {
          if (!busy) void runTest();
        }}
      >
        {busy ? t('mcp.status_testing') : t('provider.test_btn')}
      </button>
    );
  }

  const lastTest = server.last_test_at;
  return (
    <div className="conn-page" data-mcp-page={server.name}>
      <div className="conn-head">
        <McpTile size={44} />
        <div className="conn-head-text">
          <h2>{server.name}</h2>
          <div className="conn-faint">{mcpSummary(server, t)}</div>
        </div>
        {mcpStatusBadge(server)}
      </div>
      {typeof mcpConfig(server).command === 'string' && (
        <div className="conn-card conn-launch-card">
          <div className="conn-hint">{t('mcp.launch_note')}</div>
          <ServerLaunchLines config={mcpConfig(server)} />
        </div>
      )}
      <div className="conn-card">
        <div className="conn-row">
          <span className="conn-row-main">{t('persona.enabled')}</span>
          <ToggleSwitch
            checked={server.enabled === true}
            title={t('mcp.enable_title')}
            onChange={toggleEnabled}
          />
        </div>
        <div className="conn-row conn-row-wrap">
          <span className="conn-row-main">
            <span className="conn-row-title">{t('mcp.test_connection')}</span>
            <span className="conn-faint conn-line">{t('mcp.test_desc')}</span>
          </span>
          {testButton}
        </div>
        {okShown && server.status === 'connected' && Boolean(lastTest) && (
          <div className="conn-row conn-ok" role="status">
            {'✓ '}
            {t('mcp.test_ok', {
              count: typeof server.tool_count === 'number' ? server.tool_count : 0,
              rel: formatRelativeTime(lastTest, t),
            })}
          </div>
        )}
        {Boolean(server.last_error) && server.status !== 'connected' && (
          <div className="conn-row conn-error">{String(server.last_error)}</div>
        )}
      </div>
      <McpToolTrust key={server.name} server={server} onChanged={onChanged} />
      <WriteError text={write.error} />
      <div className="conn-actions">
        {server.auth === 'oauth' && server.status === 'connected' && (
          <button
            type="button"
            className="conn-pill conn-pill-outline"
            title={t('mcp.signout_tip')}
            onClick={signOut}
          >
            {t('sidebar.sign_out')}
          </button>
        )}
        <button
          type="button"
          className="conn-pill conn-pill-danger"
          title={t('mcp.remove_tip')}
          onClick={remove}
        >
          {t('mcp.remove_server')}
        </button>
      </div>
    </div>
  );
}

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
  const [saving, setSaving] = useState(false);
  const [trust, setTrust] = useState<TrustAnswer | null>(null);
  const [converting, setConverting] = useState(false);
  const [saved, flash] = useSavedFlash();
  const saveWrite = useWrite();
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
    setSaving(true);
    void saveWrite
      .run(
        () =>
          updateMcpServer(name, {
            include_tools: tools.filter((tool) => picked.has(tool.name)).map((tool) => tool.name),
            exclude_tools: excludeList,
          }),
        onChanged,
      )
      .then((done) => {
        if (done) afterSave?.();
      })
      .finally(() => {
        if (live.current) setSaving(false);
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

  const toggle = (tool: string) => {
    const next = new Set(selection);
    const ticking = !next.has(tool);
    if (ticking) next.add(tool);
    else next.delete(tool);
    setSelection(next);
    if (include === null) return;
    const nextExclude = ticking
      ? exclude.filter((entry) => entry !== tool)
      : exclude.includes(tool)
        ? exclude
        : [...exclude, tool];
    save(next, nextExclude, flash);
  };

  // A rule whose tool name cannot be placed in a request address ("..",
  // "a/b") cannot be revoked from here; the user is told so and where the
  // rule lives, instead of seeing nothing happen while the rule stays.
  const [revokeError, setRevokeError] = useState('');
  const revoke = (tool: string) => {
    setRevokeError('');
    revokeMcpToolTrust(name, tool)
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
  const convert = () => {
    if (converting) return;
    setConverting(true);
    void convertWrite
      .run(
        () => convertMcpTrust(name),
        () => {
          loadTrust();
          onChanged();
        },
      )
      .finally(() => {
        if (live.current) setConverting(false);
      });
  };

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
      <WriteError text={saveWrite.error} />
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
                  <button type="button" className="conn-link" onClick={() => revoke(tool.name)}>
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
        <WriteError text={convertWrite.error} />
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

// The custom MCP server views: the group of servers in the catalogue, the
// preset rows and a server's page with its connection test (the add dialog,
// the tool trust and the shared pieces are files of their own).
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  addMcpServer,
  connectMcpServer,
  deleteMcpServer,
  revealMcpConfig,
  signOutMcpServer,
  updateMcpServer,
  accepted,
  answerFailure,
} from '../shell/api';
import { ToggleSwitch } from '../shell/ToggleSwitch';
import { formatRelativeTime, type McpServer } from './model';
import { mcpConfig, mcpSummary, type McpPreset } from './mcpModel';
import { ClickableRow } from './ClickableRow';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { useMountedRef } from '../shell/useMountedRef';

import { McpTile, ServerLaunchLines, mcpStatusBadge } from './mcpPieces';
import { McpToolTrust } from './McpToolTrust';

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
  // Showing the configuration file asks the local server; a failure says so
  // under the heading.
  const reveal = useWrite();
  if (servers.length === 0) return null;
  return (
    <>
      <div className="conn-label conn-label-row">
        <span>{t('mcp.group_custom', { count: servers.length })}</span>
        <button
          type="button"
          className="conn-link"
          title={t('mcp.config_reveal_tip')}
          disabled={reveal.busy}
          aria-busy={reveal.busy}
          onClick={() => void reveal.run(() => revealMcpConfig(), t('outcome.write_failed'))}
        >
          {t('mcp.config_reveal')}
        </button>
      </div>
      <WriteError write={reveal} />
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
      .run(
        async () => {
          const added = await addMcpServer(preset.name, preset.config);
          if (answerFailure(added) !== null) return added;
          return connectMcpServer(preset.name);
        },
        t('outcome.write_failed'),
        { key: preset.name, after: onChanged },
      )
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
            disabled={write.isBusy(preset.name)}
            aria-busy={write.isBusy(preset.name)}
            onClick={() => connect(preset)}
          >
            {t('connector.connect')}
          </button>
        </div>
      ))}
    </>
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
  const failed = t('outcome.write_failed');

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
    const taken = await write.run(() => connectMcpServer(server.name), failed, { key: 'test' });
    if (!live.current) return;
    if (!taken) stopTesting();
    onChanged();
    later(600, onChanged);
  };

  // Switches the server to a sign-in and connects it; a refusal of either
  // step is said where the user clicked.
  // A second click while the first is on its way sends nothing.
  const signInFirst = () =>
    write.run(
      async () => {
        accepted(await updateMcpServer(server.name, { auth: 'oauth' }));
        return connectMcpServer(server.name);
      },
      failed,
      { key: 'signin', after: onChanged },
    );
  const toggleEnabled = (next: boolean) =>
    void write.run(() => updateMcpServer(server.name, { enabled: next }), failed, {
      key: 'enabled',
      after: onChanged,
    });

  const signOut = () =>
    void write.run(() => signOutMcpServer(server.name), failed, {
      key: 'signout',
      after: onChanged,
    });

  // Only a removal the server took leads back to the list.
  const remove = () =>
    void write
      .run(() => deleteMcpServer(server.name), failed, { key: 'remove', after: onChanged })
      .then((done) => {
        if (done) onGone();
      });

  let testButton;
  if (Boolean(server.auth_hint) && server.auth !== 'oauth') {
    testButton = (
      <button
        type="button"
        className="conn-pill conn-pill-accent"
        disabled={write.isBusy('signin')}
        aria-busy={write.isBusy('signin')}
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
            disabled={write.isBusy('enabled')}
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
      <WriteError write={write} />
      <div className="conn-actions">
        {server.auth === 'oauth' && server.status === 'connected' && (
          <button
            type="button"
            className="conn-pill conn-pill-outline"
            title={t('mcp.signout_tip')}
            disabled={write.isBusy('signout')}
            aria-busy={write.isBusy('signout')}
            onClick={signOut}
          >
            {t('sidebar.sign_out')}
          </button>
        )}
        <button
          type="button"
          className="conn-pill conn-pill-danger"
          title={t('mcp.remove_tip')}
          disabled={write.isBusy('remove')}
          aria-busy={write.isBusy('remove')}
          onClick={remove}
        >
          {t('mcp.remove_server')}
        </button>
      </div>
    </div>
  );
}

// A test page that mounts the shell's pieces the way the application root
// will: the sidebar with the server's sessions, its search, the window
// buttons, a top bar that drags the window, the theme and text-size choices,
// chips and brand marks.
import { StrictMode, useCallback, useEffect, useState } from 'react';
import { createRoot } from 'react-dom/client';
import { useTranslation } from 'react-i18next';
import '../../../shell/theme/styles.css';
import { fetchAllSessions, renameSession, updateSession, type Session } from '../../../shell/api';
import {
  handleTopBarPointerDown,
  platform,
  WindowButtons,
  LegalLinks,
} from '../../../shell/bridge';
import { initI18n } from '../../../shell/i18n';
import { ConnectorBadge, ConnectorIcon, PageHeading } from '../../../shell/icons';
import { BoardContext, ChipMarkdown } from '../../../shell/markdown';
import { initialSessionId, setSessionRoute } from '../../../shell/routes';
import { Sidebar } from '../../../shell/sidebar';
import {
  initTextSize,
  initTheme,
  useTextSize,
  useTheme,
  type TextSize,
  type Theme,
} from '../../../shell/theme';

initTheme();
initTextSize();
document.documentElement.setAttribute('data-platform', platform());

const sample = [
  'The report is ready: [Quarterly summary](artifact:out%2Fq3-summary.pdf).',
  '',
  'Next up is [the chart](task:12); see [the plan](board:) for the rest.',
  '',
  '| Week | Orders |',
  '|---|---|',
  '| 1 | 120 |',
  '| 2 | 156 |',
  '',
  'A [safe link](https://example.test/docs), a [bad one](javascript:alert(1)) and ![a picture](https://example.test/p.png).',
].join('\n');

const board = {
  space: 'space-1',
  items: [{ id: 12, title: 'Draw the weekly chart', state: 'in_progress' }],
};

function Choices() {
  const { theme, setTheme } = useTheme();
  const { textSize, setTextSize } = useTextSize();
  return (
    <div className="shell-test-choices" style={{ display: 'flex', gap: 16, marginBottom: 16 }}>
      <div role="group" aria-label="Theme">
        {(['light', 'dark', 'auto'] as Theme[]).map((value) => (
          <button
            key={value}
            type="button"
            aria-pressed={theme === value}
            onClick={() => setTheme(value)}
          >
            {value}
          </button>
        ))}
      </div>
      <div role="group" aria-label="Text size">
        {(['small', 'default', 'large'] as TextSize[]).map((value) => (
          <button
            key={value}
            type="button"
            aria-pressed={textSize === value}
            onClick={() => setTextSize(value)}
          >
            {value}
          </button>
        ))}
      </div>
    </div>
  );
}

function ShellPage() {
  const { t } = useTranslation();
  const [sessions, setSessions] = useState<Session[]>([]);
  const [active, setActive] = useState(initialSessionId);
  const [collapsed, setCollapsed] = useState(false);

  const refresh = useCallback(() => {
    fetchAllSessions().then(
      (all) => setSessions(all.sessions),
      () => setSessions([]),
    );
  }, []);

  useEffect(() => {
    refresh();
    document.documentElement.dataset.booted = 'connected';
  }, [refresh]);

  const open = (sessionId: string) => {
    setActive(sessionId);
    setSessionRoute(sessionId);
  };

  const title = sessions.find((session) => session.session_id === active)?.title;

  return (
    <>
      <WindowButtons />
      <div className={`dazaze-app${collapsed ? ' sidebar-collapsed' : ''}`}>
        {!collapsed && (
          <Sidebar
            sessions={sessions}
            activeSessionId={active}
            settingsOpen={false}
            agent="trelvin"
            onNewSession={() => open('')}
            onSelectSession={(sessionId) => open(sessionId)}
            onRename={(session, next) => void renameSession(session.session_id, next).then(refresh)}
            onPin={(session, pinned) =>
              void updateSession(session.session_id, { pinned }).then(refresh)
            }
            onArchive={(session, archived) =>
              void updateSession(session.session_id, { archived }).then(refresh)
            }
            onOpenRoutines={() => {}}
            onOpenInbox={() => {}}
            onOpenTools={() => {}}
            onOpenDevices={() => {}}
            onOpenApps={() => {}}
            onOpenPreferences={() => {}}
            onCollapse={() => setCollapsed(true)}
          />
        )}
        <main className="dazaze-main">
          <header className="main-topbar" onPointerDown={handleTopBarPointerDown}>
            {collapsed && (
              <button
                type="button"
                className="ocean-icon-button"
                onClick={() => setCollapsed(false)}
              >
                ›
              </button>
            )}
            <div className={`main-title${title ? '' : ' dim'}`} data-testid="open-session">
              {title ?? t('sidebar.new_session')}
            </div>
          </header>
          <div className="shell-test-body" style={{ padding: '8px 28px 28px', overflow: 'auto' }}>
            <PageHeading
              title="Shell pieces"
              subtitle="Everything the application root will mount."
            />
            <Choices />
            <div
              className="shell-test-marks"
              style={{ display: 'flex', gap: 8, alignItems: 'center', marginBottom: 8 }}
            >
              {['github', 'slack', 'notion', 'gmail', 'mcp', 'unknown'].map((logo) => (
                <ConnectorBadge
                  key={logo}
                  connector={{ logo, brand_color: logo === 'slack' ? '#4a154b' : '#181717' }}
                />
              ))}
              <ConnectorIcon connector={{ logo: 'github', brand_color: '#181717' }} size={24} />
            </div>
            <BoardContext.Provider value={{ board, sessionId: active }}>
              <ChipMarkdown text={sample} />
            </BoardContext.Provider>
            <LegalLinks />
          </div>
        </main>
      </div>
    </>
  );
}

const root = createRoot(document.getElementById('root')!);
initI18n().finally(() =>
  root.render(
    <StrictMode>
      <ShellPage />
    </StrictMode>,
  ),
);

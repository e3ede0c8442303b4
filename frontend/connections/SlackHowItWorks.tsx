// A panel above the Slack workspaces that shows, in three short animated
// scenes of a mock chat window beside a mock window of this app, how a
// mention of the bot becomes a session, how a thread stays one session, and
// how a teammate's first mention waits for the user's OK.
import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { listOf, mapOf } from './model';
import { readStored, writeStored } from '../shell/storage';

export interface SlackWorkspace {
  team_id: string;
  account?: string;
  domain?: string;
  installer_user_id?: string;
  installer_name?: string;
  allowed_users?: string[];
  allowed_user_names?: Record<string, string>;
  approval_owner_ids?: string[];
  approval_owner_names?: Record<string, string>;
}

export const howItWorksCollapsedKey = 'zel.slack.howitworks.collapsed';
export const howItWorksSceneMs = 8000;
const sceneCount = 3;

// Sample names of the mock-up; they are part of the drawing, not texts of
// the product, so they stay the same in every language.
const sampleWorkspace = 'Northwind Labs';
const teammateOne = 'Priya Raman';
const teammateTwo = 'Mateo Silva';

// The people and the app of the sample chat, each drawn with the same
// avatar and colour in every scene.
const appAuthor = { avatar: 'VX', colour: '#4a154b', name: 'Quillmarsh', app: true };
const teammateOneAuthor = { avatar: teammateOne[0], colour: '#7c6cd0', name: teammateOne };
const teammateTwoAuthor = { avatar: teammateTwo[0], colour: '#2f9e6e', name: teammateTwo };
const userAuthor = (user: SceneProps['user']) => ({
  avatar: user.letter,
  colour: '#3b82c4',
  name: user.name,
});

export function readCollapsed(): boolean {
  return readStored(howItWorksCollapsedKey) === '1';
}

// A storage that refuses the write leaves the choice for this run only.
function storeCollapsed(collapsed: boolean) {
  writeStored(howItWorksCollapsedKey, collapsed ? '1' : '0');
}

function reducedMotion(): boolean {
  try {
    return (
      typeof window.matchMedia === 'function' &&
      window.matchMedia('(prefers-reduced-motion: reduce)').matches
    );
  } catch {
    return false;
  }
}

// The workspace the user belongs to, the one the panel talks about, and the
// name and avatar letter the mock-ups give the user.
export function howItWorksUser(
  workspaces: readonly SlackWorkspace[],
  you = 'You',
): {
  own: SlackWorkspace | null;
  shown: SlackWorkspace | null;
  name: string;
  letter: string;
} {
  const own =
    workspaces.find(
      (w) =>
        typeof w.installer_user_id === 'string' &&
        w.installer_user_id !== '' &&
        listOf<string>(w.allowed_users).includes(w.installer_user_id),
    ) ?? null;
  const shown = own ?? workspaces[0] ?? null;
  let full = '';
  if (own) {
    full =
      (typeof own.installer_name === 'string' && own.installer_name) ||
      mapOf(own.allowed_user_names)[own.installer_user_id as string] ||
      '';
  }
  const display = full.trim() || you;
  const name = display.split(/\s+/)[0] || you;
  const letter = (Array.from(name)[0] ?? '').toUpperCase() || 'Y';
  return { own, shown, name, letter };
}

// The automatic run: after each scene, the next one while the counter of
// automatic advances is above 1, else the same scene again.
export function nextScene(scene: number, left: number): { scene: number; left: number } {
  if (left > 1) return { scene: (scene + 1) % sceneCount, left: left - 1 };
  return { scene, left: 0 };
}

type Kind = 'fade' | 'spark' | 'glow' | 'note' | 'note2';

// One element of a scene that comes in after a delay (seconds).
function At({
  delay,
  kind = 'fade',
  children,
  className = '',
}: {
  delay?: number;
  kind?: Kind;
  children?: ReactNode;
  className?: string;
}) {
  const style = { '--hiw-delay': `${delay ?? 0}s` } as CSSProperties;
  const animated = delay !== undefined || kind !== 'fade';
  return (
    <div className={`hiw-${kind}${animated ? ' hiw-anim' : ''} ${className}`} style={style}>
      {children}
    </div>
  );
}

function Msg({
  avatar,
  colour,
  name,
  time,
  children,
  app,
}: {
  avatar: string;
  colour: string;
  name: string;
  time: string;
  children: ReactNode;
  app?: boolean;
}) {
  return (
    <div className="hiw-msg">
      <span className="hiw-avatar" style={{ background: colour }}>
        {avatar}
      </span>
      <div>
        <div className="hiw-msg-head">
          <strong dir="auto">{name}</strong>
          {app && <span className="hiw-app-badge">APP</span>}{' '}
          <span className="hiw-time">{time}</span>
        </div>
        <div>{children}</div>
      </div>
    </div>
  );
}

function ReplyBar({ count, when }: { count: string; when: ReactNode }) {
  return (
    <div className="hiw-reply-bar">
      <span className="hiw-avatar hiw-avatar-small" style={{ background: appAuthor.colour }}>
        {appAuthor.avatar}
      </span>{' '}
      <span className="hiw-link">{count}</span> <span className="hiw-time">{when}</span>
    </div>
  );
}

interface SceneProps {
  user: { name: string; letter: string };
}

function ChatWindow({
  children,
  thread,
  t,
}: {
  children: ReactNode;
  thread?: ReactNode;
  t: (key: string) => string;
}) {
  return (
    <div className="hiw-chat" aria-hidden="true">
      <div className="hiw-chat-search">⌕ {t('slack.hiw_search_desc')}</div>
      <div className="hiw-chat-body">
        <div className="hiw-chat-side">
          <div className="hiw-side-title">{sampleWorkspace} ▾</div>
          <div>≡ {t('slack.hiw_threads')}</div>
          <div>➤ {t('slack.hiw_drafts')}</div>
          <div className="hiw-side-section">{t('slack.hiw_channels')}</div>
          <div># general</div>
          <div className="hiw-side-on"># launch-room</div>
          <div className="hiw-side-section">{t('slack.hiw_direct_messages')}</div>
          <div>{teammateOne}</div>
          <div>{teammateTwo}</div>
          <div className="hiw-side-section">{t('slack.hiw_agents_apps')}</div>
          <div>
            <span className="hiw-avatar hiw-avatar-small" style={{ background: '#4a154b' }}>
              VX
            </span>{' '}
            Quillmarsh
          </div>
        </div>
        <div className="hiw-chat-main">
          <div className="hiw-channel-head">
            <strong># launch-room </strong>
            <span className="hiw-time">· 24 {t('slack.hiw_members')}</span>
          </div>
          <div className="hiw-divider">{t('slack.hiw_today')} ▾</div>
          <div className="hiw-chat-messages">{children}</div>
          <div className="hiw-composer">
            <span className="hiw-marks">B I S ⛓</span> Message #launch-room
          </div>
        </div>
        {thread}
      </div>
    </div>
  );
}

function ThreadPane({ children, t }: { children: ReactNode; t: (key: string) => string }) {
  return (
    <div className="hiw-thread">
      <div className="hiw-thread-head">
        <strong>{t('slack.hiw_thread')}</strong> <span className="hiw-time"># launch-room</span>{' '}
        <span>✕</span>
      </div>
      {children}
      <div className="hiw-composer">{t('slack.hiw_reply')}</div>
    </div>
  );
}

function AppWindow({
  recent,
  title,
  children,
  t,
}: {
  recent: ReactNode;
  title: ReactNode;
  children: ReactNode;
  t: (key: string) => string;
}) {
  return (
    <div className="hiw-app" aria-hidden="true">
      <div className="hiw-rail">
        <div className="hiw-side-title">Quillmarsh</div>
        <div>+ {t('slack.hiw_new_session')}</div>
        <div>⌕ {t('slack.hiw_search')}</div>
        <div>◷ {t('slack.hiw_automations')}</div>
        <div className="hiw-side-section">{t('slack.hiw_recent')}</div>
        {recent}
        <div className="hiw-session">
          <div>{t('slack.hiw_jira_linear')}</div>
          <div className="hiw-time">{t('slack.hiw_fernwick')}</div>
        </div>
      </div>
      <div className="hiw-app-main">
        <div className="hiw-app-title">{title}</div>
        <div className="hiw-app-chat">{children}</div>
        <div className="hiw-composer">Message Tavrel Dazaze…</div>
      </div>
    </div>
  );
}

function Mention({ text }: { text: string }) {
  return (
    <>
      <span className="hiw-mention">@Quillmarsh</span> {text}
    </>
  );
}

// The user's message that starts both thread scenes: the app asked to sum
// up the channel.
function SummaryRequest({ user }: SceneProps) {
  const { t } = useTranslation();
  return (
    <Msg {...userAuthor(user)} time="6:33 PM">
      <Mention text={t('slack.hiw_summarize')} />
    </Msg>
  );
}

function SceneMention({ user }: SceneProps) {
  const { t } = useTranslation();
  const userMsg = <SummaryRequest user={user} />;
  return (
    <>
      <ChatWindow
        t={t}
        thread={
          <At delay={5.1} className="hiw-thread-wrap">
            <ThreadPane t={t}>
              {userMsg}
              <div className="hiw-time">{t('slack.hiw_1reply')}</div>
              <Msg {...appAuthor} time="6:34 PM">
                {t('slack.hiw_msg_traction')}
              </Msg>
            </ThreadPane>
          </At>
        }
      >
        <Msg {...teammateTwoAuthor} time="6:28 PM">
          {t('slack.hiw_msg_launch')}
        </Msg>
        <Msg {...teammateOneAuthor} time="6:31 PM">
          {t('slack.hiw_msg_signups')}
        </Msg>
        <At delay={0.8}>{userMsg}</At>
        <At delay={4.6}>
          <ReplyBar count={t('slack.hiw_1reply')} when={`${t('slack.hiw_today_at')} 6:34 PM`} />
        </At>
        <At delay={3.1} kind="note" className="hiw-note-top">
          {t('slack.hiw_mention_new')} →
        </At>
        <At delay={5.8} kind="note2" className="hiw-note-bottom-left">
          {t('slack.hiw_answer_thread')} ↑
        </At>
      </ChatWindow>
      <At delay={1.9} kind="spark" />
      <AppWindow
        t={t}
        recent={
          <At delay={2.5}>
            <At delay={2.9} kind="glow">
              <div className="hiw-session hiw-session-on">
                <div>{t('slack.hiw_summarize_room')}</div>
                <div className="hiw-time">{t('slack.hiw_via_slack_now')}</div>
              </div>
            </At>
          </At>
        }
        title={
          <At delay={2.6}>
            {t('slack.hiw_summarize_room')}{' '}
            <span className="hiw-tag">{t('slack.hiw_via_slack')}</span>
          </At>
        }
      >
        <At delay={2.8} className="hiw-bubble hiw-bubble-user">
          @Quillmarsh {t('slack.hiw_summarize')}
        </At>
        <At delay={3.6} className="hiw-bubble">
          {t('slack.hiw_reading_thread')} <em>({t('slack.hiw_replying_slack')})</em>
        </At>
      </AppWindow>
    </>
  );
}

function SceneThreads({ user }: SceneProps) {
  const { t } = useTranslation();
  const userMsg = <SummaryRequest user={user} />;
  return (
    <>
      <ChatWindow
        t={t}
        thread={
          <div className="hiw-thread-wrap">
            <ThreadPane t={t}>
              {userMsg}
              <div className="hiw-time">{t('slack.hiw_2replies')}</div>
              <Msg {...appAuthor} time="6:34 PM">
                {t('slack.hiw_msg_kp')}
              </Msg>
              <At delay={0.8}>
                <Msg {...teammateOneAuthor} time="6:36 PM">
                  <Mention text={t('slack.hiw_break_country')} />
                </Msg>
              </At>
              <At delay={4.8}>
                <Msg {...appAuthor} time="6:36 PM">
                  {t('slack.hiw_top_countries')}
                </Msg>
              </At>
            </ThreadPane>
          </div>
        }
      >
        <Msg {...teammateOneAuthor} time="6:31 PM">
          {t('slack.hiw_msg_signups')}
        </Msg>
        {userMsg}
        <ReplyBar count={t('slack.hiw_2replies')} when={`${t('slack.hiw_today_at')} 6:36 PM`} />
        <At delay={3.2} kind="note2" className="hiw-note-top">
          {t('slack.hiw_thread_same')} →
        </At>
      </ChatWindow>
      <At delay={1.9} kind="spark" />
      <AppWindow
        t={t}
        recent={
          <At delay={2.4} kind="glow">
            <div className="hiw-session hiw-session-on">
              <div>{t('slack.hiw_summarize_room')}</div>
              <div className="hiw-time">{t('slack.hiw_via_slack')}</div>
            </div>
          </At>
        }
        title={
          <>
            {t('slack.hiw_summarize_room')}{' '}
            <span className="hiw-tag">{t('slack.hiw_via_slack_same')}</span>
          </>
        }
      >
        <div className="hiw-bubble">{t('slack.hiw_signups_referrer')}</div>
        <At delay={2.6} className="hiw-bubble hiw-bubble-user">
          {t('slack.hiw_break_country')}
        </At>
        <At delay={3.8} className="hiw-bubble">
          {t('slack.hiw_top_countries_full')}
        </At>
      </AppWindow>
    </>
  );
}

function SceneTeammates() {
  const { t } = useTranslation();
  return (
    <>
      <ChatWindow t={t}>
        <At delay={0.7}>
          <Msg {...teammateOneAuthor} time="6:41 PM">
            <Mention text={t('slack.hiw_pull_numbers')} />
          </Msg>
        </At>
        <At delay={5.6}>
          <ReplyBar count={t('slack.hiw_1reply')} when={t('slack.hiw_after_allow')} />
        </At>
        <At delay={3.4} kind="note" className="hiw-note-bottom">
          {t('slack.hiw_first_senders')}
        </At>
      </ChatWindow>
      <At delay={1.9} kind="spark" />
      <AppWindow
        t={t}
        recent={
          <div className="hiw-session">
            <div>{t('slack.hiw_summarize_room')}</div>
            <div className="hiw-time">{t('slack.hiw_via_slack')}</div>
          </div>
        }
        title={<>Slack — {sampleWorkspace}</>}
      >
        <At delay={2}>
          <At delay={2.5} kind="glow">
            <div className="hiw-waiting">
              <strong>{teammateOne}</strong> {t('slack.hiw_is_waiting')}{' '}
              <span className="hiw-button">{t('slack.hiw_allow_deliver')}</span>
            </div>
          </At>
        </At>
        <At delay={3.4} className="hiw-line">
          {t('slack.hiw_each_teammate_prefix')} <strong>{t('slack.hiw_first')}</strong>{' '}
          {t('slack.hiw_each_teammate_suffix')}
        </At>
      </AppWindow>
    </>
  );
}

const tabs = [
  ['slack.hiw_tab_mention', 'slack.hiw_cap_mention'],
  ['slack.hiw_tab_threads', 'slack.hiw_cap_threads'],
  ['slack.hiw_tab_teammates', 'slack.hiw_cap_teammates'],
] as const;

export function SlackHowItWorks({ workspaces }: { workspaces: readonly SlackWorkspace[] }) {
  const { t } = useTranslation();
  const [collapsed, setCollapsed] = useState(readCollapsed);
  const [scene, setScene] = useState(0);
  // Bumped at every scene start, so the scene's elements mount afresh and
  // all of their animations begin again, even when the scene is the same.
  const [replay, setReplay] = useState(0);
  const [left, setLeft] = useState(sceneCount);
  const [still] = useState(reducedMotion);

  useEffect(() => {
    if (collapsed) return;
    const timer = setTimeout(() => {
      const next = nextScene(scene, left);
      setScene(next.scene);
      setLeft(next.left);
      setReplay((n) => n + 1);
    }, howItWorksSceneMs);
    return () => clearTimeout(timer);
  }, [collapsed, scene, left, replay]);

  const toggle = () => {
    const next = !collapsed;
    storeCollapsed(next);
    setCollapsed(next);
    if (!next) setReplay((n) => n + 1);
  };
  const choose = (index: number) => {
    setLeft(0);
    setScene(index);
    setReplay((n) => n + 1);
  };

  const { own, shown, name, letter } = howItWorksUser(workspaces, t('slack.hiw_you'));
  const Scene = [SceneMention, SceneThreads, SceneTeammates][scene];
  return (
    <section className={`hiw${still ? ' hiw-still' : ''}`} aria-label={t('slack.hiw_title')}>
      <div className="hiw-head">
        <strong>{t('slack.hiw_title')}</strong>
        <button
          type="button"
          className="hiw-toggle"
          aria-expanded={!collapsed}
          title={collapsed ? t('slack.hiw_show') : t('slack.hiw_collapse')}
          onClick={toggle}
        >
          {collapsed ? t('slack.hiw_how_it_works') : t('slack.hiw_hide')}{' '}
          <span className={collapsed ? 'hiw-arrow hiw-arrow-left' : 'hiw-arrow'}>▼</span>
        </button>
      </div>
      <div className="hiw-status">
        <span className="hiw-check">✓ </span>
        <bdi>{shown?.account || t('slack.hiw_workspace')}</bdi> {t('slack.hiw_connected')}{' '}
        {own ? t('slack.hiw_on_people_list') : t('slack.hiw_how_mentions')}
      </div>
      {!collapsed && (
        <>
          <div className="hiw-tabs" role="tablist">
            {tabs.map(([tab], index) => (
              <button
                key={tab}
                type="button"
                role="tab"
                aria-selected={index === scene}
                className="hiw-tab"
                onClick={() => choose(index)}
              >
                {t(tab)}
                <span className="hiw-progress">
                  {index === scene && (
                    <span
                      key={replay}
                      className="hiw-progress-fill"
                      style={{ animationDuration: `${howItWorksSceneMs}ms` }}
                    />
                  )}
                </span>
              </button>
            ))}
          </div>
          <div className="hiw-scene" key={`${scene}-${replay}`} data-scene={scene + 1}>
            <Scene user={{ name, letter }} />
          </div>
          <div className="hiw-caption">{t(tabs[scene][1])}</div>
        </>
      )}
    </section>
  );
}

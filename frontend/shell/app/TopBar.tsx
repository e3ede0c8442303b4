import type { PointerEvent, ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { handleTopBarPointerDown } from '../bridge';
import { Icon } from '../icons';

export const agentTabs = [
  { agent: 'trelvin', label: 'dazaze.mode_work' },
  { agent: 'chat', label: 'dazaze.mode_chat' },
  { agent: 'code', label: 'dazaze.mode_code' },
] as const;

export interface TopBarProps {
  sidebarCollapsed: boolean;
  agent: string;
  switching: boolean;
  switchError: boolean;
  onSwitchAgent: (agent: string) => void;
  onShowSidebar: () => void;
  onNewSession: () => void;
  onSearch: () => void;
  lead?: { available: boolean; onOpen: () => void } | null;
  title: string;
  titleDim: boolean;
  titleTooltip?: string;
  // The title is the view's level-one heading unless the view draws its own
  // (the home desk has its greeting).
  titleHeading?: boolean;
  showRailToggle: boolean;
  railHidden: boolean;
  onToggleRail: () => void;
  artifactCount: number;
  sandboxSlot?: ReactNode;
}

// Presses on the bar's own controls stay theirs; every other press on the
// bar moves the window.
const keep = (event: PointerEvent) => event.stopPropagation();

export function TopBar(props: TopBarProps) {
  const { t } = useTranslation();
  const Title = props.titleHeading ? 'h1' : 'div';
  return (
    <header className="main-topbar" data-testid="topbar">
      <div className="main-topbar-side" onPointerDown={handleTopBarPointerDown}>
        {props.sidebarCollapsed ? (
          <div className="main-topbar-icons" onPointerDown={keep}>
            <button
              type="button"
              className="ocean-icon-button"
              title={t('topbar.show_sidebar')}
              aria-label={t('topbar.show_sidebar_short')}
              onClick={props.onShowSidebar}
            >
              <Icon name="sidebar" size={18} />
            </button>
            <button
              type="button"
              className="ocean-icon-button"
              title={t('sidebar.new_session')}
              aria-label={t('sidebar.new_session')}
              onClick={props.onNewSession}
            >
              <Icon name="plus" size={18} />
            </button>
            <button
              type="button"
              className="ocean-icon-button"
              title={t('topbar.search')}
              aria-label={t('topbar.search')}
              onClick={props.onSearch}
            >
              <Icon name="search" size={18} />
            </button>
          </div>
        ) : (
          <div
            className="main-agent-tabs"
            role="group"
            aria-label={t('dazaze.navigation')}
            onPointerDown={keep}
          >
            {agentTabs.map((tab) => (
              <button
                key={tab.agent}
                type="button"
                className="main-agent-tab"
                aria-pressed={props.agent === tab.agent}
                disabled={props.switching}
                onClick={() => props.onSwitchAgent(tab.agent)}
              >
                {t(tab.label)}
              </button>
            ))}
          </div>
        )}
        {props.switchError && (
          <span className="main-switch-error" role="alert">
            {t('dazaze.mode_unavailable')}
          </span>
        )}
        {props.lead && (
          <button
            type="button"
            className="btn btn-small main-lead-button"
            disabled={!props.lead.available}
            title={
              props.lead.available ? t('teamview.back_to_lead') : t('teamview.lead_unavailable')
            }
            onPointerDown={keep}
            onClick={props.lead.onOpen}
          >
            <span className="back-arrow" aria-hidden="true">
              ←
            </span>{' '}
            {t('teamview.lead')}
          </button>
        )}
      </div>
      <Title
        className={`main-title${props.titleDim ? ' dim' : ''}`}
        title={props.titleTooltip}
        dir="auto"
        // A heading takes the focus when its view opens, so a screen reader
        // starts reading there.
        tabIndex={props.titleHeading ? -1 : undefined}
        onPointerDown={handleTopBarPointerDown}
        data-testid="main-title"
      >
        {props.title}
      </Title>
      <div className="main-topbar-side main-topbar-end" onPointerDown={handleTopBarPointerDown}>
        {props.railHidden && props.artifactCount > 0 && props.showRailToggle && (
          <button
            type="button"
            className="btn btn-small"
            title={t('topbar.show_artifacts')}
            onPointerDown={keep}
            onClick={props.onToggleRail}
          >
            {t('topbar.artifacts')} {props.artifactCount}
          </button>
        )}
        {props.sandboxSlot}
        {props.showRailToggle && (
          <button
            type="button"
            className="ocean-icon-button"
            title={props.railHidden ? t('topbar.show_side_panel') : t('topbar.hide_side_panel')}
            aria-label={
              props.railHidden ? t('topbar.show_side_panel') : t('topbar.hide_side_panel')
            }
            aria-pressed={!props.railHidden}
            onPointerDown={keep}
            onClick={props.onToggleRail}
          >
            <Icon name="sidebarRight" size={18} />
          </button>
        )}
      </div>
    </header>
  );
}

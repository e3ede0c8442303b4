import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { fetchSettings, isFailedAnswer } from '../shell/api';
import { Icon } from '../shell/icons';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import { moveInMenu, useMenuEscape } from '../shell/layers/menu';
import { composerModes, modeLabel, normalizeMode } from './composerModes';
import { ToggleSwitch } from '../shell/ToggleSwitch';

export interface ModeMenuProps {
  mode?: string;
  onModeChange?: (mode: string) => void;
  unattended?: boolean;
  // Both switches may answer a promise; a failure is shown in the menu.
  onUnattendedChange?: (flag: boolean) => unknown;
  attendance?: 'attended' | 'inbox' | 'auto';
  onAutoAnswerChange?: (flag: boolean) => unknown;
  reviewerPaused?: boolean;
}

// The approval mode of the session, with the attendance switches.
export function ModeMenu({
  mode,
  onModeChange,
  unattended,
  onUnattendedChange,
  attendance,
  onAutoAnswerChange,
  reviewerPaused,
}: ModeMenuProps) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  // Whether the server offers the gated mode, from the last opening.
  const [gatedAllowed, setGatedAllowed] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const write = useWrite();
  const switchTo = (change: (flag: boolean) => unknown) => (flag: boolean) =>
    void write.run(async () => change(flag), t('outcome.write_failed'));
  const button = useRef<HTMLButtonElement>(null);
  const menu = useRef<HTMLDivElement>(null);
  useMenuEscape(open, () => setOpen(false), button, menu);
  const current = normalizeMode(mode);
  const label = modeLabel(current, t);
  const paused = reviewerPaused === true && current === 'auto-approve';

  useEffect(() => {
    if (!open) return;
    let live = true;
    // A refused read says nothing of the gated mode: the last answer stands.
    fetchSettings().then(
      (settings) => {
        if (live && !isFailedAnswer(settings)) setGatedAllowed(settings.auto_approve === true);
      },
      () => {},
    );
    const outside = (event: MouseEvent) => {
      if (root.current && !root.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => {
      live = false;
      document.removeEventListener('mousedown', outside);
    };
  }, [open]);

  let title = `${t('composer.mode_label')}: ${label}`;
  if (paused) title += ` · ${t('composer.reviewer_paused_tip')}`;
  if (unattended) title += ` · ${t('composer.approvals_to_inbox')}`;
  const inboxOn = attendance !== undefined ? attendance === 'inbox' : unattended === true;
  const offered = composerModes.filter(
    (m) => m.flag !== 'gated' || gatedAllowed || m.value === current,
  );

  return (
    <div className="mode-menu" ref={root}>
      <button
        ref={button}
        type="button"
        className="composer-pill"
        aria-haspopup="menu"
        aria-expanded={open}
        title={title}
        onClick={() => setOpen((v) => !v)}
      >
        {/* The spoken name is "Mode: <shown mode>", so it holds the words on the button. */}
        <span className="visually-hidden">{`${t('composer.mode_label')}: `}</span>
        <span>{label}</span>
        {paused && <span className="mode-paused">{`· ${t('composer.paused')}`}</span>}
        <Icon name="chevronDown" size={12} />
      </button>
      {open && (
        <div className="composer-menu" role="menu" ref={menu} onKeyDown={moveInMenu}>
          {offered.map((m) => (
            <button
              key={m.value}
              type="button"
              role="menuitemradio"
              aria-checked={m.value === current}
              className="composer-menu-row"
              onClick={() => {
                onModeChange?.(m.value);
                setOpen(false);
              }}
            >
              <span className="composer-menu-label">
                {t(m.labelKey)}
                {m.flag === 'caution' && <Icon name="warning" size={12} className="mode-caution" />}
                {m.value === current && <span className="composer-menu-check">✓</span>}
              </span>
              <span className="composer-menu-desc">{t(m.descriptionKey)}</span>
            </button>
          ))}
          {onUnattendedChange && (
            <>
              <div className="composer-menu-divider" />
              <div className="composer-menu-switch">
                <div>
                  <div className="composer-menu-label">{t('composer.approvals_to_inbox')}</div>
                  <div className="composer-menu-desc">{t('composer.approvals_to_inbox_help')}</div>
                </div>
                <ToggleSwitch
                  checked={inboxOn}
                  title={t('composer.send_approvals_to_inbox')}
                  disabled={write.busy}
                  inMenu
                  onChange={switchTo(onUnattendedChange)}
                />
              </div>
            </>
          )}
          {onAutoAnswerChange && (
            <div className="composer-menu-switch">
              <div>
                <div className="composer-menu-label">{t('composer.answer_for_me')}</div>
                <div className="composer-menu-desc">{t('composer.answer_for_me_help')}</div>
              </div>
              <ToggleSwitch
                checked={attendance === 'auto'}
                title={t('composer.answer_for_me')}
                disabled={write.busy}
                inMenu
                onChange={switchTo(onAutoAnswerChange)}
              />
            </div>
          )}
          <WriteError write={write} testId="mode-menu-error" />
        </div>
      )}
    </div>
  );
}

import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { isDesktopShell, platform } from './environment';
import { nativeApi } from './native';

type WindowAction = 'minimize' | 'maximize' | 'close';

// Performs one window action; false when nothing could carry it out.
async function performWindowAction(action: WindowAction): Promise<boolean> {
  const api = nativeApi();
  if (api) {
    const current = api.window?.current?.();
    if (!current) return false;
    const operation =
      action === 'minimize'
        ? current.minimize
        : action === 'maximize'
          ? current.toggleMaximize
          : current.close;
    if (typeof operation !== 'function') return false;
    await operation.call(current);
    return true;
  }
  // Another host may embed the same page and take the window actions by name.
  const handler = window.webkit?.messageHandlers?.dazazeWindow;
  if (!handler || typeof handler.postMessage !== 'function') return false;
  await handler.postMessage(action);
  return true;
}

function MinimizeGlyph() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M3.5 8h9" stroke="currentColor" strokeWidth="1.2" strokeLinecap="round" />
    </svg>
  );
}

function MaximizeGlyph() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <rect
        x="3.5"
        y="3.5"
        width="9"
        height="9"
        rx="1.2"
        fill="none"
        stroke="currentColor"
        strokeWidth="1.2"
      />
    </svg>
  );
}

function CloseGlyph() {
  return (
    <svg width="16" height="16" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M4 4l8 8M12 4l-8 8" stroke="currentColor" strokeWidth="1.2" strokeLinecap="round" />
    </svg>
  );
}

export function WindowButtons() {
  const { t } = useTranslation();
  const [failed, setFailed] = useState(false);
  if (!isDesktopShell() && !window.__TAVREL_NATIVE_WINDOW__) return null;

  const run = (action: WindowAction) => {
    setFailed(false);
    performWindowAction(action).then(
      (done) => {
        if (!done) setFailed(true);
      },
      () => setFailed(true),
    );
  };

  const buttons: { action: WindowAction; label: string; glyph: JSX.Element; className?: string }[] =
    [
      { action: 'minimize', label: t('window.minimize'), glyph: <MinimizeGlyph /> },
      { action: 'maximize', label: t('window.maximize'), glyph: <MaximizeGlyph /> },
      {
        action: 'close',
        label: t('window.close'),
        glyph: <CloseGlyph />,
        className: 'dazaze-window-close',
      },
    ];

  return (
    // A named region of its own, so the buttons sit inside a landmark and a
    // screen reader's landmark list reaches them.
    <div
      className="dazaze-window-controls"
      role="region"
      aria-label={t('window.controls')}
      data-platform={platform()}
    >
      {failed && (
        <span className="dazaze-window-note" role="alert">
          {t('window.unavailable')}
        </span>
      )}
      {buttons.map((button) => (
        <button
          key={button.action}
          type="button"
          className={['dazaze-window-button', button.className].filter(Boolean).join(' ')}
          aria-label={button.label}
          title={button.label}
          onClick={() => run(button.action)}
        >
          {button.glyph}
        </button>
      ))}
    </div>
  );
}

import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { SandboxRecord } from '../shell/api/frames';
import { Icon } from '../shell/icons';
import { sandboxSiteLabel } from './folders';
import './sandboxChip.css';
import { useEscapeLayer } from '../shell/layers/escapeLayers';

const textList = (value: unknown): string[] =>
  Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];

// The top bar's chip that says whether the open session runs in a sandbox,
// with a panel of what the sandbox lets it reach.
export function SandboxChip({
  info,
  onOpenSettings,
}: {
  info: SandboxRecord | null | undefined;
  onOpenSettings?: () => void;
}) {
  const { t, i18n } = useTranslation();
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const onPointer = (event: PointerEvent) => {
      if (!box.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('pointerdown', onPointer);
    return () => document.removeEventListener('pointerdown', onPointer);
  }, [open]);
  useEscapeLayer(open, () => setOpen(false));

  if (!info || info.state === 'off') return null;
  const sandboxed = info.state === 'sandboxed';
  const provider = info.provider ?? '';
  const providerLabel = i18n.exists(`sandboxchip.provider_${provider}`)
    ? t(`sandboxchip.provider_${provider}`)
    : provider;
  const allowList = info.network === 'allowlist';
  const sites = textList(info.sites);
  const sessionSites = textList(info.session_sites);
  const logins = textList(info.logins);
  const folders = Array.isArray(info.folders) ? info.folders : [];

  return (
    <div
      className="work-sandbox"
      ref={box}
      // Presses on the chip and its panel must never start a drag of the
      // window by its title bar.
      onPointerDown={(event) => event.stopPropagation()}
      onMouseDown={(event) => event.stopPropagation()}
    >
      <button
        type="button"
        className={`work-sandbox-chip${sandboxed ? '' : ' warn'}`}
        aria-expanded={open}
        onClick={() => setOpen((shown) => !shown)}
      >
        {sandboxed ? (
          <>
            <Icon name="shield" size={12} />
            {providerLabel}
            {' · '}
            {allowList
              ? t('sandboxchip.sites', { count: sites.length + sessionSites.length })
              : t('sandboxchip.any_site')}
          </>
        ) : (
          t('sandboxchip.not_sandboxed')
        )}
      </button>
      {open && (
        <div
          className="work-sandbox-panel"
          role="dialog"
          aria-label={t(sandboxed ? 'sandboxchip.title' : 'sandboxchip.not_title')}
        >
          {sandboxed ? (
            <>
              <b>{t('sandboxchip.title')}</b>
              <p>{t('sandboxchip.sub', { provider: providerLabel })}</p>
              <h4>{t('sandboxchip.folders')}</h4>
              <ul>
                {folders.map((folder, index) => (
                  <li key={`${folder.path}-${index}`}>
                    {folder.path}{' '}
                    {folder.writable ? t('sandboxchip.read_write') : t('sandboxchip.read_only')}
                  </li>
                ))}
              </ul>
              <h4>{t('sandboxchip.sites_label')}</h4>
              <p data-testid="sandbox-sites">
                {allowList
                  ? sites.length > 0
                    ? sites.map(sandboxSiteLabel).join(', ')
                    : t('sandboxchip.no_sites')
                  : t('sandboxchip.any_site_long')}
              </p>
              {allowList && sessionSites.length > 0 && (
                <>
                  <h4>{t('sandboxchip.session_sites_label')}</h4>
                  <p>{sessionSites.map(sandboxSiteLabel).join(', ')}</p>
                </>
              )}
              {logins.length > 0 && (
                <>
                  <h4>{t('sandboxchip.logins')}</h4>
                  <p>{logins.join(', ')}</p>
                </>
              )}
            </>
          ) : (
            <>
              <b>{t('sandboxchip.not_title')}</b>
              <p>{t('sandboxchip.not_sub')}</p>
            </>
          )}
          {onOpenSettings && (
            <button
              type="button"
              className="btn btn-small"
              onClick={() => {
                setOpen(false);
                onOpenSettings();
              }}
            >
              {t('sandboxchip.open_settings')}
            </button>
          )}
        </div>
      )}
    </div>
  );
}

// The tab "Look & feel": theme, language and text size of this page and,
// inside the desktop shell, start at login, keep-awake and the update check.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import {
  checkForUpdate,
  getAutostart,
  getKeepAwake,
  installUpdate,
  isDesktopShell,
  setAutostart,
  setKeepAwake,
} from '../shell/bridge';
import {
  languageNames,
  savedLanguage,
  setLanguage,
  supportedLanguages,
  type LanguageCode,
} from '../shell/i18n';
import { PageHeading } from '../shell/icons';
import { useTextSize, useTheme, type TextSize, type Theme } from '../shell/theme';
import { CheckRow, SegmentedChoice } from './settingsControls';
import { useWrite } from '../shell/useWrite';
import { WriteError } from '../shell/WriteError';
import {
  settingsButtonClass,
  settingsCardClass,
  settingsHintClass,
  settingsPrimaryButtonClass,
  settingsTitleClass,
} from './settingsNav';

export type UpdateCheckState = 'idle' | 'checking' | 'found' | 'none' | 'error' | 'installing';

// The languages in the order of the choice, which is also the order of the
// supported list.
const languageOrder: readonly LanguageCode[] = supportedLanguages;

export function UpdateCheckButton() {
  const { t } = useTranslation();
  const [state, setState] = useState<UpdateCheckState>('idle');
  const [version, setVersion] = useState('');

  const check = () => {
    setState('checking');
    checkForUpdate().then(
      (info) => {
        if (info) {
          setVersion(info.version);
          setState('found');
        } else setState('none');
      },
      () => setState('error'),
    );
  };
  const install = () => {
    setState('installing');
    installUpdate().then(
      () => undefined,
      () => setState('error'),
    );
  };

  const status =
    state === 'none'
      ? t('settings.update_latest')
      : state === 'error'
        ? t('settings.update_error')
        : state === 'installing'
          ? t('settings.update_downloading')
          : '';
  return (
    <div className="settings-row">
      {state === 'found' ? (
        <button
          type="button"
          className={settingsPrimaryButtonClass}
          data-testid="settings-update-install"
          onClick={install}
        >
          {t('settings.update_install', { version })}
        </button>
      ) : (
        <button
          type="button"
          className={settingsButtonClass}
          data-testid="settings-update-check"
          disabled={state === 'checking' || state === 'installing'}
          onClick={check}
        >
          {state === 'checking' ? t('settings.checking') : t('settings.check_for_updates')}
        </button>
      )}
      {status && (
        <span className="text-meta text-muted" role="status">
          {status}
        </span>
      )}
    </div>
  );
}

function HostToggles() {
  const { t } = useTranslation();
  const [autostart, setAutostartShown] = useState(false);
  const [keepAwake, setKeepAwakeShown] = useState(false);
  useEffect(() => {
    let live = true;
    getAutostart().then(
      (on) => live && setAutostartShown(on === true),
      () => undefined,
    );
    getKeepAwake().then(
      (on) => live && setKeepAwakeShown(on === true),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  // The boxes show what the host reports after the change, not the click. A
  // change the host refused, or did not answer (the state is then read
  // again), says so under the boxes; each box waits for its answer.
  const write = useWrite();
  const change = (
    key: string,
    set: (on: boolean) => Promise<boolean | null>,
    get: () => Promise<boolean>,
    show: (on: boolean) => void,
    on: boolean,
  ) =>
    void write.run(
      async () => {
        const now = (await set(on)) ?? (await get().catch(() => !on));
        show(now);
        if (now !== on) throw new Error('');
        return now;
      },
      t('outcome.write_failed'),
      { key },
    );
  return (
    <div className={`${settingsCardClass} settings-card`}>
      <div className={settingsTitleClass}>{t('settings.always_on')}</div>
      <CheckRow
        testId="settings-open-at-login"
        title={t('settings.open_at_login')}
        description={t('settings.open_at_login_help')}
        checked={autostart}
        busy={write.isBusy('autostart')}
        onChange={(on) => change('autostart', setAutostart, getAutostart, setAutostartShown, on)}
      />
      <CheckRow
        testId="settings-keep-awake"
        title={t('settings.keep_awake')}
        description={t('settings.keep_awake_help')}
        checked={keepAwake}
        busy={write.isBusy('keep-awake')}
        onChange={(on) => change('keep-awake', setKeepAwake, getKeepAwake, setKeepAwakeShown, on)}
      />
      <WriteError write={write} testId="settings-host-failed" />
    </div>
  );
}

export function GeneralSettings() {
  const { t } = useTranslation();
  const { theme, setTheme } = useTheme();
  const { textSize, setTextSize } = useTextSize();
  const [language, setLanguageShown] = useState<LanguageCode | 'system'>(
    () => savedLanguage() ?? 'system',
  );
  const desktop = isDesktopShell();

  const chooseLanguage = (value: string) => {
    const code = value === 'system' ? null : (value as LanguageCode);
    setLanguageShown(code ?? 'system');
    setLanguage(code).catch(() => undefined);
  };

  return (
    <div className="settings-stack" data-testid="general-settings">
      <PageHeading title={t('settings.general_title')} subtitle={t('settings.general_sub')} />
      <div className={`${settingsCardClass} settings-card`}>
        <div className={settingsTitleClass}>{t('settings.theme')}</div>
        <SegmentedChoice<Theme>
          label={t('settings.appearance_aria')}
          value={theme}
          onChange={setTheme}
          options={[
            { value: 'light', label: t('settings.theme_light') },
            { value: 'dark', label: t('settings.theme_dark') },
            { value: 'auto', label: t('settings.theme_auto') },
          ]}
        />
        <p className={settingsHintClass}>{t('settings.theme_auto_help')}</p>
      </div>
      <div className={`${settingsCardClass} settings-card`}>
        <div className={settingsTitleClass}>{t('settings.language')}</div>
        <select
          className="settings-select"
          aria-label={t('settings.language_aria')}
          value={language}
          onChange={(event) => chooseLanguage(event.target.value)}
        >
          <option value="system">{t('settings.language_system')}</option>
          {languageOrder.map((code) => (
            <option key={code} value={code} lang={code}>
              {languageNames[code]}
            </option>
          ))}
        </select>
        <p className={settingsHintClass}>{t('settings.language_help')}</p>
      </div>
      <div className={`${settingsCardClass} settings-card`} data-testid="text-size-card">
        <div className={settingsTitleClass}>{t('settingsx.text_size.title')}</div>
        <SegmentedChoice<TextSize>
          label={t('settings.appearance_aria')}
          value={textSize}
          onChange={setTextSize}
          options={(['small', 'default', 'large'] as const).map((size) => ({
            value: size,
            label: t(`settingsx.text_size.${size}`),
            testId: `text-size-${size}`,
          }))}
        />
        <p className={settingsHintClass}>{t('settingsx.text_size.help')}</p>
      </div>
      {desktop && <HostToggles />}
      {desktop && (
        <div className={`${settingsCardClass} settings-card`}>
          <div className={settingsTitleClass}>{t('settings.setup_updates')}</div>
          <UpdateCheckButton />
        </div>
      )}
    </div>
  );
}

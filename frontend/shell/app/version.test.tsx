import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { cleanup, render, screen } from '@testing-library/react';
import { initI18n } from '../i18n';
import { installNativeDouble, removeNativeDouble } from '../bridge/nativeDouble.testing';
import { VersionButton } from '../sidebar/VersionButton';
import { AboutVersion } from '../../preferences/SettingsPage';
import { BootScreen } from './BootScreen';

beforeAll(async () => {
  await initI18n();
});
afterEach(() => {
  cleanup();
  removeNativeDouble();
});

describe('the program version', () => {
  it.each([
    ['1.0.6', '1.0.6'],
    ['2.0.0-rc1', null],
    [null, null],
  ])(
    'the start screen, the sidebar and the about line show one version: the host %j as %j',
    async (answer, shown) => {
      const native = installNativeDouble({ app_version: () => answer });
      render(
        <>
          <BootScreen restoring={false} overlay={false} />
          <VersionButton />
          <AboutVersion />
        </>,
      );
      await vi.waitFor(() =>
        expect(native.calls.filter((c) => c.command === 'app_version')).toHaveLength(3),
      );
      // The three answers are drawn on a later turn; on a loaded machine that
      // may take longer than one timer tick, so the test waits for the view.
      const shownBy = () =>
        [
          screen.queryByTestId('boot-version'),
          document.querySelector('.ocean-version-label'),
          screen.queryByTestId('about-version'),
        ].map((el) => el?.textContent?.match(/\d+\.\d+\.\d+/)?.[0] ?? null);
      await vi.waitFor(() => expect(shownBy()).toEqual([shown, shown, shown]));
      expect(document.body.textContent).not.toMatch(/1\.0\.0/);
    },
  );
});

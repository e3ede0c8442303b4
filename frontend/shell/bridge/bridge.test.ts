import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  DESKTOP_ONLY_MESSAGE,
  announceUpdate,
  cancelDictation,
  cancelDictationModelDownload,
  checkForUpdate,
  closeCreationStudio,
  deleteDictationModel,
  dictationLevel,
  downloadDictationModel,
  getAppVersion,
  getAutostart,
  getDictationStatus,
  getKeepAwake,
  installUpdate,
  invokeOrNull,
  invokeOrThrow,
  isDesktopShell,
  isMacOS,
  listenDictationDownloadProgress,
  markDictationTestPassed,
  openCreationStudio,
  openExternal,
  osMajorVersion,
  pickFolder,
  pickFolderNative,
  platform,
  platformFromUserAgent,
  setAutostart,
  setKeepAwake,
  shouldStartWindowDrag,
  handleTopBarPointerDown,
  startDictation,
  startWindowDrag,
  stopDictation,
  updateAvailableEvent,
  verifyDictationModel,
} from './index';
import { installNativeDouble, removeNativeDouble } from './nativeDouble.testing';

const serverPicker = vi.hoisted(() => ({
  pick: vi.fn(async (): Promise<string | null> => '/srv/picked'),
}));
vi.mock('../api/pickFolderViaServer', () => ({ pickFolderViaServer: serverPicker.pick }));

afterEach(() => {
  removeNativeDouble();
  delete window.__ZEL_PLATFORM__;
  delete window.__ZEL_OS_VERSION__;
  vi.restoreAllMocks();
});

describe('environment', () => {
  it.each([
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15', 'macos'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36', 'windows'],
    ['Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36', 'linux'],
    // "mac" is looked for before "win", so an agent naming both is a Mac.
    ['Darwin Mac with a Windows word in it', 'macos'],
    ['', 'linux'],
  ])('reads the platform from the user agent %j', (agent, expected) => {
    expect(platformFromUserAgent(agent)).toBe(expected);
  });

  it('prefers the injected platform and ignores an empty one', () => {
    window.__ZEL_PLATFORM__ = 'windows';
    expect(platform()).toBe('windows');
    expect(isMacOS()).toBe(false);
    window.__ZEL_PLATFORM__ = 'macos';
    expect(isMacOS()).toBe(true);
    window.__ZEL_PLATFORM__ = '';
    expect(platform()).toBe(platformFromUserAgent(navigator.userAgent));
  });

  it.each([
    ['26.1', 26],
    ['10.0.19045', 10],
    ['15', 15],
    ['abc', 0],
    ['', 0],
    [undefined, 0],
    [26 as unknown as string, 0],
  ])('takes the OS major version of %j as %d', (version, expected) => {
    if (version === undefined) delete window.__ZEL_OS_VERSION__;
    else window.__ZEL_OS_VERSION__ = version;
    expect(osMajorVersion()).toBe(expected);
  });

  it('is in the shell exactly while the host object is present', () => {
    expect(isDesktopShell()).toBe(false);
    installNativeDouble();
    expect(isDesktopShell()).toBe(true);
  });
});

describe('command wrappers outside the shell', () => {
  it('answer null without calling anything, or fail with the desktop-only text', async () => {
    expect(await invokeOrNull('get_keep_awake')).toBeNull();
    await expect(invokeOrThrow('start_dictation')).rejects.toThrow(DESKTOP_ONLY_MESSAGE);
    expect(await getKeepAwake()).toBe(false);
    expect(await getAppVersion()).toBeNull();
    await expect(checkForUpdate()).rejects.toThrow('This feature is available in the desktop app.');
  });

  it('never subscribe to host events', () => {
    const stop = listenDictationDownloadProgress(() => {});
    expect(typeof stop).toBe('function');
    stop();
  });
});

describe('command wrappers inside the shell', () => {
  const status = { recording: false, model_installed: true };

  // Each operation, the command it sends and the arguments it passes.
  const table: [
    string,
    () => Promise<unknown>,
    string,
    Record<string, unknown> | undefined,
    unknown,
    unknown,
  ][] = [
    ['getAutostart', () => getAutostart(), 'get_autostart', undefined, true, true],
    ['setAutostart', () => setAutostart(true), 'set_autostart', { enabled: true }, true, true],
    ['getKeepAwake', () => getKeepAwake(), 'get_keep_awake', undefined, false, false],
    ['setKeepAwake', () => setKeepAwake(false), 'set_keep_awake', { enabled: false }, false, false],
    ['startWindowDrag', () => startWindowDrag(), 'start_window_drag', undefined, false, undefined],
    [
      'getDictationStatus',
      () => getDictationStatus(),
      'get_dictation_status',
      undefined,
      status,
      status,
    ],
    ['dictationLevel', () => dictationLevel(), 'dictation_level', undefined, 0.42, 0.42],
    ['startDictation', () => startDictation(), 'start_dictation', undefined, status, status],
    [
      'stopDictation',
      () => stopDictation(),
      'stop_dictation',
      undefined,
      'hello world',
      'hello world',
    ],
    ['cancelDictation', () => cancelDictation(), 'cancel_dictation', undefined, null, undefined],
    [
      'downloadDictationModel',
      () => downloadDictationModel(),
      'download_dictation_model',
      undefined,
      status,
      status,
    ],
    [
      'cancelDictationModelDownload',
      () => cancelDictationModelDownload(),
      'cancel_dictation_model_download',
      undefined,
      null,
      undefined,
    ],
    [
      'verifyDictationModel',
      () => verifyDictationModel(),
      'verify_dictation_model',
      undefined,
      status,
      status,
    ],
    [
      'markDictationTestPassed',
      () => markDictationTestPassed(),
      'mark_dictation_test_passed',
      undefined,
      status,
      status,
    ],
    [
      'deleteDictationModel',
      () => deleteDictationModel(),
      'delete_dictation_model',
      undefined,
      status,
      status,
    ],
    ['getAppVersion', () => getAppVersion(), 'app_version', undefined, '1.0.6', '1.0.6'],
    ['checkForUpdate', () => checkForUpdate(), 'check_for_update', undefined, null, null],
    ['installUpdate', () => installUpdate(), 'install_update', undefined, null, undefined],
    [
      'openCreationStudio',
      () => openCreationStudio('http://127.0.0.1:9/studio'),
      'open_creation_studio',
      { url: 'http://127.0.0.1:9/studio' },
      null,
      undefined,
    ],
    [
      'closeCreationStudio',
      () => closeCreationStudio(),
      'close_creation_studio',
      undefined,
      null,
      undefined,
    ],
    [
      'pickFolderNative',
      () => pickFolderNative(),
      'pick_folder',
      undefined,
      '/home/me/work',
      '/home/me/work',
    ],
  ];

  it.each(table)(
    '%s sends its command',
    async (_name, operation, command, args, answer, expected) => {
      const native = installNativeDouble({ [command]: () => answer });
      expect(await operation()).toEqual(expected);
      expect(native.calls).toEqual([{ command, args }]);
    },
  );

  it.each([
    ['getKeepAwake', () => getKeepAwake(), false],
    ['setKeepAwake', () => setKeepAwake(true), null],
    ['setAutostart', () => setAutostart(false), null],
    ['getDictationStatus', () => getDictationStatus(), null],
    ['dictationLevel', () => dictationLevel(), null],
    ['pickFolderNative', () => pickFolderNative(), null],
    ['getAppVersion', () => getAppVersion(), null],
  ])('%s hides a host failure', async (_name, operation, expected) => {
    installNativeDouble({});
    expect(await operation()).toBe(expected);
  });

  it('passes a host error text on unchanged', async () => {
    installNativeDouble({
      start_dictation: () => {
        throw 'The local voice model is not installed yet.';
      },
    });
    await expect(startDictation()).rejects.toThrow(
      /^The local voice model is not installed yet\.$/,
    );
    await expect(invokeOrThrow('no_such_command')).rejects.toThrow(
      'Command no_such_command not found',
    );
  });

  it.each([
    ['', null],
    [null, null],
    [42, null],
    ['/data', '/data'],
  ])('reads a picked folder %j as %j', async (answer, expected) => {
    installNativeDouble({ pick_folder: () => answer });
    expect(await pickFolder()).toBe(expected);
  });

  it('uses the server picker only in a browser', async () => {
    installNativeDouble({ pick_folder: () => '/native' });
    expect(await pickFolder()).toBe('/native');
    expect(serverPicker.pick).not.toHaveBeenCalled();
    removeNativeDouble();
    expect(await pickFolder()).toBe('/srv/picked');
    serverPicker.pick.mockResolvedValueOnce(null);
    expect(await pickFolder()).toBeNull();
    expect(serverPicker.pick).toHaveBeenCalledTimes(2);
  });
});

describe('checkForUpdate', () => {
  it('shares one host call among simultaneous callers and their result', async () => {
    let release: (value: unknown) => void = () => {};
    const native = installNativeDouble({
      check_for_update: () => new Promise((resolve) => (release = resolve)),
    });
    const first = checkForUpdate();
    const second = checkForUpdate();
    await Promise.resolve();
    const info = { version: '1.0.7', notes: 'Fixes', url: 'https://example.test/worker/1.0.7' };
    release(info);
    expect(await first).toEqual(info);
    expect(await second).toEqual(info);
    expect(native.calls).toHaveLength(1);

    // Once settled, the next check is a new call.
    const next = checkForUpdate();
    expect(native.calls).toHaveLength(2);
    release(null);
    expect(await next).toBeNull();
  });

  it('gives every caller the same error and then allows a new check', async () => {
    const native = installNativeDouble({
      check_for_update: () => {
        throw 'UPDATE_NETWORK';
      },
    });
    const results = await Promise.allSettled([
      checkForUpdate(),
      checkForUpdate(),
      checkForUpdate(),
    ]);
    expect(results.map((result) => result.status)).toEqual(['rejected', 'rejected', 'rejected']);
    for (const result of results)
      expect((result as PromiseRejectedResult).reason.message).toBe('UPDATE_NETWORK');
    expect(native.calls).toHaveLength(1);
    await expect(checkForUpdate()).rejects.toThrow('UPDATE_NETWORK');
    expect(native.calls).toHaveLength(2);
  });
});

describe('events', () => {
  it('hands download progress to the callback until unsubscribed', async () => {
    const native = installNativeDouble();
    const seen: unknown[] = [];
    const stop = listenDictationDownloadProgress((progress) => seen.push(progress));
    await vi.waitFor(() =>
      expect(native.listeners.get('dictation-download-progress')?.size).toBe(1),
    );
    native.emit('dictation-download-progress', { downloaded_bytes: 10, total_bytes: 100 });
    stop();
    native.emit('dictation-download-progress', { downloaded_bytes: 20, total_bytes: 100 });
    expect(seen).toEqual([{ downloaded_bytes: 10, total_bytes: 100 }]);
    expect(native.listeners.get('dictation-download-progress')?.size).toBe(0);
  });

  it('carries out an unsubscribe that came before the host answered', async () => {
    const native = installNativeDouble();
    const stop = listenDictationDownloadProgress(() => {});
    stop();
    await vi.waitFor(() =>
      expect(native.listeners.get('dictation-download-progress')?.size ?? 0).toBe(0),
    );
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(native.listeners.get('dictation-download-progress')?.size ?? 0).toBe(0);
  });

  it('announces a release as a page event with the record as detail', () => {
    const info = { version: '2.0.0', notes: '', url: 'https://example.test/worker' };
    const heard: unknown[] = [];
    const listener = (event: Event) => heard.push((event as CustomEvent).detail);
    window.addEventListener(updateAvailableEvent, listener);
    announceUpdate(info);
    window.removeEventListener(updateAvailableEvent, listener);
    expect(updateAvailableEvent).toBe('tavrel:update-available');
    expect(heard).toEqual([info]);
  });
});

describe('openExternal', () => {
  let opened: ReturnType<typeof vi.fn>;
  beforeEach(() => {
    opened = vi.fn(() => null);
    vi.spyOn(window, 'open').mockImplementation(opened as unknown as typeof window.open);
    vi.spyOn(console, 'warn').mockImplementation(() => {});
  });

  it.each([
    ['https://example.test/a', true],
    ['http://example.test/a', true],
    ['mailto:someone@example.test', true],
    ['tel:+15550100', true],
    ['HTTPS://EXAMPLE.TEST/', true],
    ['javascript:alert(1)', false],
    ['data:text/html,<b>x</b>', false],
    ['file:///etc/passwd', false],
    ['vscode://open?x=1', false],
    ['not a url', false],
    ['', false],
  ])('in a browser %j opens a new tab: %s', async (url, allowed) => {
    expect(await openExternal(url)).toBe(allowed);
    if (allowed) expect(opened).toHaveBeenCalledWith(url, '_blank', 'noopener,noreferrer');
    else expect(opened).not.toHaveBeenCalled();
  });

  it('in the shell hands the address to the system opener', async () => {
    const native = installNativeDouble();
    expect(await openExternal('https://example.test/docs')).toBe(true);
    expect(native.opener.openUrl).toHaveBeenCalledWith('https://example.test/docs');
    expect(opened).not.toHaveBeenCalled();
  });

  it('in the shell refuses an unsafe scheme before the opener sees it', async () => {
    const native = installNativeDouble();
    expect(await openExternal('javascript:alert(1)')).toBe(false);
    expect(native.opener.openUrl).not.toHaveBeenCalled();
    expect(opened).not.toHaveBeenCalled();
  });

  it('does not fall back to a new tab after the opener refused', async () => {
    const native = installNativeDouble();
    native.opener.openUrl.mockRejectedValueOnce('not allowed');
    expect(await openExternal('https://example.test/')).toBe(false);
    expect(opened).not.toHaveBeenCalled();
  });

  it('opens a new tab in the shell only when the opener is absent', async () => {
    installNativeDouble({}, { opener: false });
    expect(await openExternal('https://example.test/')).toBe(true);
    expect(opened).toHaveBeenCalledWith('https://example.test/', '_blank', 'noopener,noreferrer');
  });
});

describe('window drag', () => {
  function pressOn(html: string, selector: string, button = 0) {
    document.body.innerHTML = `<header id="bar">${html}</header>`;
    const target = document.querySelector(selector) ?? document.getElementById('bar');
    return { button, target };
  }

  it.each([
    ['the bar itself', '', '#bar', 0, true],
    ['a title', '<h1 id="t">Title</h1>', '#t', 0, true],
    ['the secondary button', '<h1 id="t">Title</h1>', '#t', 2, false],
    ['a button', '<button id="b">x</button>', '#b', 0, false],
    ['an icon inside a button', '<button><svg id="s"></svg></button>', '#s', 0, false],
    ['a link', '<a id="a" href="#">x</a>', '#a', 0, false],
    ['an input', '<input id="i">', '#i', 0, false],
    ['a label', '<label id="l">x</label>', '#l', 0, false],
    ['a role button', '<div role="button"><span id="r">x</span></div>', '#r', 0, false],
    ['a menu item', '<div role="menuitem" id="m">x</div>', '#m', 0, false],
    ['an editable area', '<div contenteditable="true" id="e">x</div>', '#e', 0, false],
  ])('a press on %s drags: %s', (_name, html, selector, button, expected) => {
    expect(shouldStartWindowDrag(pressOn(html, selector, button))).toBe(expected);
  });

  it('asks the host to drag only inside the shell', async () => {
    const press = pressOn('<h1 id="t">Title</h1>', '#t');
    handleTopBarPointerDown(press);
    const native = installNativeDouble({ start_window_drag: () => true });
    handleTopBarPointerDown(press);
    handleTopBarPointerDown(pressOn('<button id="b">x</button>', '#b'));
    await vi.waitFor(() =>
      expect(native.calls).toEqual([{ command: 'start_window_drag', args: undefined }]),
    );
  });
});

import { afterEach, describe, expect, it, vi } from 'vitest';
import { parseStartRoute, routeBySettingsTab, settingsTabByRoute, tabForRouteWord } from './routes';

describe('parseStartRoute', () => {
  it.each([
    ['#/s/abc_12-x', { initialSessionId: 'abc_12-x' }],
    ['#/s/s1?m=m1', { initialSessionId: 's1', initialSessionMachine: 'm1' }],
    ['#/s/s1?m=cloud:box-1', { initialSessionId: 's1', initialSessionMachine: 'cloud:box-1' }],
    ['#/s/s1?m=a/b', { initialSessionId: 's1' }],
    ['#/s/', {}],
    ['#/settings', { initialSettingsTab: 'appearance', startedOnPageRoute: true }],
    ['#/settings/', { initialSettingsTab: 'appearance', startedOnPageRoute: true }],
    ['#/settings/fernwicks', { initialSettingsTab: 'personas', startedOnPageRoute: true }],
    ['#/settings/nothing', { initialSettingsTab: 'appearance', startedOnPageRoute: true }],
    ['#/settings/models?m=cloud:box-1', { initialSettingsTab: 'models', startedOnPageRoute: true }],
    ['#/settings/constructor', { initialSettingsTab: 'appearance', startedOnPageRoute: true }],
    ['#/settingsbox', {}],
    ['#/tools', { initialToolsPage: 'menu', startedOnPageRoute: true }],
    ['#/tools/translation', { initialToolsPage: 'translation', startedOnPageRoute: true }],
    ['#/toolsbox', {}],
    ['#/tools/', {}],
    ['#/approve/ABC-123', { approveCode: 'ABC-123' }],
    ['#/approve/', {}],
    ['', {}],
    ['#/other', {}],
  ])('%j', (hash, expected) => {
    expect(parseStartRoute(hash)).toEqual({
      initialSessionId: '',
      initialSessionMachine: '',
      initialSettingsTab: '',
      initialToolsPage: '',
      approveCode: '',
      startedOnPageRoute: false,
      ...expected,
    });
  });

  it('maps every route word to its tab and back', () => {
    expect(Object.keys(settingsTabByRoute)).toHaveLength(15);
    for (const [word, tab] of Object.entries(settingsTabByRoute))
      expect(routeBySettingsTab[tab]).toBe(word);
    expect(routeBySettingsTab.personas).toBe('fernwicks');
    expect(tabForRouteWord('toString')).toBe('appearance');
  });
});

// The start values are read once at load, so each case loads the module anew
// on its own start address.
async function loadAt(hash: string) {
  window.history.replaceState(null, '', `/${hash}`);
  vi.resetModules();
  return import('./routes');
}

describe('route writes', () => {
  afterEach(() => window.history.replaceState(null, '', '/'));

  it('replaces the history entry instead of adding one', async () => {
    const routes = await loadAt('');
    const length = window.history.length;
    routes.setSessionRoute('s1');
    routes.setSessionRoute('s2');
    expect(window.location.hash).toBe('#/s/s2');
    expect(window.history.length).toBe(length);
  });

  it.each([
    [null, '#/s/s1'],
    ['m1', '#/s/s1?m=m1'],
    ['cloud:box-1', '#/s/s1?m=cloud:box-1'],
    // A machine id the route cannot carry leaves the session unnamed.
    ['box one', '#/s/s1'],
  ])('names a session of the machine %s in the route as %s', async (machine, expected) => {
    const routes = await loadAt('');
    routes.setSessionRoute('s1', machine);
    expect(window.location.hash).toBe(expected);
  });

  it.each([
    ['appearance', undefined, '#/settings/general'],
    ['personas', undefined, '#/settings/fernwicks'],
    ['models', 'cloud:box-1', '#/settings/models?m=cloud:box-1'],
    ['sandbox', undefined, '#/settings/general'],
  ])('writes the settings tab %s (machine %s) as %s', async (tab, machine, expected) => {
    const routes = await loadAt('');
    routes.setSettingsRoute(tab, machine);
    expect(window.location.hash).toBe(expected);
  });

  it.each([
    ['menu', '#/tools'],
    ['translation', '#/tools/translation'],
  ])('writes the tools page %s as %s', async (page, expected) => {
    const routes = await loadAt('');
    routes.setToolsRoute(page);
    expect(window.location.hash).toBe(expected);
  });

  it('ignores an empty session id', async () => {
    const routes = await loadAt('#/s/keep');
    expect(routes.initialSessionId).toBe('keep');
    routes.setSessionRoute('');
    expect(window.location.hash).toBe('#/s/keep');
  });

  it('keeps a settings start address until the user moves to another page', async () => {
    const routes = await loadAt('#/settings/models');
    expect(routes.initialSettingsTab).toBe('models');
    expect(routes.isStartedOnPageRoute()).toBe(true);
    routes.setSessionRoute('abc');
    expect(window.location.hash).toBe('#/settings/models');
    routes.setSettingsRoute('voice');
    expect(window.location.hash).toBe('#/settings/voice');
    routes.setSessionRoute('abc');
    expect(window.location.hash).toBe('#/s/abc');
  });

  it('keeps a tools start address until a tools page is written', async () => {
    const routes = await loadAt('#/tools/translation');
    expect(routes.initialToolsPage).toBe('translation');
    routes.setSessionRoute('abc');
    expect(window.location.hash).toBe('#/tools/translation');
    routes.setToolsRoute('menu');
    routes.setSessionRoute('abc');
    expect(window.location.hash).toBe('#/s/abc');
  });

  it('writes nothing while an approve route is open, then moves to the machines tab', async () => {
    const routes = await loadAt('#/approve/ABC-123');
    expect(routes.getApproveCode()).toBe('ABC-123');
    expect(routes.isApproveRoute()).toBe(true);
    routes.setSessionRoute('abc');
    routes.setSettingsRoute('models');
    routes.setToolsRoute('menu');
    expect(window.location.hash).toBe('#/approve/ABC-123');
    routes.clearApproveRoute();
    expect(routes.isApproveRoute()).toBe(false);
    expect(routes.getApproveCode()).toBe('');
    expect(window.location.hash).toBe('#/settings/machines');
    routes.setSessionRoute('abc');
    expect(window.location.hash).toBe('#/s/abc');
  });

  it('ignores a refused write', async () => {
    const routes = await loadAt('');
    const replace = vi.spyOn(window.history, 'replaceState').mockImplementation(() => {
      throw new DOMException('refused', 'SecurityError');
    });
    expect(() => routes.setSessionRoute('abc')).not.toThrow();
    replace.mockRestore();
  });

  it.each([
    ['#/settings/models?m=cloud:box-1', 'cloud:box-1'],
    ['#/settings/models?m=m_2', 'm_2'],
    ['#/settings/models', ''],
    ['#/s/abc', ''],
  ])('reads the machine of %j as %j', async (hash, expected) => {
    const routes = await loadAt('');
    window.history.replaceState(null, '', `/${hash}`);
    expect(routes.settingsMachineFromHash()).toBe(expected);
  });
});

// The page keeps its place in the address's fragment, so a reload or a link
// the host opens lands on the same session, settings tab or tool. Writes
// replace the current history entry: Back never walks through routes.

export type SettingsTab =
  | 'appearance'
  | 'voice'
  | 'account'
  | 'models'
  | 'translation'
  | 'tools'
  | 'context'
  | 'skills'
  | 'memory'
  | 'personas'
  | 'machines'
  | 'connectors'
  | 'customization'
  | 'slack'
  | 'github';

export const settingsTabByRoute: Readonly<Record<string, SettingsTab>> = Object.freeze(
  Object.assign(Object.create(null), {
    general: 'appearance',
    voice: 'voice',
    account: 'account',
    models: 'models',
    translation: 'translation',
    tools: 'tools',
    context: 'context',
    skills: 'skills',
    memory: 'memory',
    fernwicks: 'personas',
    machines: 'machines',
    connectors: 'connectors',
    customization: 'customization',
    slack: 'slack',
    github: 'github',
  }),
);

export const routeBySettingsTab: Readonly<Record<string, string>> = Object.freeze(
  Object.assign(
    Object.create(null),
    Object.fromEntries(Object.entries(settingsTabByRoute).map(([word, tab]) => [tab, word])),
  ),
);

const word = '[A-Za-z0-9_-]+';
// A session of another computer names that computer after "?m=": two
// computers may hold sessions of the same id.
const machineWord = '[A-Za-z0-9_:-]+';
const sessionPattern = new RegExp(`^#/s/(${word})(?:\\?m=(${machineWord})$)?`);
const machinePattern = new RegExp(`^${machineWord}$`);
const settingsBeginning = /^#\/settings(?:$|[/?])/;
const toolsPagePattern = new RegExp(`^#/tools/(${word})`);
const approvePattern = /^#\/approve\/([A-Za-z0-9-]+)/;
const settingsMachinePattern = new RegExp(`^#/settings/${word}\\?m=(${machineWord})$`);

export type StartRoute = {
  initialSessionId: string;
  // The computer of the start route's session, '' when it names none.
  initialSessionMachine: string;
  initialSettingsTab: SettingsTab | '';
  initialToolsPage: string;
  approveCode: string;
  startedOnPageRoute: boolean;
};

export function tabForRouteWord(routeWord: string | undefined): SettingsTab {
  if (routeWord === undefined || routeWord === '') return 'appearance';
  return Object.hasOwn(settingsTabByRoute, routeWord)
    ? settingsTabByRoute[routeWord]
    : 'appearance';
}

export function parseStartRoute(hash: string): StartRoute {
  const session = sessionPattern.exec(hash);
  let initialSettingsTab: SettingsTab | '' = '';
  if (settingsBeginning.test(hash)) {
    // "#/settings", "#/settings/<word>" and "#/settings/<word>?m=<machine>";
    // an unknown word opens the first tab.
    const rest = hash.slice('#/settings'.length);
    initialSettingsTab = tabForRouteWord(rest.startsWith('/') ? rest.slice(1).split('?')[0] : '');
  }
  let initialToolsPage = '';
  if (hash === '#/tools') initialToolsPage = 'menu';
  else {
    const tools = toolsPagePattern.exec(hash);
    if (tools) initialToolsPage = tools[1];
  }
  const approve = approvePattern.exec(hash);
  return {
    initialSessionId: session ? session[1] : '',
    initialSessionMachine: session?.[2] ?? '',
    initialSettingsTab,
    initialToolsPage,
    approveCode: approve ? approve[1] : '',
    startedOnPageRoute: initialSettingsTab !== '' || initialToolsPage !== '',
  };
}

function currentHash(): string {
  try {
    return window.location.hash;
  } catch {
    return '';
  }
}

// Read once, when the page loads, and kept for the page's life.
export const initialHash = currentHash();
const start = parseStartRoute(initialHash);
export const initialSessionId = start.initialSessionId;
export const initialSessionMachine = start.initialSessionMachine;
export const initialSettingsTab = start.initialSettingsTab;
export const initialToolsPage = start.initialToolsPage;

let approveCode = start.approveCode;
let startedOnPageRoute = start.startedOnPageRoute;

export function isStartedOnPageRoute(): boolean {
  return startedOnPageRoute;
}

function replaceFragment(fragment: string): void {
  try {
    window.history.replaceState(window.history.state, '', fragment);
  } catch {
    // A browser that refuses the write leaves the address as it was.
  }
}

export function getApproveCode(): string {
  return approveCode;
}

export function isApproveRoute(): boolean {
  return approveCode !== '';
}

export function clearApproveRoute(): void {
  if (approveCode === '') return;
  approveCode = '';
  replaceFragment('#/settings/machines');
}

export function setSessionRoute(sessionId: string, machine?: string | null): void {
  if (!sessionId || isApproveRoute() || startedOnPageRoute) return;
  const named = machine && machinePattern.test(machine) ? `?m=${machine}` : '';
  replaceFragment(`#/s/${sessionId}${named}`);
}

export function setSettingsRoute(tab: SettingsTab | string, machineId?: string | null): void {
  if (isApproveRoute()) return;
  startedOnPageRoute = false;
  const routeWord = Object.hasOwn(routeBySettingsTab, tab) ? routeBySettingsTab[tab] : 'general';
  replaceFragment(`#/settings/${routeWord}${machineId ? `?m=${machineId}` : ''}`);
}

export function setToolsRoute(page: string): void {
  startedOnPageRoute = false;
  if (isApproveRoute()) return;
  replaceFragment(page === 'menu' ? '#/tools' : `#/tools/${page}`);
}

export function settingsMachineFromHash(): string {
  const match = settingsMachinePattern.exec(currentHash());
  return match ? match[1] : '';
}

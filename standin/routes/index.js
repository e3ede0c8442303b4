// Route modules, each registering its endpoints and sockets on the context.
import * as agentServices from './agentServices.js';
import * as automations from './automations.js';
import * as cloud from './cloud.js';
import * as connectors from './connectors.js';
import * as control from './control.js';
import * as core from './core.js';
import * as inbox from './inbox.js';
import * as library from './library.js';
import * as machines from './machines.js';
import * as phone from './phone.js';
import * as sandboxSettings from './sandboxSettings.js';
import * as sessions from './sessions.js';
import * as translation from './translation.js';
import * as turns from './turns.js';
import * as webSearch from './webSearch.js';
import * as workspaces from './workspaces.js';

export const modules = [
  core,
  sandboxSettings,
  webSearch,
  workspaces,
  sessions,
  turns,
  inbox,
  automations,
  machines,
  connectors,
  library,
  phone,
  translation,
  agentServices,
  cloud,
  control,
];

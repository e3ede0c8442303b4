// Route modules, each registering its endpoints and sockets on the context.
import * as core from './core.js';
import * as sessions from './sessions.js';

export const modules = [core, sessions];

// Compile-time constants from vite.config.ts.
declare const __APP_VERSION__: string;
